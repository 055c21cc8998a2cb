// The Jet dialect translated for PostgreSQL.
#include <QRegularExpression>

#include "platform/db/JetSql.h"
#include "platform/db/JetTokens.h"

namespace ds::db {
namespace detail {

namespace {

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// "#m/d/yyyy[ h:m[:s]]#" at `i`: its length and stored form, or 0.
int dateLiteral(const QString& sql, int i, QString& stored) {
    static const QRegularExpression re(QStringLiteral(
        "\\G#(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?#"));
    const auto m = re.match(sql, i);
    if (!m.hasMatch()) return 0;
    const QDateTime dt(QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt()),
                       QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()));
    stored = toStoredDate(dt);
    return static_cast<int>(m.capturedLength());
}

// The closing `quote` of a quoted run starting at `i` (doubled quotes stay inside).
int quotedEnd(const QString& s, int i, QChar quote) {
    int j = i + 1;
    while (j < s.size()) {
        if (s[j] == quote) {
            if (j + 1 < s.size() && s[j + 1] == quote) {
                j += 2;
                continue;
            }
            return j;
        }
        ++j;
    }
    return static_cast<int>(s.size()) - 1;
}

}  // namespace

std::vector<Token> tokenize(const QString& sql) {
    std::vector<Token> out;
    const int n = static_cast<int>(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        int j = i + 1;
        Token::Kind kind = Token::Punct;
        QString text;
        if (c.isSpace()) {
            while (j < n && sql[j].isSpace()) ++j;
            kind = Token::Space;
        } else if (c == QLatin1Char('-') && j < n && sql[j] == QLatin1Char('-')) {
            while (j < n && sql[j] != QLatin1Char('\n')) ++j;
            kind = Token::Comment;
        } else if (c == QLatin1Char('/') && j < n && sql[j] == QLatin1Char('*')) {
            const qsizetype e = sql.indexOf(QStringLiteral("*/"), j + 1);
            j = e < 0 ? n : static_cast<int>(e) + 2;
            kind = Token::Comment;
        } else if (c == QLatin1Char('\'')) {
            j = quotedEnd(sql, i, c) + 1;
            kind = Token::String;
        } else if (c == QLatin1Char('"')) {
            j = quotedEnd(sql, i, c) + 1;
            kind = Token::Quoted;
        } else if (c == QLatin1Char('[')) {
            const qsizetype e = sql.indexOf(QLatin1Char(']'), i);
            j = e < 0 ? n : static_cast<int>(e) + 1;
            kind = Token::Ident;
            text = sql.mid(i + 1, j - i - 2);
        } else if (c == QLatin1Char('#')) {
            if (const int len = dateLiteral(sql, i, text)) {
                j = i + len;
                kind = Token::Date;
            }
        } else if (c.isDigit() || (c == QLatin1Char('.') && j < n && sql[j].isDigit())) {
            while (j < n && (sql[j].isDigit() || sql[j] == QLatin1Char('.'))) ++j;
            if (j < n && (sql[j] == QLatin1Char('e') || sql[j] == QLatin1Char('E')) && j + 1 < n &&
                (sql[j + 1].isDigit() || sql[j + 1] == QLatin1Char('-'))) {
                j += 2;
                while (j < n && sql[j].isDigit()) ++j;
            }
            kind = Token::Number;
        } else if (isWordStart(c)) {
            while (j < n && isWordChar(sql[j])) ++j;
            kind = Token::Word;
        } else if (c == QLatin1Char('?')) {
            kind = Token::Param;
        } else if (j < n) {
            static const QStringList pairs = {QStringLiteral("<>"), QStringLiteral("<="),
                                              QStringLiteral(">="), QStringLiteral("!="),
                                              QStringLiteral("||"), QStringLiteral("::")};
            if (pairs.contains(sql.mid(i, 2))) j = i + 2;
        }
        if (kind != Token::Ident && kind != Token::Date) text = sql.mid(i, j - i);
        out.push_back({kind, text});
        i = j;
    }
    return out;
}

int skipBlank(const std::vector<Token>& t, int i, int end) {
    while (i < end && t[i].blank()) ++i;
    return i;
}

int matchingParen(const std::vector<Token>& t, int open, int end) {
    int depth = 0;
    for (int i = open; i < end; ++i) {
        if (t[i].isPunct("(")) ++depth;
        if (t[i].isPunct(")") && --depth == 0) return i;
    }
    return end;
}

std::vector<std::pair<int, int>> splitArgs(const std::vector<Token>& t, int open, int close) {
    std::vector<std::pair<int, int>> args;
    int depth = 0;
    int start = open + 1;
    for (int i = open + 1; i < close; ++i) {
        if (t[i].isPunct("(")) ++depth;
        if (t[i].isPunct(")")) --depth;
        if (depth == 0 && t[i].isPunct(",")) {
            args.emplace_back(start, i);
            start = i + 1;
        }
    }
    if (skipBlank(t, start, close) < close || !args.empty()) args.emplace_back(start, close);
    return args;
}

