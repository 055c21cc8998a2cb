#pragma once
// The layout of a data-sheet file (its tables with their columns, its indexes, its version) and
// how a file from outside compares with the blank template's: a backup becomes a sheet only when
// it has exactly the template's layout, nothing that runs (triggers) or reads through (views),
// and a registration row of the template's types.
#include <QString>

namespace ds {
namespace db {
class Connection;
}

namespace SheetLayout {

// Why the data-sheet file open on `file` (an outside file, opened read-only in the engine's
// defensive mode) differs from the blank template at `templatePath`, in the user's words; empty
// when it has the template's layout. With no template, only what never belongs in a sheet
// (triggers, views) and the registration row are checked.
QString Mismatch(db::Connection& file, const QString& templatePath);

}  // namespace SheetLayout
}  // namespace ds
