// The Jet dialect's tokens in SQLite: most of the dialect is SQLite's own ([names], IIF,
// TRUE/FALSE), so the statement is copied as it stands between the few rewrites.
#include "platform/db/jet/JetEmitters.h"
#include "platform/db/jet/JetSql.h"

namespace ds::db::detail {

QString emitSqlite(const QString& sql, const Tokens& t, int end, int& param) {
    QString out;
    // The stretch [copyFrom, copyTo) of the statement read but not yet copied.
    qsizetype copyFrom = 0, copyTo = 0;
    auto flush = [&] { out += QStringView(sql).sliced(copyFrom, copyTo - copyFrom); };
    // The tokens [first, last] become `with`.
    auto replace = [&](int first, int last, QStringView with) {
        copyTo = t[first].at;
        flush();
        out += with;
        copyFrom = copyTo = t[last].at + t[last].length;
    };
    for (int i = 0; i < end; ++i) {
        const Token& k = t[i];
        if (k.at != copyTo) {  // the tokens of a TOP taken out
            flush();
            copyFrom = k.at;
        }
        copyTo = k.at + k.length;
        if (k.kind == Token::Param) {
            ++param;
        } else if (k.kind == Token::Date) {
            replace(i, i,
                    QString(QLatin1Char('\'') + toStoredDate(jetDate(k)) + QLatin1Char('\'')));
        } else if (k.isWord("ISNULL")) {
            // ISNULL is a keyword of SQLite's: the call goes to the registered function.
            const int open = skipBlank(t, i + 1, end);
            if (open < end && t[open].isPunct("(")) {
                replace(i, open, u"JetIsNull(");
                i = open;
            }
        } else if (const int from = deleteStarFrom(t, i, end); from >= 0) {
            replace(i, from, u"DELETE FROM");
            i = from;
        }
    }
    if (copyFrom == 0 && copyTo == sql.size()) return sql;  // nothing to rewrite
    flush();
    return out;
}

}  // namespace ds::db::detail
