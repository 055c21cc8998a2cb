#include "dbtools/BackupLog.h"

#include <QDebug>
#include <QFileInfo>

#include "databook/dataBookCtler.h"
#include "platform/db/Connection.h"

namespace ds::BackupLog {
namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Only an existing data book is opened: the record never makes one.
std::unique_ptr<db::Connection> openBook() {
    dataBookCtler ctl;
    if (!QFileInfo(ctl.DataBookFullPath()).isFile()) return nullptr;
    return ctl.OpenDataBook();
}

bool hasTable(db::Connection& book) {
    return !book
                .scalar(QStringLiteral(
                    "SELECT name FROM sqlite_schema WHERE type='table' AND name='backupLog'"))
                .isNull();
}

BackupLogEntry entryOf(const db::Row& r) {
    BackupLogEntry e;
    e.sheetGuid = r.text(QStringLiteral("SheetGUID"));
    e.path = r.text(QStringLiteral("BackupPath"));
    e.time = QDateTime::fromString(r.text(QStringLiteral("BackupTime")), kTimeFormat);
    e.size = r.value(QStringLiteral("FileSize")).toLongLong();
    e.verified = r.boolean(QStringLiteral("Verified"));
    return e;
}

}  // namespace

const char* const CreateSql =
    "CREATE TABLE IF NOT EXISTS backupLog (\n"
    "    BackupLogID INTEGER PRIMARY KEY,\n"
    "    SheetGUID   TEXT NOT NULL COLLATE NOCASE,\n"
    "    BackupPath  TEXT NOT NULL,\n"
    "    BackupTime  DATETIME NOT NULL,\n"
    "    FileSize    INTEGER NOT NULL DEFAULT 0,\n"
    "    Verified    BOOLEAN NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS backupLog_Sheet ON backupLog (SheetGUID, BackupTime);\n";

bool Record(const BackupLogEntry& entry) {
    if (entry.sheetGuid.trimmed().isEmpty()) return false;
    try {
        auto book = openBook();
        if (!book) return false;
        book->executeScript(QString::fromLatin1(CreateSql));
        book->execute(QStringLiteral("INSERT INTO backupLog (SheetGUID, BackupPath, BackupTime, "
                                     "FileSize, Verified) VALUES (?,?,?,?,?)"),
                      {entry.sheetGuid.trimmed(), entry.path, entry.time.toString(kTimeFormat),
                       entry.size, entry.verified ? 1 : 0});
        return true;
    } catch (const AppError& e) {
        qWarning().noquote() << "backupLog:" << e.description();
        return false;
    }
}

QHash<QString, QDateTime> LatestBySheet() {
    QHash<QString, QDateTime> latest;
    try {
        auto book = openBook();
        if (!book || !hasTable(*book)) return latest;
        for (const auto& r : book->query(QStringLiteral(
                 "SELECT SheetGUID, MAX(BackupTime) AS Latest FROM backupLog GROUP BY SheetGUID")))
            latest.insert(r.text(QStringLiteral("SheetGUID")).toUpper(),
                          QDateTime::fromString(r.text(QStringLiteral("Latest")), kTimeFormat));
    } catch (const AppError& e) {
        qWarning().noquote() << "backupLog:" << e.description();
    }
    return latest;
}

std::vector<BackupLogEntry> ForSheet(const QString& sheetGuid) {
    std::vector<BackupLogEntry> out;
    try {
        auto book = openBook();
        if (!book || !hasTable(*book)) return out;
        for (const auto& r : book->query(
                 QStringLiteral("SELECT * FROM backupLog WHERE SheetGUID=? ORDER BY BackupTime "
                                "DESC, BackupLogID DESC"),
                 {sheetGuid}))
            out.push_back(entryOf(r));
    } catch (const AppError& e) {
        qWarning().noquote() << "backupLog:" << e.description();
    }
    return out;
}

}  // namespace ds::BackupLog
