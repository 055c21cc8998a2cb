#pragma once
// COPY through libpq, as the table copy and the table digest use it: starting a COPY, taking its
// final result, and reading the text format a server sends (one row per line, fields between
// tabs, \N for NULL, backslash escapes).
#include <libpq-fe.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace ds::db {
class Connection;
}

namespace ds::db::detail {

// Raises the connection's last libpq error, `what` first.
[[noreturn]] void raisePg(Connection& c, PGconn* conn, const QString& what);
// Runs a COPY statement; raises unless the server answers with `want` (COPY_IN / COPY_OUT).
void startCopy(Connection& c, PGconn* conn, const QString& sql, ExecStatusType want);
// Takes the final result of a COPY (and anything after it); raises unless it is `want`.
void expectResult(Connection& c, PGconn* conn, ExecStatusType want, const QString& what);

// The fields of one line (without its newline), unescaped; a NULL as none.
std::vector<std::optional<QByteArray>> splitCopyLine(const char* data, int len);

}  // namespace ds::db::detail
