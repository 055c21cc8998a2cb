#include "dbtools/RestoreOver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "app/modGlobal.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/SheetFileOperation.h"
#include "dbtools/BackupHistory.h"
#include "dbtools/BackupReader.h"
#include "dbtools/BackupRetention.h"
#include "dbtools/DBTool.h"
#include "platform/Clock.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/InUseLock.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("RestoreOver");
const QString kInfo = QStringLiteral("系统提示");
const QString kWarn = QStringLiteral("系统警告");

using Status = RestoreOverStatus;

// Temporary files of an earlier run on this sheet that was cut short, unless a running operation
// holds them.
void removeLeftovers(const QString& sheetPath) {
    const QFileInfo fi(sheetPath);
    const QString prefix = QLatin1Char('.') + fi.fileName() + QLatin1Char('.');
    const QDir dir(fi.absolutePath());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(prefix) && FileOps::isProgramTempName(name) &&
            !name.endsWith(QLatin1String("-journal")))
            FileOps::removeUnheldTemp(dir.filePath(name));
}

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
    QString sheetPath;
    QString safetyFolder;
    bool fileExists = false;
    // The sheet's operation lock (no other file operation on it meanwhile) and its file's in-use
    // lock (nobody works in it meanwhile), both held to the end.
    std::unique_ptr<SheetFileOperation> op;
    InUseLock lock;
    std::unique_ptr<FileOps::TempFile> tmp;
    std::unique_ptr<BackupReader> reader;  // the backup's checked copy
    QString safetyCopy;
    bool replaced = false;
};

