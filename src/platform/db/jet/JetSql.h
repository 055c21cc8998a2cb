#pragma once
// The Jet dialect the program's statements are written in, translated for each engine: one lexer
// (JetLexer.h), one emitter per engine.
#include <QDateTime>
#include <QString>
#include <optional>

namespace ds::db {

enum class Dialect { SQLite, PostgreSQL };

// The statement for one engine; `paramCount` receives the number of ? placeholders. Nothing inside
// '...' literals, "names", [names] (but for their case on PostgreSQL) or comments is rewritten.
// For both engines:
//   - `SELECT [DISTINCT] TOP n ...` at the very start of the statement becomes `... LIMIT n` (a
//     TOP anywhere else, in a subquery or after a UNION, is left as it is);
//   - `DELETE * FROM` becomes `DELETE FROM`;
//   - `#m/d/yyyy[ h:m[:s]]#` date literals become the stored date ('yyyy-MM-dd HH:mm:ss' text on
//     SQLite, a TIMESTAMP literal on PostgreSQL).
// SQLite, besides: `IsNull(` becomes `JetIsNull(` (CDATE, CINT, LCASE, UCASE and NOW are functions
// registered on the connection, see SqliteJetFunctions.h); SQLite reads [names] itself.
// PostgreSQL, besides: ? placeholders numbered $1..$n, [names] in lower case ("names" kept as
// written), IIF as CASE, IsNull(x) as a test and IsNull(x, y) as COALESCE, LCASE/UCASE/NOW,
// TRUE/FALSE as 1/0 (booleans are stored as numbers, as on SQLite), COLLATE NOCASE/BINARY as casts
// to citext/text and GLOB with a literal pattern as a regular-expression match. CDATE and CINT are
// functions of the generated schema (PgSchema.h).
QString translateJet(const QString& jetSql, Dialect dialect, int* paramCount = nullptr);
// For SQLite.
QString translateJet(const QString& jetSql);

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
