#include "platform/db/jet/JetLexer.h"

namespace ds::db::detail {
namespace {

bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
// The blanks a date literal may hold between its day and its time.
bool isAsciiSpace(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// One to `most` ASCII digits at `i`: their value, `i` moved past them; false when there is none.
bool digits(QStringView s, qsizetype& i, int most, int& value) {
    const qsizetype from = i;
    value = 0;
    while (i < s.size() && i - from < most && isAsciiDigit(s[i]))
        value = value * 10 + (s[i++].unicode() - u'0');
    return i > from;
}

// "#m/d/yyyy[ h:m[:s]]#" at `i`: its length with both '#', 0 when there is none. `f` receives
// month, day, year, hour, minute, second.
qsizetype dateLiteral(QStringView s, qsizetype i, int f[6]) {
    const qsizetype start = i;
    auto at = [&s, &i](char16_t c) { return i < s.size() && s[i] == c; };
    f[3] = f[4] = f[5] = 0;
    if (!at(u'#')) return 0;
    ++i;
    if (!digits(s, i, 2, f[0]) || !at(u'/')) return 0;
    ++i;
    if (!digits(s, i, 2, f[1]) || !at(u'/')) return 0;
    ++i;
    const qsizetype year = i;
    if (!digits(s, i, 4, f[2]) || i - year != 4) return 0;
    if (i < s.size() && isAsciiSpace(s[i])) {
        while (i < s.size() && isAsciiSpace(s[i])) ++i;
        if (!digits(s, i, 2, f[3]) || !at(u':')) return 0;
        ++i;
        if (!digits(s, i, 2, f[4])) return 0;
        if (at(u':')) {
            ++i;
            if (!digits(s, i, 2, f[5])) return 0;
        }
    }
    if (!at(u'#')) return 0;
    return i + 1 - start;
}

// The end of a quoted run starting at `i` (doubled quotes stay inside): one past its closing
// quote, or the end of the text when it is not closed.
qsizetype quotedEnd(QStringView s, qsizetype i, QChar quote) {
    qsizetype j = i + 1;
    while (j < s.size()) {
        if (s[j] == quote) {
            if (j + 1 < s.size() && s[j + 1] == quote) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

bool isOperatorPair(QChar a, QChar b) {
    switch (a.unicode()) {
        case u'<':
            return b == u'>' || b == u'=';
        case u'>':
        case u'!':
            return b == u'=';
        case u'|':
            return b == u'|';
        case u':':
            return b == u':';
        default:
            return false;
    }
}

}  // namespace

Tokens tokenize(QStringView sql) {
    Tokens out;
    const qsizetype n = sql.size();
    out.reserve(static_cast<std::size_t>(n / 3 + 4));
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        qsizetype j = i + 1;
        Token::Kind kind = Token::Punct;
        if (c.isSpace()) {
            while (j < n && sql[j].isSpace()) ++j;
            kind = Token::Space;
        } else if (c == u'-' && j < n && sql[j] == u'-') {
            while (j < n && sql[j] != u'\n') ++j;
            kind = Token::Comment;
        } else if (c == u'/' && j < n && sql[j] == u'*') {
            const qsizetype e = sql.indexOf(u"*/", j + 1);
            j = e < 0 ? n : e + 2;
            kind = Token::Comment;
        } else if (c == u'\'') {
            j = quotedEnd(sql, i, c);
            kind = Token::String;
        } else if (c == u'"') {
            j = quotedEnd(sql, i, c);
            kind = Token::Quoted;
        } else if (c == u'[') {
            const qsizetype e = sql.indexOf(u']', i);
            j = e < 0 ? n : e + 1;
            kind = Token::Ident;
        } else if (c == u'#') {
            int f[6];
            if (const qsizetype len = dateLiteral(sql, i, f)) {
                j = i + len;
                kind = Token::Date;
            }
        } else if (isAsciiDigit(c) || (c == u'.' && j < n && isAsciiDigit(sql[j]))) {
            while (j < n && (isAsciiDigit(sql[j]) || sql[j] == u'.')) ++j;
            if (j + 1 < n && (sql[j] == u'e' || sql[j] == u'E') &&
                (isAsciiDigit(sql[j + 1]) || sql[j + 1] == u'-')) {
                j += 2;
                while (j < n && isAsciiDigit(sql[j])) ++j;
            }
            kind = Token::Number;
        } else if (isWordStart(c)) {
            while (j < n && isWordChar(sql[j])) ++j;
            kind = Token::Word;
        } else if (c == u'?') {
            kind = Token::Param;
        } else if (j < n && isOperatorPair(c, sql[j])) {
            j = i + 2;
        }
        QStringView text = sql.sliced(i, j - i);
        if (kind == Token::Ident)
            text = text.sliced(1, text.size() - (text.endsWith(u']') ? 2 : 1));
        out.push_back({kind, text, i, j - i});
        i = j;
    }
    return out;
}

int skipBlank(const Tokens& t, int i, int end) {
    while (i < end && t[i].blank()) ++i;
    return i;
}

int matchingParen(const Tokens& t, int open, int end) {
    int depth = 0;
    for (int i = open; i < end; ++i) {
        if (t[i].isPunct("(")) ++depth;
        if (t[i].isPunct(")") && --depth == 0) return i;
    }
    return end;
}

std::vector<std::pair<int, int>> splitArgs(const Tokens& t, int open, int close) {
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

int deleteStarFrom(const Tokens& t, int i, int end) {
    if (!t[i].isWord("DELETE")) return -1;
    const int star = skipBlank(t, i + 1, end);
    if (star == end || !t[star].isPunct("*")) return -1;
    const int from = skipBlank(t, star + 1, end);
    return from < end && t[from].isWord("FROM") ? from : -1;
}

QDateTime jetDate(const Token& date) {
    int f[6];
    dateLiteral(date.text, 0, f);
    return QDateTime(QDate(f[2], f[0], f[1]), QTime(f[3], f[4], f[5]));
}

QStringView takeTop(Tokens& t, int& end) {
    const int select = skipBlank(t, 0, end);
    if (select == end || !t[select].isWord("SELECT")) return {};
    int top = skipBlank(t, select + 1, end);
    if (top < end && t[top].isWord("DISTINCT")) top = skipBlank(t, top + 1, end);
    if (top == end || !t[top].isWord("TOP")) return {};
    const int count = skipBlank(t, top + 1, end);
    if (count == end || t[count].kind != Token::Number) return {};
    for (const QChar c : t[count].text)
        if (!isAsciiDigit(c)) return {};
    const QStringView limit = t[count].text;
    t.erase(t.begin() + top, t.begin() + skipBlank(t, count + 1, end));
    end = static_cast<int>(t.size());
    while (end > 0 && (t[end - 1].blank() || t[end - 1].isPunct(";"))) --end;
    return limit;
}

}  // namespace ds::db::detail
