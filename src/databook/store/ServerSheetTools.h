#pragma once
// Repair and integrity check of a data sheet kept on a database server.
#include <QString>
#include <cstdint>

namespace ds {

// VACUUM FULL and REINDEX of the sheet's database: refused while other sessions are connected
// (as a file in use is), with the manager's repair messages. A DataSheetStatus.
int32_t FixServerSheet(const QString& address);

// "ok", or what is wrong: the amcheck extension's findings in its tables and indexes, or a
// database without its data-sheet registration. Raises when the server cannot be reached.
QString CheckServerSheet(const QString& address);

}  // namespace ds
