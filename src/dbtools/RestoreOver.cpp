#include "dbtools/RestoreOver.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <future>
#include <memory>

#include "app/ServerInstallation.h"
#include "app/modGlobal.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/SheetStore.h"
#include "dbtools/BackupFileName.h"
#include "dbtools/BackupHistory.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupReader.h"
#include "dbtools/DBTool.h"
#include "platform/Clock.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "platform/fs/FileModes.h"
#include "platform/fs/FileOps.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("RestoreOver");
const QString kInfo = QStringLiteral("系统提示");
const QString kWarn = QStringLiteral("系统警告");

using Status = RestoreOverStatus;

std::unique_ptr<DataSheet> registration(const QString& guid) {
    dataBookCtler ctl;
    auto book = ctl.OpenDataBook();
    if (!book) return nullptr;
    const auto row =
        book->queryOne(QStringLiteral("SELECT * FROM System_DataSheet WHERE [GUID]=?"), {guid});
    return row ? DataSheet::CopyDataSheetFromRecord(*row) : nullptr;
}

struct Run {
    std::unique_ptr<DataSheet> sheet;
    QString backup;
    QString location;  // the sheet's file or database
    const SheetStore* store = nullptr;
    QString safetyFolder;
    bool exists = false;
    // The sheet's operation lock (no other operation on it meanwhile) and its hold (nobody works
    // in it meanwhile), both kept to the end.
    std::unique_ptr<SheetFileOperation> op;
    std::unique_ptr<SheetStore::Hold> hold;
    std::unique_ptr<BackupReader> reader;  // the backup's checked copy
    std::unique_ptr<SheetStore::Staged> staged;
    QString safetyCopy;
    // The check of the data kept under a second name, running while the new data are made ready
    // (it reads the old file, they write the new one).
    std::future<QString> keptCheck;
    QDateTime keptAt;
    bool replaced = false;
    int32_t readError = 0;  // why the backup could not be read (a wrong passphrase, ...)
};

// Temporary files of an earlier run on this sheet that was cut short, unless a running operation
// holds them (a database has none: the recovery drops what a run left on the server).
void removeLeftovers(const Run& run) {
    const QString folder = run.store->folderOf(run.location);
    if (folder.isEmpty()) return;
    const QString prefix = QLatin1Char('.') + QFileInfo(run.location).fileName() + QLatin1Char('.');
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(prefix) && FileOps::isProgramTempName(name) &&
            !name.endsWith(QLatin1String("-journal")))
            FileOps::removeUnheldTemp(dir.filePath(name));
}

