#pragma once
// What each store refuses as the name of a new sheet, beyond the rules every sheet's name follows
// (creation/DataSheetCreator.h, SheetNameProblem).
#include <QString>

namespace ds::SheetNames {

// Why the folder's file system does not take `name` as a file name, or empty. An empty file is
// made there and removed to find out (recorded in the data book first, when there is one, so a
// crash in between leaves nothing the recovery would not remove); a name already there is never
// touched.
QString fileNameProblem(const QString& folder, const QString& name);

// Why `name` cannot be the name of a database on the server (too long for the server, or a name
// the server or this program keeps for itself), or empty.
QString databaseNameProblem(const QString& name);

}  // namespace ds::SheetNames
