#pragma once
// PostgreSQL failures mapped onto the program's error numbers.
#include "platform/AppError.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace ds::db::detail {

// The error of a failed statement: by its SQLSTATE, or 3044 when the connection was lost.
AppError pgResultError(PGconn* conn, const PGresult* res);
// The error of a connection that could not be made to `address`.
AppError pgConnectError(PGconn* conn, const QString& address);
// The number for an SQLSTATE (exposed for the tests' table of cases).
int32_t pgErrorNumber(const QString& sqlState);

}  // namespace ds::db::detail
