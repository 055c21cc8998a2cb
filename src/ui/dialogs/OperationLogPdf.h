#pragma once
// The operation log as a PDF for an inspector (Qt's own PDF writer): the first page names the
// installation, the period and the result of the chain's check; then the entries, oldest first.
#include <QString>

#include "records/OperationLog.h"

namespace ds::ui {

struct OperationLogReport {
    QString installation;  // program folder and computer
    QString period;        // "全部" or "2026-03-01 至 2026-03-31"
    records::ChainCheck check;
    QString filters;  // the other filters in words, empty for none
};

// Writes `path` (replacing it); returns the number of entries. Raises AppError with a Chinese
// message when the file cannot be written; nothing is left at `path` then.
qint64 WriteOperationLogPdf(records::OperationLog& log, const records::LogFilter& filter,
                            const OperationLogReport& report, const QString& path);

}  // namespace ds::ui
