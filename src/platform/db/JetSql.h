#pragma once
// The Jet dialect the program's statements are written in, translated for SQLite.
#include <QDateTime>
#include <QString>
#include <optional>

struct sqlite3;

namespace ds::db {

// For SQLite, exactly these forms are rewritten, nothing else:
//   - `SELECT [DISTINCT] TOP n ...` at the very start of the statement becomes `... LIMIT n` (a
//     TOP anywhere else, in a subquery or after a UNION, is left as it is);
//   - `DELETE * FROM` becomes `DELETE FROM`;
//   - `#m/d/yyyy[ h:m[:s]]#` date literals become stored-date text ('yyyy-MM-dd HH:mm:ss');
//   - `IsNull(` becomes `JetIsNull(` (CDATE, CINT, LCASE, UCASE and NOW are functions registered
//     on the connection, see registerJetFunctions).
// Text between apostrophes ('...', with '' inside) is never touched; [names] and "names" are not
// skipped as literals: a bracketed or quoted name that itself contains one of the forms above
// would be rewritten (the schema has none). SQLite reads [names] itself.
QString translateJet(const QString& jetSql);

enum class Dialect { SQLite, PostgreSQL };
// The statement for one engine. PostgreSQL, besides the above: ? placeholders numbered $1..$n
// (their number in `paramCount`), [names] in lower case ("names" kept as written), IIF as CASE,
// IsNull(x) as a test and IsNull(x, y) as COALESCE, LCASE/UCASE/NOW, TRUE/FALSE as 1/0 (booleans
// are stored as numbers, as on SQLite), COLLATE NOCASE/BINARY as casts to citext/text and GLOB with
// a literal pattern as a regular-expression match. CDATE and CINT are functions of the generated
// schema (PgSchema.h).
QString translateJet(const QString& jetSql, Dialect dialect, int* paramCount = nullptr);

// Registers IsNull (as JetIsNull), CDATE, CINT, LCASE, UCASE and NOW on a connection.
void registerJetFunctions(sqlite3* db);

// Stored date form: ISO text "YYYY-MM-DD HH:MM:SS".
QString toStoredDate(const QDateTime& dt);
// The local date-time of text in exactly that form; nullopt for any other text or an invalid
// date. (Thousands of registration rows are read at once: this is far cheaper than a parser
// driven by a format.)
std::optional<QDateTime> storedDateToDateTime(const QString& text);
// A bound QDateTime or QDate (at midnight) as a date-time.
QDateTime storedDateTime(const QVariant& v);
// Day serial: days since 1899-12-30, time as fraction.
std::optional<double> storedDateToSerial(const QString& text);
QDateTime serialToDateTime(double serial);

}  // namespace ds::db
