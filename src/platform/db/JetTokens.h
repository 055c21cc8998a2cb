#pragma once
// A small lexer for the statements and schema scripts the program runs: enough to translate
// them for PostgreSQL without touching what sits inside literals, quoted names and comments.
#include <QString>
#include <vector>

namespace ds::db::detail {

struct Token {
    enum Kind { Space, Comment, Word, Number, String, Quoted, Ident, Param, Date, Punct };
    Kind kind;
    // As written; for Ident (a [bracketed] name) the bare name, for Date "yyyy-MM-dd HH:mm:ss".
    // A "quoted" name is the engine's own spelling and is kept as it is.
    QString text;

    bool is(Kind k, const char* t) const {
        return kind == k && text.compare(QLatin1String(t), Qt::CaseInsensitive) == 0;
    }
    bool isWord(const char* t) const { return is(Word, t); }
    bool isPunct(const char* t) const { return is(Punct, t); }
    bool blank() const { return kind == Space || kind == Comment; }
};

std::vector<Token> tokenize(const QString& sql);

// Index of the next token at or after `i` that is not blank; `end` when there is none.
int skipBlank(const std::vector<Token>& t, int i, int end);
// Index of the ')' matching the '(' at `open`; `end` when unbalanced.
int matchingParen(const std::vector<Token>& t, int open, int end);
// The arguments between '(' at `open` and its ')' at `close`, split at top-level commas.
std::vector<std::pair<int, int>> splitArgs(const std::vector<Token>& t, int open, int close);

// PostgreSQL spelling of a [bracketed] or plain name: lower case, quoted. Jet names ignore
// case, and the generated schema creates every name in lower case.
QString pgName(const QString& name);

// The Jet statement tokens [begin, end) in PostgreSQL; `param` counts the ? placeholders.
QString emitPg(const std::vector<Token>& t, int begin, int end, int& param);

}  // namespace ds::db::detail
