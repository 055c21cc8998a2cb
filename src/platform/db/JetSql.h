#pragma once
// The Jet dialect the program's statements are written in, translated for SQLite.
#include <QDateTime>
#include <QString>
#include <optional>

struct sqlite3;

namespace ds::db {

// TOP n, DELETE *, #m/d/yyyy h:m:s# literals and IsNull( calls; string literals are left alone.
QString translateJet(const QString& jetSql);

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
// Day serial: days since 1899-12-30, time as fraction.
std::optional<double> storedDateToSerial(const QString& text);
QDateTime serialToDateTime(double serial);

}  // namespace ds::db
