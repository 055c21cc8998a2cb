#include "dbtools/BackupLog.h"

#include <QDebug>
#include <QFileInfo>

#include "databook/dataBookCtler.h"
#include "dbtools/BackupRetention.h"
#include "platform/db/Connection.h"

namespace ds::BackupLog {
namespace {

const QString kCls = QStringLiteral("BackupLog");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The same table as in schema/databook_only.sql; a data book laid out before it existed gets it the
// first time a backup is recorded or read.
const char* const kTable =
    "CREATE TABLE IF NOT EXISTS backupLog (\n"
    "    BackupLogID   INTEGER PRIMARY KEY,\n"
    "    DataSheetGUID TEXT NOT NULL COLLATE NOCASE,\n"
    "    BackupPath    TEXT NOT NULL UNIQUE,\n"
    "    BackupTime    DATETIME NOT NULL,\n"
    "    BackupSize    INTEGER NOT NULL DEFAULT 0,\n"
    "    Verified      BOOLEAN,\n"
    "    SecondCopyOk  BOOLEAN,\n"
    "    SecondCopy    TEXT,\n"
    "    DrillTime     DATETIME,\n"
    "    DrillOk       BOOLEAN,\n"
    "    DrillResult   TEXT\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS backupLog_DataSheetGUID ON backupLog (DataSheetGUID, "
    "BackupTime);\n";

// Only an existing data book is opened: the record never makes one (a tool run outside an
// installation has none).
std::unique_ptr<db::Connection> openBook() {
    dataBookCtler ctl;
    if (!QFileInfo(ctl.DataBookFullPath()).isFile()) return nullptr;
    auto c = ctl.OpenDataBook();
    if (c) ensureTable(*c);
    return c;
}

// Columns added after the table was first laid out: a data book made before them gets them.
const char* const kLaterColumns[][2] = {
    {"SecondCopyOk", "BOOLEAN"}, {"SecondCopy", "TEXT"},  {"DrillTime", "DATETIME"},
    {"DrillOk", "BOOLEAN"},      {"DrillResult", "TEXT"},
};

QVariant verifiedValue(std::optional<bool> v) { return v ? QVariant(*v) : QVariant(); }

BackupLogEntry fromRow(const db::Row& r) {
    BackupLogEntry e;
    e.sheetGuid = r.text(QStringLiteral("DataSheetGUID"));
    e.path = r.text(QStringLiteral("BackupPath"));
    e.time = QDateTime::fromString(r.text(QStringLiteral("BackupTime")), kTimeFormat);
    e.size = r.integer(QStringLiteral("BackupSize"));
    if (!r.isNull(QStringLiteral("Verified"))) e.verified = r.boolean(QStringLiteral("Verified"));
    if (!r.isNull(QStringLiteral("SecondCopyOk")))
        e.secondCopyOk = r.boolean(QStringLiteral("SecondCopyOk"));
    e.secondCopy = r.text(QStringLiteral("SecondCopy"));
    e.drillTime = QDateTime::fromString(r.text(QStringLiteral("DrillTime")), kTimeFormat);
    e.drillOk = !r.isNull(QStringLiteral("DrillOk")) && r.boolean(QStringLiteral("DrillOk"));
    e.drillResult = r.text(QStringLiteral("DrillResult"));
    return e;
}

}  // namespace

void ensureTable(db::Connection& book) {
    if (!book.tableExists(QStringLiteral("backupLog"))) {
        book.executeScript(QString::fromUtf8(kTable));
        return;
    }
    // A table made before the later fields existed gains them in one transaction; another
    // process that added them in the meantime is as good.
    const auto missing = [&book] {
        QStringList have;
        for (const auto& col : book.columns(QStringLiteral("backupLog")))
            have << col.name.toLower();
        QStringList out;
        for (const auto& col : kLaterColumns)
            if (!have.contains(QString::fromLatin1(col[0]).toLower()))
                out << QStringLiteral("ALTER TABLE backupLog ADD COLUMN ") +
                           QString::fromLatin1(col[0]) + QLatin1Char(' ') +
                           QString::fromLatin1(col[1]) + QLatin1Char(';');
        return out;
    };
    const QStringList add = missing();
    if (add.isEmpty()) return;
    try {
        db::Transaction t(book);
        book.executeScript(add.join(QLatin1Char('\n')));
        t.commit();
    } catch (const AppError&) {
        if (!missing().isEmpty()) throw;
    }
}

bool record(const QString& sheetGuid, const QString& path, const QDateTime& time, qint64 size,
            std::optional<bool> verified) {
    if (sheetGuid.trimmed().isEmpty() || path.isEmpty()) return false;
    try {
        auto book = openBook();
        if (!book) return false;
        db::Transaction t(*book);
        book->execute(QStringLiteral("DELETE FROM backupLog WHERE BackupPath=?"), {path});
        book->execute(QStringLiteral("INSERT INTO backupLog (DataSheetGUID, BackupPath, "
                                     "BackupTime, BackupSize, Verified) VALUES (?,?,?,?,?)"),
                      {sheetGuid.trimmed(), path, time, size, verifiedValue(verified)});
        t.commit();
        return true;
    } catch (const AppError& e) {
        qWarning().noquote() << "backupLog:" << e.description();
        return false;
    }
}

bool setVerified(const QString& sheetGuid, const QString& path, bool verified) {
    try {
        auto book = openBook();
        if (!book) return false;
        if (book->execute(QStringLiteral("UPDATE backupLog SET Verified=? WHERE BackupPath=?"),
                          {verified, path}) > 0)
            return true;
        // Known so far only by its file: the moment in its name, else when it was written.
        const QFileInfo fi(path);
        QDateTime when = StampedBackupTime(fi.fileName());
        if (!when.isValid()) when = fi.lastModified();
        return record(sheetGuid, path, when, fi.size(), verified);
    } catch (const AppError& e) {
        qWarning().noquote() << "backupLog:" << e.description();
        return false;
    }
}

bool setSecondCopy(const QString& path, bool ok, const QString& text) {
    try {
        auto book = openBook();
        if (!book) return false;
        return book->execute(QStringLiteral("UPDATE backupLog SET SecondCopyOk=?, SecondCopy=? "
                                            "WHERE BackupPath=?"),
                             {ok, text, path}) > 0;
    } catch (const AppError& e) {
        qWarning().noquote() << "backupLog:" << e.description();
        return false;
    }
}

bool setDrill(const QString& sheetGuid, const QString& path, const QDateTime& when, bool ok,
              const QString& result) {
    try {
        auto book = openBook();
        if (!book) return false;
        const QVariantList values{when, ok, result, path};
        if (book->execute(QStringLiteral("UPDATE backupLog SET DrillTime=?, DrillOk=?, "
                                         "DrillResult=? WHERE BackupPath=?"),
                          values) > 0)
            return true;
        // Known so far only by its file: recorded as the history shows it, then drilled.
        const QFileInfo fi(path);
        QDateTime written = StampedBackupTime(fi.fileName());
        if (!written.isValid()) written = fi.lastModified();
        if (!record(sheetGuid, path, written, fi.size(), std::nullopt)) return false;
        return book->execute(QStringLiteral("UPDATE backupLog SET DrillTime=?, DrillOk=?, "
                                            "DrillResult=? WHERE BackupPath=?"),
                             values) > 0;
    } catch (const AppError& e) {
        qWarning().noquote() << "backupLog:" << e.description();
        return false;
    }
}

std::vector<BackupLogEntry> list(const QString& sheetGuid) {
    try {
        std::vector<BackupLogEntry> out;
        auto book = openBook();
        if (!book) return out;
        for (const auto& r : book->query(QStringLiteral("SELECT * FROM backupLog WHERE "
                                                        "DataSheetGUID=? ORDER BY BackupTime DESC, "
                                                        "BackupLogID DESC"),
                                         {sheetGuid.trimmed()}))
            out.push_back(fromRow(r));
        return out;
    }
    DS_RETHROW(kCls, QStringLiteral("list"))
}

std::optional<BackupLogEntry> newest(const QString& sheetGuid) {
    try {
        auto book = openBook();
        if (!book) return std::nullopt;
        const auto r = book->queryOne(QStringLiteral("SELECT TOP 1 * FROM backupLog WHERE "
                                                     "DataSheetGUID=? ORDER BY BackupTime DESC, "
                                                     "BackupLogID DESC"),
                                      {sheetGuid.trimmed()});
        if (!r) return std::nullopt;
        return fromRow(*r);
    }
    DS_RETHROW(kCls, QStringLiteral("newest"))
}

std::vector<BackupLogEntry> ForSheet(const QString& sheetGuid) {
    try {
        return list(sheetGuid);
    } catch (const AppError& e) {
        qWarning().noquote() << "backupLog:" << e.description();
        return {};
    }
}

namespace {

// The newest backup time of each sheet among the rows `filter` (a fixed condition) keeps.
QHash<QString, QDateTime> latestWhere(const QString& filter) {
    QHash<QString, QDateTime> latest;
    try {
        auto book = openBook();
        if (!book) return latest;
        for (const auto& r : book->query(QStringLiteral("SELECT DataSheetGUID, MAX(BackupTime) AS "
                                                        "Latest FROM backupLog") +
                                         filter + QStringLiteral(" GROUP BY DataSheetGUID")))
            latest.insert(r.text(QStringLiteral("DataSheetGUID")).toUpper(),
                          QDateTime::fromString(r.text(QStringLiteral("Latest")), kTimeFormat));
    } catch (const AppError& e) {
        qWarning().noquote() << "backupLog:" << e.description();
    }
    return latest;
}

}  // namespace

QHash<QString, QDateTime> LatestBySheet() { return latestWhere(QString()); }

QHash<QString, QDateTime> LatestDrilledBySheet() {
    return latestWhere(QStringLiteral(" WHERE DrillOk=TRUE"));
}

QSet<QString> SheetsWithBackups() {
    QSet<QString> sheets;
    try {
        auto book = openBook();
        if (!book) return sheets;
        for (const auto& r :
             book->query(QStringLiteral("SELECT DISTINCT DataSheetGUID FROM backupLog")))
            sheets.insert(r.text(QStringLiteral("DataSheetGUID")).toUpper());
    } catch (const AppError& e) {
        qWarning().noquote() << "backupLog:" << e.description();
    }
    return sheets;
}

}  // namespace ds::BackupLog
