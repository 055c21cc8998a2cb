#pragma once
// The engine behind a connection, for the parts of platform/db that work below the common
// interface (copying between databases, maintenance, managing whole databases on a server).
#include "platform/db/Connection.h"
#include "platform/db/Engine.h"

namespace ds::db::detail {

struct EngineAccess {
    static Engine& of(Connection& c) { return c.engine(); }
};

// The columns of `table` both databases have, in `from`'s order, as a copy between them carries
// them (TableCopy.cpp).
std::vector<BulkColumn> sharedBulkColumns(Connection& from, Connection& to, const QString& table);

}  // namespace ds::db::detail
