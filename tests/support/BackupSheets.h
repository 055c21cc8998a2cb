#pragma once
// Registered data sheets with real contents for the backup tests: a blank data sheet from the
// installer's schema, its own registration and the data book's, and a marker value that tells
// one generation of its data from another.
#include <QString>
#include <QStringList>

namespace ds::test {

// Creates the data sheet at `path` and registers it in the program folder's data book (which
// must exist). Returns its GUID.
QString RegisterBlankSheet(const QString& path, const QString& name, const QString& code);

// The marker: one settings row of the data sheet (SystemSet, code "testMarker").
void SetMarker(const QString& sheetPath, const QString& value);
// The marker, or "<none>" when the file has none, "<unreadable>" when it cannot be read.
QString Marker(const QString& sheetPath);

// The registration row of `guid` in the data book, as "name|code|path|IsPublic|IsRecycler".
QString BookRegistration(const QString& guid);
// The data sheet's own registration row, in the same form.
QString OwnRegistration(const QString& sheetPath);

// Files of the folder, hidden ones included, sorted.
QStringList FolderEntries(const QString& folder);

}  // namespace ds::test
