#pragma once
// The Jet functions the SQLite engine gives every connection, for the statements translated by
// translateJet (jet/JetSql.h).
struct sqlite3;

namespace ds::db {

// Registers IsNull (as JetIsNull), CDATE, CINT, LCASE, UCASE and NOW on a connection.
void registerJetFunctions(sqlite3* db);

}  // namespace ds::db