// The registration, and what makes it no candidate at all.
Status checkSheet(Run& run, const QString& guid) {
    run.sheet = registration(guid);
    if (!run.sheet) {
        MsgBox(QStringLiteral("账套库中没有标识为“") + guid + QStringLiteral("”的账套。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
        return Status::NotFound;
    }
    const QString name = run.sheet->Name();
    run.sheetPath = QFileInfo(run.sheet->Path()).absoluteFilePath();
    QString refusal;
    if (run.sheet->IsRecycler())
        refusal = QStringLiteral("账套“") + name +
                  QStringLiteral("”在回收站中，请先撤消删除，再恢复到原账套。");
    else if (!run.sheet->ClientSheetVersion().isEmpty())
        refusal = QStringLiteral("账套“") + name +
                  QStringLiteral("”是链接账套，不保存业务数据，不能恢复到原账套。");
    else if (run.backup == run.sheetPath)
        refusal = QStringLiteral("备份文件就是账套“") + name + QStringLiteral("”的文件本身。");
    if (!refusal.isEmpty()) {
        MsgBox(refusal, MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
        return Status::Refused;
    }
    if (run.sheet->IsServerSheet()) return Status::Done;  // no folder: a database
    if (!QFileInfo(QFileInfo(run.sheetPath).absolutePath()).isDir()) {
        MsgBox(QStringLiteral("账套“") + name + QStringLiteral("”的文件夹“") +
                   QFileInfo(run.sheetPath).absolutePath() + QStringLiteral("”不存在。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
        return Status::NotFound;
    }
    return Status::Done;
}

// The sheet's exclusive lock, held until the run ends. A missing file has nobody using it.
Status lockSheet(Run& run, const QString&) {
    const QString name = run.sheet->Name();
    if (SheetFileOperation::hasDataBook()) {
        run.op = std::make_unique<SheetFileOperation>(QStringLiteral("restore-over"));
        if (!run.op->lockSheet(run.sheet->DataSheetGUID())) {
            MsgBox(QStringLiteral("账套“") + name +
                       QStringLiteral("”正在进行其他操作，请稍后再恢复。"),
                   MsgIcon::Exclamation, MsgButtons::Ok, kWarn);
            return Status::InUse;
        }
    }
    run.fileExists = QFileInfo(run.sheetPath).isFile();
    if (!run.fileExists || run.lock.acquire(run.sheetPath, true)) return Status::Done;
    if (InUseLock::isInUse(run.sheetPath)) {
        MsgBox(QStringLiteral("账套“") + name +
                   QStringLiteral("”正在使用中，请先关闭使用它的程序，再恢复。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kWarn);
        return Status::InUse;
    }
    MsgBox(QStringLiteral("无法打开账套“") + name + QStringLiteral("”的文件：") + run.sheetPath,
           MsgIcon::Critical, MsgButtons::Ok, kWarn);
    return Status::Failed;
}

// The backup and the folder for the safety copy.
Status checkBackup(Run& run, const QString&) {
    // Any kind of backup, read and checked by the one reader; the sheet gets its checked copy.
    int32_t readError = 0;
    run.reader = BackupReader::openForUser(run.backup, &readError);
    if (!run.reader)
        return readError == ErrNo::FileNotFound         ? Status::NotFound
               : readError == ErrNo::FileMissingOrNotDb ? Status::Damaged
                                                        : Status::Failed;
    if (run.reader->kind() == BackupReader::Kind::Dump) {
        MsgBox(QStringLiteral("备份文件“") + run.backup +
                   QStringLiteral("”是服务器账套的备份（pg_dump），只能恢复到服务器上的账套。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
        return Status::Refused;
    }
    if (!DBTool::CheckRestoreFile(run.reader->sheetFile())) return Status::Damaged;
    const QString own = run.reader->ownGuid();
    if (own.compare(run.sheet->DataSheetGUID(), Qt::CaseInsensitive) != 0) {
        MsgBox(QStringLiteral("备份文件“") + run.backup + QStringLiteral("”不是账套“") +
                   run.sheet->Name() +
                   QStringLiteral("”的备份，不能恢复到这个账套。\r\n\r\n如需使用其中的数据，请用"
                                  "“恢复为新账套”。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
        return Status::Refused;
    }
    if (run.fileExists && !QFileInfo(run.safetyFolder).isDir()) {
        MsgBox(QStringLiteral("备份文件夹“") + run.safetyFolder +
                   QStringLiteral("”不存在，无法写入恢复前的安全副本。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
        return Status::NotFound;
    }
    return Status::Done;
}

bool confirm(const Run& run) {
    QString text = QStringLiteral("用备份文件“") + QFileInfo(run.backup).fileName() +
                   QStringLiteral("”替换账套“") + run.sheet->Name() +
                   QStringLiteral("”的全部数据吗？\r\n\r\n");
    text += run.fileExists ? QStringLiteral("替换之前，当前的数据会先备份到“") + run.safetyFolder +
                                 QStringLiteral("”并经过校验。")
                           : QStringLiteral("账套的文件已不存在，将用备份重新建立。");
    return MsgBox(text, MsgIcon::Question, MsgButtons::YesNo, kInfo) == MsgAnswer::Yes;
}

// The current data, copied into the backup folder, verified and flushed.
void writeSafetyCopy(Run& run) {
    QString builderName;
    {
        dataBookCtler ctl;
        auto c = ctl.OpenDataSheet(run.sheetPath);
        if (!c)
            throw AppError(ErrNo::FileNotFound, kCls,
                           QStringLiteral("无法打开账套文件：") + run.sheetPath);
        builderName = DBTool::GentBackupFileName(*c);
    }
    // Written, checked and synced like every backup, under the lock this run holds already.
    const QDateTime when = Clock::now();
    DBTool tool;
    run.safetyCopy = tool.BakupHeldSheet(
        run.sheetPath,
        [&](int n) {
            return QDir(run.safetyFolder).filePath(StampedBackupFileName(builderName, when, n));
        },
        run.op.get());
    const QString reason =
        BackupHistory::VerifyAndRecord(run.safetyCopy, run.sheet->DataSheetGUID());
    if (!reason.isEmpty())
        throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                       QStringLiteral("安全副本未通过校验：") + reason);
}

// The backup's data beside the sheet's file, carrying the sheet's registration, flushed and
// checked.
void prepareNewData(Run& run) {
    const QString tmpPath = FileOps::siblingTempPath(run.sheetPath);
    if (run.op) run.op->recordPlace(QStringLiteral("temp"), tmpPath);
    run.tmp = std::make_unique<FileOps::TempFile>(run.sheetPath, tmpPath);
    run.tmp->fill(run.reader->sheetFile());
    const QString tmp = run.tmp->path();
    {
        dataBookCtler ctl;
        auto c = ctl.OpenDataSheet(tmp);
        if (!c)
            throw AppError(ErrNo::FileNotFound, kCls, QStringLiteral("无法打开恢复的数据：") + tmp);
        const DataSheet& s = *run.sheet;
        c->execute(QStringLiteral("UPDATE System_DataSheet SET Name=?, Code=?, Path=?, Remark=?, "
                                  "IsPublic=? WHERE [GUID]=?"),
                   {s.Name(), s.Code(), s.Path(), s.Remark(), s.IsPublic(), s.DataSheetGUID()});
    }
    run.tmp->sync();
    const QString reason = BackupHistory::VerifyBackup(tmp, run.sheet->DataSheetGUID());
    if (!reason.isEmpty())
        throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                       QStringLiteral("恢复的数据未通过检查：") + reason);
    if (run.fileExists) QFile::setPermissions(tmp, QFile::permissions(run.sheetPath));
}

// A rollback journal left beside the sheet's file would be played back onto the new data by the
// next opener. Opening the old file for the safety copy has already rolled back a hot one.
void checkNoJournal(const Run& run) {
    const QFileInfo journal(run.sheetPath + QStringLiteral("-journal"));
    if (journal.isFile() && journal.size() > 0)
        throw AppError(ErrNo::PermissionDenied, kCls,
                       QStringLiteral("账套文件旁留有未完成的事务日志“") + journal.filePath() +
                           QStringLiteral("”，请先修复账套或移走这个文件。"));
}

// Renames the checked data into place (never over a file that appeared meanwhile when there was
// none) and flushes the folder.
void putInPlace(Run& run) {
    if (!run.tmp->placeAt(run.sheetPath, run.fileExists))
        throw AppError(ErrNo::FileAlreadyExists, kCls,
                       QStringLiteral("无法建立账套文件（已有同名文件）：") + run.sheetPath);
    run.replaced = true;
    run.tmp.reset();
}

Status statusOf(const AppError& e) {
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
        if (run.sheet->IsServerSheet())
            return RestoreOverServerSheet(run.backup, *run.sheet, run.safetyFolder);
        for (auto step : {lockSheet, checkBackup}) {
            result.status = step(run, sheetGuid.trimmed());
            if (result.status != Status::Done) return result;
        }
        if (!confirm(run)) {
            result.status = Status::Declined;
            return result;
        }
        BusyCursor busy;
        removeLeftovers(run.sheetPath);
        if (run.fileExists) writeSafetyCopy(run);
        prepareNewData(run);
        checkNoJournal(run);
        putInPlace(run);
    } catch (const AppError& e) {
        run.tmp.reset();  // removed with its journal
        run.lock.release();
        const QString name = run.sheet ? run.sheet->Name() : sheetGuid;
        const QString head = run.replaced
                                 ? QStringLiteral("账套“") + name +
                                       QStringLiteral("”的数据已经替换，但无法确认已写入磁盘。")
                                 : QStringLiteral("恢复账套“") + name +
                                       QStringLiteral("”失败，账套的数据没有改动。");
        MsgBox(head + QStringLiteral("\r\n\r\n原因：") + e.description(), MsgIcon::Critical,
               MsgButtons::Ok, kWarn);
        result.status = statusOf(e);
        result.errorNumber = e.number();
        result.safetyCopy = run.safetyCopy;
        return result;
    }
    run.lock.release();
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
