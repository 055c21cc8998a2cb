#pragma once
// Data-sheet files for tests, made from the schema in the repository as the installer makes them.
#include <QString>

namespace ds::test {

// A blank data sheet at `path` (its folder made first): every table of schema/databook.sql and
// schema/datasheet.sql with the settings rows, stamped with the data-sheet workgroup's identity,
// exactly as the installer makes the blank template. Returns `path`.
QString makeSheetFile(const QString& path);

}  // namespace ds::test
