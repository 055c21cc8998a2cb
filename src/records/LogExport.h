#pragma once
// The operation log written out for a spreadsheet or a script: CSV (UTF-8 with a byte-order
// mark, so spreadsheet programs read the Chinese texts) and JSON (one object a line).
#include <QIODevice>
#include <QStringList>

#include "records/OperationLog.h"

namespace ds::records {

// The column titles of the CSV, in order.
QStringList logCsvHeader();
// The fields of one entry, in the order of logCsvHeader().
QStringList logCsvFields(const LogEntry& e);

// Writes the entries `filter` selects, streamed; returns how many. Raises AppError (61, 57, 70)
// with a Chinese message when the device fails.
qint64 writeLogCsv(OperationLog& log, const LogFilter& filter, QIODevice& out);
qint64 writeLogJson(OperationLog& log, const LogFilter& filter, QIODevice& out);

}  // namespace ds::records
