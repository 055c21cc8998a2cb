#pragma once
// Whole-database comparisons for tests: every table's rows, read in key order.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace ds::test {

// Table name (lower case) -> its rows, each row's values joined as text, in rowid order.
using TableDump = QMap<QString, QStringList>;

// Every user table of the database file at `path` (opened without the workgroup check).
TableDump dumpTables(const QString& path);
// Only the named tables (missing ones read as empty).
TableDump dumpTables(const QString& path, const QStringList& tables);

}  // namespace ds::test
