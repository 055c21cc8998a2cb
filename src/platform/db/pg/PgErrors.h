#pragma once
// PostgreSQL failures mapped onto the program's error numbers.
#include "platform/AppError.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace ds::db::detail {

// The error of a failed statement: by its SQLSTATE, or 3044 when the connection was lost.
AppError pgResultError(PGconn* conn, const PGresult* res);
// The error of a connection that could not be made to `address` with the connection keywords
// and values given (null-terminated, as PQconnectdbParams takes them). `waitedOut`: the attempt
// took its whole connect_timeout, so the server did not answer and is not asked again.
AppError pgConnectError(PGconn* conn, const QString& address, const char* const* keys,
                        const char* const* values, bool waitedOut = false);
// The number for an SQLSTATE (exposed for the tests' table of cases).
int32_t pgErrorNumber(const QString& sqlState);

}  // namespace ds::db::detail