QString pgName(const QString& name) {
    return QLatin1Char('"') + name.toLower().replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

namespace {

// A GLOB pattern as an anchored regular expression.
QString globToRegex(const QString& glob) {
    QString re = QStringLiteral("^");
    bool inClass = false;
    for (const QChar c : glob) {
        if (inClass) {
            re += c;
            if (c == QLatin1Char(']')) inClass = false;
        } else if (c == QLatin1Char('*')) {
            re += QStringLiteral(".*");
        } else if (c == QLatin1Char('?')) {
            re += QLatin1Char('.');
        } else if (c == QLatin1Char('[')) {
            re += c;
            inClass = true;
        } else if (QStringLiteral("\\.^$|()+{}").contains(c)) {
            re += QLatin1Char('\\') + c;
        } else {
            re += c;
        }
    }
    return re + QLatin1Char('$');
}

QString unquote(const QString& literal) {
    return literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
}
QString quote(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// A call of a Jet function at `i` (its name) with '(' at `open`: the PostgreSQL form, or an
// empty text when the function needs no translation.
QString emitCall(const std::vector<Token>& t, int i, int open, int close, int& param) {
    const auto args = splitArgs(t, open, close);
    auto arg = [&](std::size_t k) {
        return emitPg(t, args[k].first, args[k].second, param).trimmed();
    };
    const Token& f = t[i];
    if (f.isWord("IIF") && args.size() == 3) {
        const QString c = arg(0), a = arg(1), b = arg(2);
        return QStringLiteral("CASE WHEN ") + c + QStringLiteral(" THEN ") + a +
               QStringLiteral(" ELSE ") + b + QStringLiteral(" END");
    }
    if (f.isWord("ISNULL") && args.size() == 1)
        return QStringLiteral("((") + arg(0) + QStringLiteral(") IS NULL)");
    if (f.isWord("ISNULL") && args.size() == 2) {
        // In order: the placeholders are numbered as they are emitted.
        const QString a = arg(0), b = arg(1);
        return QStringLiteral("COALESCE(") + a + QStringLiteral(", ") + b + QLatin1Char(')');
    }
    if (f.isWord("NOW") && args.empty()) return QStringLiteral("LOCALTIMESTAMP(0)");
    const bool lower = f.isWord("LCASE"), upper = f.isWord("UCASE");
    if ((lower || upper) && args.size() == 1)
        return (lower ? QStringLiteral("lower(") : QStringLiteral("upper(")) + arg(0) +
               QLatin1Char(')');
    return {};
}

}  // namespace

QString emitPg(const std::vector<Token>& t, int begin, int end, int& param) {
    QString out;
    for (int i = begin; i < end; ++i) {
        const Token& k = t[i];
        switch (k.kind) {
            case Token::Ident:
                out += pgName(k.text);
                continue;
            case Token::Param:
                out += QLatin1Char('$') + QString::number(++param);
                continue;
            case Token::Date:
                out += QStringLiteral("TIMESTAMP '") + k.text + QLatin1Char('\'');
                continue;
            case Token::Word:
                break;
            default:
                out += k.text;
                continue;
        }
        const int next = skipBlank(t, i + 1, end);
        if (next < end && t[next].isPunct("(")) {
            const int close = matchingParen(t, next, end);
            if (close < end) {
                const QString call = emitCall(t, i, next, close, param);
                if (!call.isEmpty()) {
                    out += call;
                    i = close;
                    continue;
                }
            }
        }
        if (k.isWord("TRUE") || k.isWord("FALSE")) {
            out += k.isWord("TRUE") ? QStringLiteral("1") : QStringLiteral("0");
        } else if (k.isWord("DELETE") && next < end && t[next].isPunct("*")) {
            out += k.text;
            i = next;
        } else if (k.isWord("COLLATE") && next < end &&
                   (t[next].isWord("NOCASE") || t[next].isWord("BINARY"))) {
            while (out.endsWith(QLatin1Char(' '))) out.chop(1);
            out += t[next].isWord("NOCASE") ? QStringLiteral("::citext") : QStringLiteral("::text");
            i = next;
        } else if (k.isWord("GLOB") && next < end && t[next].kind == Token::String) {
            const bool negated = out.trimmed().endsWith(QLatin1String("NOT"), Qt::CaseInsensitive);
            if (negated)
                out.chop(out.size() -
                         out.lastIndexOf(QLatin1String("NOT"), -1, Qt::CaseInsensitive));
            out += (negated ? QStringLiteral("!~ ") : QStringLiteral("~ ")) +
                   quote(globToRegex(unquote(t[next].text)));
            i = next;
        } else {
            out += k.text;
        }
    }
    return out;
}

}  // namespace detail

QString translateJet(const QString& jetSql, Dialect dialect, int* paramCount) {
    if (dialect == Dialect::SQLite) {
        if (paramCount) *paramCount = static_cast<int>(jetSql.count(QLatin1Char('?')));
        return translateJet(jetSql);
    }
    using detail::Token;
    const auto t = detail::tokenize(jetSql);
    int end = static_cast<int>(t.size());
    // SELECT [DISTINCT] TOP n ... becomes ... LIMIT n.
    QString limit;
    std::vector<Token> tokens = t;
    int i = detail::skipBlank(tokens, 0, end);
    if (i < end && tokens[i].isWord("SELECT")) {
        int j = detail::skipBlank(tokens, i + 1, end);
        if (j < end && tokens[j].isWord("DISTINCT")) j = detail::skipBlank(tokens, j + 1, end);
        const int n = detail::skipBlank(tokens, j + 1, end);
        if (j < end && tokens[j].isWord("TOP") && n < end && tokens[n].kind == Token::Number) {
            limit = tokens[n].text;
            tokens.erase(tokens.begin() + j,
                         tokens.begin() + detail::skipBlank(tokens, n + 1, end));
            end = static_cast<int>(tokens.size());
            while (end > 0 && (tokens[end - 1].blank() || tokens[end - 1].isPunct(";"))) --end;
        }
    }
    int params = 0;
    QString out = detail::emitPg(tokens, 0, end, params);
    if (!limit.isEmpty()) out += QStringLiteral(" LIMIT ") + limit;
    if (paramCount) *paramCount = params;
    return out;
}

}  // namespace ds::db
