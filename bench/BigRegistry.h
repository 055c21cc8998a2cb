#pragma once
// A large data book for the list, window, verify and backup benchmarks.
#include <QString>
#include <QStringList>

namespace ds::bench {

// Registers `count` data sheets in the data book of the program folder `folder` (made by the
// installer). The rows are made by the engine in one statement; the files are hard links to
// one blank data sheet, so every stat sees a real file. One sheet in 50 has no file, one in 25
// is in the recycler, one in 20 is hidden. Returns the registered paths of the listed sheets
// (neither hidden nor recycled).
QStringList generateRegistry(const QString& folder, int count);

// Registers the data-sheet file at `path` (already in place) under `name` and returns its GUID.
QString registerSheet(const QString& folder, const QString& path, const QString& name);

}  // namespace ds::bench
