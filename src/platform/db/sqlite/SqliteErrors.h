#pragma once
// SQLite failures mapped onto the program's error numbers by the engine's extended result
// codes, and told in Chinese; the engine's own English goes with the error as its engine text.
#include <QByteArray>

#include "platform/AppError.h"

typedef struct sqlite3 sqlite3;

namespace ds::db::detail {

// What a failure means, from its extended result code: the error number and the Chinese text.
// `file` is the database it concerns (named in the text); `systemErrno` the system's error under
// an I/O failure (0 when not known). Exposed for the tests' table of cases.
struct SqliteFailure {
    int32_t number;
    QString text;
};
SqliteFailure sqliteFailure(int extendedCode, const QString& file, int systemErrno = 0);

// The error of a failed call on `db` (may be null) with result `rc`. `context` names the file
// the call concerned when it is not the connection's own; `sql` is the statement that failed to
// prepare, if any: the engine has no code for a missing table, so its names are looked up.
AppError sqliteError(sqlite3* db, int rc, const QString& context = {}, const QString& sql = {});

}  // namespace ds::db::detail