// The registration, and what makes it no candidate at all.
Status checkSheet(Run& run, const QString& guid) {
    run.sheet = registration(guid);
    if (!run.sheet) {
        MsgBox(QStringLiteral("账套库中没有标识为“") + guid + QStringLiteral("”的账套。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
        return Status::NotFound;
    }
    const QString name = run.sheet->Name();
    run.location = run.sheet->Path();
    run.store = &SheetStore::of(run.location);
    const QString folder = run.store->folderOf(run.location);
    if (!folder.isEmpty()) run.location = QFileInfo(run.location).absoluteFilePath();
    QString refusal;
    if (run.sheet->IsRecycler())
        refusal = QStringLiteral("账套“") + name +
                  QStringLiteral("”在回收站中，请先撤消删除，再恢复到原账套。");
    else if (!run.sheet->ClientSheetVersion().isEmpty())
        refusal = QStringLiteral("账套“") + name +
                  QStringLiteral("”是链接账套，不保存业务数据，不能恢复到原账套。");
    else if (run.backup == run.location)
        refusal = QStringLiteral("备份文件就是账套“") + name + QStringLiteral("”的文件本身。");
    if (!refusal.isEmpty()) {
        MsgBox(refusal, MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
        return Status::Refused;
    }
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        MsgBox(QStringLiteral("账套“") + name + QStringLiteral("”的文件夹“") + folder +
                   QStringLiteral("”不存在。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
        return Status::NotFound;
    }
    return Status::Done;
}

// The sheet's operation lock and its hold, kept until the run ends. A missing sheet has nobody
// using it.
Status lockSheet(Run& run) {
    const QString name = run.sheet->Name();
    run.op = std::make_unique<SheetFileOperation>(QStringLiteral("restore-over"));
    if (!run.op->lockSheet(run.sheet->DataSheetGUID())) {
        MsgBox(QStringLiteral("账套“") + name + QStringLiteral("”正在进行其他操作，请稍后再恢复。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kWarn);
        return Status::InUse;
    }
    run.exists = run.store->exists(run.location);
    if (!run.exists) return Status::Done;
    if (run.store->inUse(run.location)) {
        MsgBox(QStringLiteral("账套“") + name +
                   QStringLiteral("”正在使用中，请先关闭使用它的程序，再恢复。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kWarn);
        return Status::InUse;
    }
    run.hold = run.store->holdExclusive(run.location);
    return Status::Done;
}

// The backup and the folder for the safety copy.
Status checkBackup(Run& run) {
    // Any kind of backup, read and checked by the one reader; the sheet gets its checked copy.
    int32_t& readError = run.readError;
    run.reader = BackupReader::openForUser(run.backup, &readError);
    if (!run.reader)
        return readError == ErrNo::FileNotFound         ? Status::NotFound
               : readError == ErrNo::FileMissingOrNotDb ? Status::Damaged
                                                        : Status::Failed;
    if (run.reader->kind() == BackupReader::Kind::Dump) {
        // Whose backup a dump is shows once it is restored (the registration it carries).
        if (!run.store->takesDump()) {
            MsgBox(QStringLiteral("备份文件“") + run.backup +
                       QStringLiteral("”是服务器账套的备份（pg_dump），只能恢复到服务器上的账套。"),
                   MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
            return Status::Refused;
        }
    } else {
        if (!dataBookCtler().IsEftDataSheetFile(run.reader->sheetFile())) return Status::Damaged;
        if (run.reader->ownGuid().compare(run.sheet->DataSheetGUID(), Qt::CaseInsensitive) != 0) {
            MsgBox(QStringLiteral("备份文件“") + run.backup + QStringLiteral("”不是账套“") +
                       run.sheet->Name() +
                       QStringLiteral("”的备份，不能恢复到这个账套。\r\n\r\n如需使用其中的数据，"
                                      "请用“恢复为新账套”。"),
                   MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
            return Status::Refused;
        }
    }
    if (run.exists && !QFileInfo(run.safetyFolder).isDir()) {
        MsgBox(QStringLiteral("备份文件夹“") + run.safetyFolder +
                   QStringLiteral("”不存在，无法写入恢复前的安全副本。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
        return Status::NotFound;
    }
    return Status::Done;
}

// Enter answers No: replacing every datum is what the user has to choose.
bool confirm(const Run& run) {
    QString text = QStringLiteral("用备份文件“") + QFileInfo(run.backup).fileName() +
                   QStringLiteral("”替换账套“") + run.sheet->Name() +
                   QStringLiteral("”的全部数据吗？\r\n\r\n");
    text += run.exists ? QStringLiteral("替换之前，当前的数据会先备份到“") + run.safetyFolder +
                             QStringLiteral("”并经过校验。")
                       : QStringLiteral("账套的文件已不存在，将用备份重新建立。");
    return MsgBox(text, MsgIcon::Question, MsgButtons::YesNo, kInfo, MsgAnswer::No) ==
           MsgAnswer::Yes;
}

// The data kept under a second name are the sheet's own file: checked where they lie.
QString checkKeptData(const QString& file, const QString& guid) {
    const QString check = db::integrityCheck(file);
    if (check != QLatin1String("ok")) return QStringLiteral("未通过完整性检查：") + check;
    const QString own = BackupHistory::OwnGuid(file);
    if (own.compare(guid, Qt::CaseInsensitive) != 0)
        return QStringLiteral("文件中没有这个账套的登记信息");
    return QString();
}

// The current data, kept in the backup folder (the very file under a second name where the
// store can, a checked copy otherwise), verified and recorded as the restore's safety copy.
void keepSafetyCopy(Run& run) {
    QString builderName;
    {
        auto c = dataBookCtler().OpenDataSheet(run.location);
        if (!c)
            throw AppError(ErrNo::FileNotFound, kCls,
                           QStringLiteral("无法打开账套文件：") + run.location);
        builderName = BackupHistory::SafetyCopyName(DBTool::GentBackupFileName(*c));
    }
    const QDateTime when = Clock::now();
    const auto candidate = [&](int n) {
        return QDir(run.safetyFolder).filePath(StampedBackupFileName(builderName, when, n));
    };
    run.safetyCopy = run.store->keepAside(run.location, candidate, *run.op);
    if (run.safetyCopy.isEmpty()) {
        // Written, checked, synced and recorded like every backup, under the lock this run holds.
        run.safetyCopy = DBTool().BakupHeldSheet(run.location, candidate, run.op.get());
        return;
    }
    run.keptAt = when;
    run.keptCheck =
        std::async(std::launch::async, checkKeptData, run.safetyCopy, run.sheet->DataSheetGUID());
}

// The result of the check of the data kept under a second name, recorded; the run stops before
// anything is replaced when they did not pass it.
void recordKeptData(Run& run) {
    if (!run.keptCheck.valid()) return;
    const QString reason = run.keptCheck.get();
    BackupLog::record(run.sheet->DataSheetGUID(), run.safetyCopy, run.keptAt,
                      QFileInfo(run.safetyCopy).size(), reason.isEmpty());
    if (!reason.isEmpty())
        throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                       QStringLiteral("安全副本未通过校验：") + reason);
}

// The backup's data made ready beside the sheet, carrying its registration, and checked.
void prepareNewData(Run& run) {
    const bool dump = run.reader->kind() == BackupReader::Kind::Dump;
    const QString source = run.reader->sheetFile();
    run.staged =
        run.store->stage(run.location, run.exists, *run.op, run.reader->takeCopy(), source, dump,
                         [&](const QString& database) {
                             ServerOfAddress(run.location).createFromFile(source, database);
                         });
    const QString at = run.staged->location();
    {
        auto c = dataBookCtler().OpenDataSheet(at);
        if (!c)
            throw AppError(ErrNo::FileNotFound, kCls, QStringLiteral("无法打开恢复的数据：") + at);
        const DataSheet& s = *run.sheet;
        const int n = c->execute(
            QStringLiteral("UPDATE System_DataSheet SET Name=?, Code=?, Path=?, Remark=?, "
                           "IsPublic=? WHERE [GUID]=?"),
            {s.Name(), s.Code(), s.Path(), s.Remark(), s.IsPublic(), s.DataSheetGUID()});
        if (n != 1)
            throw AppError(ErrNo::ObjectNotFound, kCls,
                           QStringLiteral("备份文件不是账套“") + s.Name() +
                               QStringLiteral("”的备份，不能恢复到这个账套。"));
    }
    const QString check = run.staged->check();
    if (check != QLatin1String("ok"))
        throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                       QStringLiteral("恢复的数据未通过检查：") + check);
}

// Puts the checked data in place and commits; what the store kept aside goes after that.
void putInPlace(Run& run) {
    const QString leftBehind = run.staged->putInPlace(run.exists);
    run.replaced = true;
    // The data kept aside under a second name are the sheet's no more: a copy, the owner's
    // alone as every backup is, whatever the sheet's mode was.
    if (run.keptAt.isValid()) {
        try {
            FileModes::setDataFileMode(run.safetyCopy);
        } catch (const AppError&) {
        }
    }
    run.op->commit([](db::Connection&) {}, leftBehind);
    try {
        run.op->finish();
    } catch (const AppError&) {
        // What is left goes at the next recovery.
    }
}

Status statusOf(const AppError& e) {
    if (e.number() == ErrNo::ObjectNotFound) return Status::Refused;
    if (e.number() == ErrNo::ExclusivelyLocked) return Status::InUse;
    if (e.number() == ErrNo::FileMissingOrNotDb) return Status::Damaged;
    return Status::Failed;
}

}  // namespace

RestoreOverResult RestoreOverDataSheet(const QString& backupFile, const QString& sheetGuid,
                                       const QString& safetyFolder) {
    RestoreOverResult result;
    Run run;
    run.backup = QFileInfo(backupFile).absoluteFilePath();
    // A folder the caller names must be there; the default one is used when it is.
    run.safetyFolder = safetyFolder.trimmed();
    if (run.safetyFolder.isEmpty()) {
        run.safetyFolder = DBTool::BackupDefaultPath().trimmed();
        if (run.safetyFolder.isEmpty() || !QFileInfo(run.safetyFolder).isDir())
            run.safetyFolder = QFileInfo(run.backup).absolutePath();
    }
    run.safetyFolder = QFileInfo(run.safetyFolder).absoluteFilePath();
    try {
        result.status = checkSheet(run, sheetGuid.trimmed());
        if (result.status != Status::Done) return result;
        result.status = lockSheet(run);
        if (result.status != Status::Done) return result;
        result.status = checkBackup(run);
        result.errorNumber = run.readError;
        if (result.status != Status::Done) return result;
        if (!confirm(run)) {
            result.status = Status::Declined;
            return result;
        }
        BusyCursor busy;
        removeLeftovers(run);
        if (run.exists) keepSafetyCopy(run);
        prepareNewData(run);
        recordKeptData(run);
        putInPlace(run);
    } catch (const AppError& e) {
        if (run.keptCheck.valid()) run.keptCheck.wait();
        run.staged.reset();  // the new data go, unless they are in place
        run.hold.reset();
        const QString name = run.sheet ? run.sheet->Name() : sheetGuid;
        const QString head = run.replaced ? QStringLiteral("账套“") + name +
                                                QStringLiteral("”的数据已经替换，但未能完成收尾。")
                                          : QStringLiteral("恢复账套“") + name +
                                                QStringLiteral("”失败，账套的数据没有改动。");
        MsgBox(head + QStringLiteral("\r\n\r\n原因：") + e.description(), MsgIcon::Critical,
               MsgButtons::Ok, kWarn);
        result.status = statusOf(e);
        result.errorNumber = e.number();
        // A second name of data that were not replaced goes with the run's record.
        if (run.replaced || !QFileInfo(run.safetyCopy).isFile() ||
            FileOps::fileId(run.safetyCopy) != FileOps::fileId(run.location))
            result.safetyCopy = run.safetyCopy;
        return result;
    }
    run.hold.reset();
    result.status = Status::Done;
    result.safetyCopy = run.safetyCopy;
    QString text = QStringLiteral("账套“") + run.sheet->Name() +
                   QStringLiteral("”已恢复为备份文件“") + QFileInfo(run.backup).fileName() +
                   QStringLiteral("”中的数据。");
    if (!run.safetyCopy.isEmpty())
        text += QStringLiteral("\r\n\r\n恢复前的数据已保存到：\r\n") + run.safetyCopy;
    MsgBox(text, MsgIcon::Information, MsgButtons::Ok, kInfo);
    return result;
}

}  // namespace ds
