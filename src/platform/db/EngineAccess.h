#pragma once
// The engine behind a connection, for the parts of platform/db that work below the common
// interface (copying between databases, maintenance, managing whole databases on a server).
#include "platform/db/Connection.h"
#include "platform/db/Engine.h"

namespace ds::db::detail {

struct EngineAccess {
    static Engine& of(Connection& c) { return c.engine(); }
};

}  // namespace ds::db::detail
