#include "records/RestoreDrill.h"

#include <QFileInfo>

#include "databook/dataBookCtler.h"
#include "databook/store/SheetStore.h"
#include "dbtools/BackupHistory.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupReader.h"
#include "platform/Clock.h"
#include "platform/ErrorCodes.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"

namespace ds::records {
namespace {

const QString kSection = QStringLiteral("BackupSchedule");
const QString kMaxAgeKey = QStringLiteral("DrillMaxAgeDays");
constexpr int kDefaultMaxAgeDays = 7;

using Counts = TableRows;

// Rows of every user table. The names come from a sheet that passed the template's layout check.
Counts countRows(db::Connection& c) {
    Counts out;
    for (const QString& t : c.tables()) {
        if (t.contains(QLatin1Char(']'))) continue;
        out.emplace_back(
            t, c.scalar(QStringLiteral("SELECT COUNT(*) FROM [") + t + QStringLiteral("]"))
                   .toLongLong());
    }
    return out;
}

DrillResult failed(DrillResult r, int32_t error, const QString& reason) {
    r.outcome = DrillResult::Outcome::Failed;
    r.error = error;
    r.reason = reason;
    return r;
}

}  // namespace

DrillResult CompareRows(DrillResult r, const Counts& own, const Counts& restored) {
    QStringList differences;
    for (const auto& [name, rows] : own) {
        DrillTable t{name, rows, -1};
        for (const auto& [rname, rrows] : restored)
            if (rname.compare(name, Qt::CaseInsensitive) == 0) t.restored = rrows;
        if (t.restored != t.inBackup)
            differences << (t.restored < 0
                                ? QStringLiteral("表 %1 在恢复出的账套中不存在").arg(name)
                                : QStringLiteral("表 %1 备份中 %2 行，恢复后 %3 行")
                                      .arg(name)
                                      .arg(t.inBackup)
                                      .arg(t.restored));
        r.tables.push_back(t);
    }
    if (own.empty()) differences << QStringLiteral("备份中没有任何表");
    if (!differences.isEmpty())
        return failed(std::move(r), ErrNo::FileMissingOrNotDb,
                      QStringLiteral("行数不符：") + differences.join(QStringLiteral("；")));
    r.outcome = DrillResult::Outcome::Passed;
    return r;
}

namespace {

QString probeFailure() { return QStringLiteral("恢复出的账套无法作为账套打开"); }

// The backup at `source` restored as a restore makes a new sheet, into a scratch place of the
// store of `near` (beside it), opened as a sheet and its rows counted against `own`; the scratch
// place goes again. `reader` (may be null) goes once the scratch place is filled, before the
// restored sheet is judged.
DrillResult restoreAndCompare(DrillResult r, const QString& near, const QString& source,
                              const Counts& own, std::unique_ptr<BackupReader> reader) {
    try {
        const SheetStore& store = SheetStore::of(near);
        const auto staged = store.stage(near, store.tempBeside(near), source, {});
        staged->complete();
        reader.reset();
        const QString restoredAt = staged->working();
        dataBookCtler ctl;
        if (!ctl.IsEftDataSheetFile(restoredAt))
            return failed(std::move(r), ErrNo::FileMissingOrNotDb, probeFailure());
        Counts restored;
        {
            auto c = ctl.OpenDataSheet(restoredAt);
            if (!c) return failed(std::move(r), ErrNo::FileMissingOrNotDb, probeFailure());
            restored = countRows(*c);
        }
        return CompareRows(std::move(r), own, restored);
    } catch (const AppError& e) {
        return failed(std::move(r), e.number(),
                      QStringLiteral("无法恢复到临时位置：") + e.description());
    }
}

// A data-sheet file backup (plain or compressed): the reader's checked copy is the backup's own
// content; it is restored into a second scratch file, as a restore would place it.
DrillResult drillFile(DrillResult r) {
    std::unique_ptr<BackupReader> reader;
    try {
        reader = BackupReader::open(r.backupPath);
    } catch (const BackupReader::Refusal& e) {
        return failed(std::move(r), e.number(), e.reason());
    }
    const QString guid = reader->ownGuid();
    if (guid.compare(r.sheetGuid, Qt::CaseInsensitive) != 0)
        return failed(std::move(r), ErrNo::FileMissingOrNotDb,
                      guid.isEmpty()
                          ? QStringLiteral("文件中没有账套的登记信息")
                          : QStringLiteral("这是另一个账套（") + guid + QStringLiteral("）的备份"));
    Counts own;
    try {
        auto c = db::Connection::openOutside(reader->sheetFile());
        own = countRows(*c);
    } catch (const AppError& e) {
        return failed(std::move(r), e.number(),
                      QStringLiteral("无法读出备份中的表：") + e.description());
    }
    const QString copy = reader->sheetFile();
    return restoreAndCompare(std::move(r), copy, copy, own, std::move(reader));
}

// A dump made by the server's own tool: restored where this installation makes its new sheets,
// when that store takes one.
DrillResult drillDump(DrillResult r) {
    const QString place = SheetStore::newSheetPlace();
    if (!SheetStore::of(place).takesDump())
        return failed(std::move(r), ErrNo::NotSupported,
                      QStringLiteral("服务器账套的备份只能在服务器安装中演练"));
    Counts own;
    QString why;
    if (!BackupReader::dumpRowCounts(r.backupPath, own, why))
        return failed(std::move(r), ErrNo::FileMissingOrNotDb,
                      QStringLiteral("备份无法读出：") + why);
    const QString dump = r.backupPath;
    return restoreAndCompare(std::move(r), place, dump, own, nullptr);
}

}  // namespace

QString DrillResult::summary() const {
    switch (outcome) {
        case Outcome::Passed: {
            qint64 rows = 0;
            for (const auto& t : tables) rows += t.restored;
            return QStringLiteral("通过：%1 个表，共 %2 行").arg(tables.size()).arg(rows);
        }
        case Outcome::Failed:
            return QStringLiteral("未通过：") + reason;
        case Outcome::NoBackup:
            return reason;
    }
    return reason;
}

DrillResult DrillBackup(const QString& sheetGuid, const QString& backupPath) {
    DrillResult r;
    r.sheetGuid = sheetGuid.trimmed();
    r.backupPath = QFileInfo(backupPath).absoluteFilePath();
    // Kept to the second, as the record stores it.
    r.when = Clock::now();
    r.when.setTime(QTime(r.when.time().hour(), r.when.time().minute(), r.when.time().second()));
    r.outcome = DrillResult::Outcome::Failed;
    // Nothing here raises past this point: every failure becomes the drill's result.
    if (!QFileInfo(r.backupPath).isFile()) {
        r = failed(std::move(r), ErrNo::FileNotFound, QStringLiteral("备份文件不存在"));
    } else {
        try {
            r = BackupReader::kindOf(r.backupPath) == BackupReader::Kind::Dump
                    ? drillDump(std::move(r))
                    : drillFile(std::move(r));
        } catch (const AppError& e) {
            r = failed(std::move(r), e.number(), e.description());
        }
    }
    BackupLog::setDrill(r.sheetGuid, r.backupPath, r.when, r.passed(), r.summary());
    return r;
}

DrillResult DrillSheet(const QString& sheetGuid) {
    std::vector<BackupFile> backups;
    try {
        backups = BackupHistory::FindBackups(sheetGuid);
    } catch (const AppError& e) {
        DrillResult r;
        r.sheetGuid = sheetGuid.trimmed();
        r.when = Clock::now();
        return failed(std::move(r), e.number(),
                      QStringLiteral("无法读出备份记录：") + e.description());
    }
    // The history also lists files that cannot say whose they are (so a user sees them); the
    // drill takes the newest that is this sheet's by the record or by its own registration, so a
    // stray damaged file in a shared backup folder fails no other sheet's drill.
    std::erase_if(backups, [&](const BackupFile& b) {
        return !b.recorded && BackupHistory::OwnGuid(b.path).compare(sheetGuid.trimmed(),
                                                                     Qt::CaseInsensitive) != 0;
    });
    if (backups.empty()) {
        DrillResult r;
        r.sheetGuid = sheetGuid.trimmed();
        r.when = Clock::now();
        r.reason = QStringLiteral("没有可演练的备份");
        return r;
    }
    return DrillBackup(sheetGuid, backups.front().path);
}

int DrillMaxAgeDays() {
    bool ok = false;
    const int days = Settings::get(kSection, kMaxAgeKey).toInt(&ok);
    return ok && days >= 1 ? days : kDefaultMaxAgeDays;
}

void SetDrillMaxAgeDays(int days) {
    Settings::set(kSection, kMaxAgeKey, QString::number(std::max(1, days)));
}

bool DrillOverdue(const QDateTime& newestDrilled, const QDateTime& now) {
    return !newestDrilled.isValid() || newestDrilled.addDays(DrillMaxAgeDays()) < now;
}

}  // namespace ds::records
