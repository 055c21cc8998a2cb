// The Jet dialect's tokens in PostgreSQL.
#include "platform/db/jet/JetEmitters.h"
#include "platform/db/jet/JetSql.h"

namespace ds::db::detail {

QString pgName(QStringView name) {
    return QLatin1Char('"') +
           name.toString().toLower().replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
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

QString unquote(QStringView literal) {
    return literal.mid(1, literal.size() - 2)
        .toString()
        .replace(QStringLiteral("''"), QStringLiteral("'"));
}
QString quote(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// A call of a Jet function at `i` (its name) with '(' at `open`: the PostgreSQL form, or an
// empty text when the function needs no translation.
QString emitCall(const Tokens& t, int i, int open, int close, int& param) {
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

QString emitPg(const Tokens& t, int begin, int end, int& param) {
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
                out += QStringLiteral("TIMESTAMP '") + toStoredDate(jetDate(k)) + QLatin1Char('\'');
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
        } else if (const int from = deleteStarFrom(t, i, end); from >= 0) {
            out += QStringLiteral("DELETE FROM");
            i = from;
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

}  // namespace ds::db::detail
