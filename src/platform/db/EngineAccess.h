#pragma once
// The engine behind a connection, for the parts of platform/db that work below the common
// interface (copying between databases, managing whole databases on a server).
#include "platform/db/Connection.h"
#include "platform/db/pg/PgEngine.h"

namespace ds::db::detail {

struct EngineAccess {
    static Engine& of(Connection& c) { return c.engine(); }
    // The PostgreSQL engine, or nullptr on an SQLite connection.
    static PgEngine* pg(Connection& c) { return dynamic_cast<PgEngine*>(&c.engine()); }
};

}  // namespace ds::db::detail
