#pragma once
// The operation log's own database on an installation's server, shared by every computer that
// manages the installation: made by the owner role (CREATEDB is enough) the first time a log is
// opened, owned by it, and closed to everybody else (PUBLIC's rights revoked, the installation's
// group given none). The log's tables carry the same columns as the log file beside a data book
// (records/OperationLog.cpp); an append-only guard refuses UPDATE, DELETE and TRUNCATE of the
// entries to anyone who does not first drop or disable it, which only the owner may.
#include <QString>
#include <memory>

#include "platform/db/Connection.h"
#include "platform/db/pg/PgServer.h"

namespace ds::db {

// Opens `database` on `server`, making it first when it is not there, with `comment` as its
// description; makes the log's tables when they are missing. Raises like Connection::openServer
// (3044 when the server does not answer within the login's connect timeout).
std::unique_ptr<Connection> openLogDatabase(const PgServer& server, const QString& database,
                                            const QString& comment);

// Inside the connection's open transaction: waits until no other session is appending to the
// log, and makes other appenders wait until this transaction ends. Readers are not held up.
void lockLogForAppend(Connection& c);

}  // namespace ds::db
