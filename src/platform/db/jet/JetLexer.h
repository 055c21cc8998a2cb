#pragma once
// The one lexer of the Jet dialect: the program's statements and schema scripts in tokens, so each
// engine's emitter rewrites what it must and never touches what sits inside literals, quoted names
// and comments.
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <vector>

namespace ds::db::detail {

struct Token {
    enum Kind { Space, Comment, Word, Number, String, Quoted, Ident, Param, Date, Punct };
    Kind kind;
    // As written; for Ident (a [bracketed] name) the bare name. A "quoted" name is the engine's
    // own spelling and is kept as it is. The text is a view of the statement: tokens live no
    // longer than the statement they were read from.
    QStringView text;
    // Where the token stands in the statement, as written (brackets and # included).
    qsizetype at = 0;
    qsizetype length = 0;

    bool is(Kind k, const char* t) const {
        const QLatin1StringView w(t);
        return kind == k && text.size() == w.size() && text.compare(w, Qt::CaseInsensitive) == 0;
    }
    bool isWord(const char* t) const { return is(Word, t); }
    bool isPunct(const char* t) const { return is(Punct, t); }
    bool blank() const { return kind == Space || kind == Comment; }
};
using Tokens = std::vector<Token>;

Tokens tokenize(QStringView sql);

// Index of the next token at or after `i` that is not blank; `end` when there is none.
int skipBlank(const Tokens& t, int i, int end);
// Index of the ')' matching the '(' at `open`; `end` when unbalanced.
int matchingParen(const Tokens& t, int open, int end);
// The arguments between '(' at `open` and its ')' at `close`, split at top-level commas.
std::vector<std::pair<int, int>> splitArgs(const Tokens& t, int open, int close);

// The rewrites every engine needs, written once.
// `DELETE * FROM`: the index of FROM when the DELETE at `i` is followed by `* FROM`, else -1.
int deleteStarFrom(const Tokens& t, int i, int end);
// The date of a Date token (`#m/d/yyyy[ h:m[:s]]#`) in local time; invalid for a day that does
// not exist (Jet rejects those; the statement then compares with an empty text or no date).
QDateTime jetDate(const Token& date);
// `SELECT [DISTINCT] TOP n ...` at the very start of the statement: removes `TOP n` and the
// trailing blanks and semicolons, and returns n (empty when there is no such TOP; a TOP anywhere
// else, in a subquery or after a UNION, is left as it is). `end` is the end of the statement.
QStringView takeTop(Tokens& t, int& end);

}  // namespace ds::db::detail
