#pragma once
// One emitter per engine: the lexer's tokens of a Jet statement in the engine's own dialect (the
// rewrites each makes are listed in JetSql.h).
#include "platform/db/jet/JetLexer.h"

namespace ds::db::detail {

// The tokens [0, end) of `sql` for SQLite; `param` counts the ? placeholders. The text between
// rewrites is copied as it stands (a statement without any is returned as it is).
QString emitSqlite(const QString& sql, const Tokens& t, int end, int& param);

// The tokens [begin, end) for PostgreSQL; `param` counts the ? placeholders, numbered as emitted.
QString emitPg(const Tokens& t, int begin, int end, int& param);

// PostgreSQL spelling of a [bracketed] or plain name: lower case, quoted. Jet names ignore
// case, and the generated schema creates every name in lower case.
QString pgName(QStringView name);

}  // namespace ds::db::detail
