#pragma once
// Integrity check of a data sheet kept on a database server.
#include <QString>

namespace ds {

// "ok", or what is wrong: the amcheck extension's findings in its tables and indexes, or a
// database without its data-sheet registration. Raises when the server cannot be reached.
QString CheckServerSheet(const QString& address);

}  // namespace ds
