#pragma once
// The backup register (备份记录表): for each data sheet and a period, every backup with its time,
// file, size, kind, check, restore drill and second copy, as an inspector reads it. Built from
// the backup record (dbtools/BackupLog.h) and the backup files found beside it (a file written
// before the record existed is listed as well); a recorded backup whose file has since been
// pruned stays in the register, marked as gone. Exported as CSV (UTF-8 with a byte-order mark,
// which spreadsheet programs need to read the Chinese texts) and as PDF.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace ds::records {

struct RegisterSheet {
    QString guid;
    QString name;
    QString code;
};

struct RegisterRow {
    RegisterSheet sheet;
    QDateTime time;
    QString path;
    qint64 size = 0;
    QString kind;  // "账套文件副本", "压缩备份", "服务器备份（pg_dump）", or "—" when gone
    bool fileThere = false;
    QString verified;  // "通过", "未通过", "未校验"
    QString drill;     // "通过", "未通过", "未演练"
    QDateTime drillTime;
    QString drillResult;  // the drill's own summary
    QString secondCopy;   // "无", or the copy's path, time and check
};

// The period asked for: both ends are days, included; an invalid one leaves that side open.
struct RegisterPeriod {
    QDate since;
    QDate until;
    bool contains(const QDateTime& t) const;
    // "2026-03-01 至 2026-03-31", "全部" when open on both sides.
    QString text() const;
};

// The rows of the sheets, each sheet's newest first, in the order the sheets are given. Raises
// when the data book cannot be read.
std::vector<RegisterRow> BuildRegister(const std::vector<RegisterSheet>& sheets,
                                       const RegisterPeriod& period);

// The column titles, and one row's cells in their order.
QStringList RegisterColumns();
QStringList RegisterCells(const RegisterRow& row);

// The whole register as CSV: byte-order mark, a header line, CRLF line ends, fields quoted where
// they need it.
QByteArray RegisterCsv(const std::vector<RegisterRow>& rows);

// What the first page of the PDF says of where the register comes from.
struct RegisterHeading {
    QString installation;  // the program folder, or the server installation's server
    RegisterPeriod period;
    QDateTime made;
};

// Writes the file whole or not at all; false with `error` (Chinese) when it cannot be written.
bool WriteRegisterCsv(const std::vector<RegisterRow>& rows, const QString& path, QString& error);
// Needs a QGuiApplication (fonts). A4 landscape, the heading on the first page, the table over as
// many pages as it takes, with its column titles on every page.
bool WriteRegisterPdf(const std::vector<RegisterRow>& rows, const RegisterHeading& heading,
                      const QString& path, QString& error);

}  // namespace ds::records
