#pragma once
// The Jet dialect the program's statements are written in, translated for SQLite.
#include <QDateTime>
#include <QString>
#include <optional>

struct sqlite3;

namespace ds::db {

// TOP n, DELETE *, #m/d/yyyy h:m:s# literals and IsNull( calls; string literals are left alone.
QString translateJet(const QString& jetSql);

enum class Dialect { SQLite, PostgreSQL };
// The statement for one engine. PostgreSQL, besides the above: ? placeholders numbered $1..$n
// (their number in `paramCount`), [names] in lower case ("names" kept as written), IIF as CASE,
// IsNull(x) as a test and IsNull(x, y) as COALESCE, LCASE/UCASE/NOW, TRUE/FALSE as 1/0 (booleans
// are stored as numbers, as on SQLite), COLLATE NOCASE/BINARY as casts to citext/text and GLOB with
// a literal pattern as a regular-expression match. CDATE and CINT are functions of the generated
// schema (PgSchema.h).
QString translateJet(const QString& jetSql, Dialect dialect, int* paramCount = nullptr);

// `INSERT INTO [t] (cols) IN '<file>' SELECT ...`, split into its parts.
struct CrossDatabaseInsert {
    QString table;
    QString columns;  // "(a, b)" or empty
    QString file;
    QString select;
};
std::optional<CrossDatabaseInsert> parseCrossDatabaseInsert(const QString& jetSql);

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
