#pragma once
// The PostgreSQL form of the project's schema scripts, generated from their SQLite form in
// schema/ (one source): COLLATE NOCASE text becomes citext, DATETIME timestamp(0), BOOLEAN a
// smallint holding 1 / 0 (as on SQLite), INTEGER bigint, an INTEGER PRIMARY KEY an identity
// that also follows keys written explicitly, INSERT OR IGNORE an INSERT ... ON CONFLICT DO
// NOTHING, [names] lower case; every other statement goes through the Jet translation.
// Foreign keys are left out: SQLite does not enforce them either, so rows the program writes
// in some order must be accepted in any.
#include <QString>

namespace ds::db {

// Objects every generated schema relies on, idempotent: the citext extension, CDATE (a date
// from a day serial, a date or a text), the zero date ZERODATE(), CINT (half to even; text
// that is no number gives 0, as on SQLite), assignment casts from citext to numbers (a text
// column written into a number column, as SQLite converts it) and the trigger function that
// keeps numbered keys ahead of explicitly written ones.
// Without those casts in place already (see pgPrivilegedScript), a login that does not own
// citext's type is refused with a "没有权限" saying what to do.
QString pgSupportScript();
// What the support script needs and only an administrator may create, run once in the
// installation's template database: citext, its casts, and the amcheck extension.
QString pgPrivilegedScript();
// The PostgreSQL form of a schema script written for SQLite (support objects not included).
QString pgSchemaScript(const QString& sqliteScript);

}  // namespace ds::db
