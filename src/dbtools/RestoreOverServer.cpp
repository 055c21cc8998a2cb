// Restoring a backup over a data sheet kept on a database server (see RestoreOver.h).
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "app/ServerInstallation.h"
#include "app/modGlobal.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/ServerSheetTools.h"
#include "databook/store/SheetStore.h"
#include "dbtools/BackupHistory.h"
#include "dbtools/BackupReader.h"
#include "dbtools/BackupRetention.h"
#include "dbtools/DBTool.h"
#include "dbtools/RestoreOver.h"
#include "dbtools/ServerSheetCopy.h"
#include "platform/Clock.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("RestoreOver");
const QString kInfo = QStringLiteral("系统提示");
const QString kWarn = QStringLiteral("系统警告");
using Status = RestoreOverStatus;

QString databaseOf(const QString& address) { return db::ServerAddress::parse(address)->database; }

// The backup's data in the temporary database, carrying the sheet's registration. Refused (by
// raising 3011) when the backup is another sheet's.
void fillTemp(const db::PgServer& server, const QString& backup, const QString& temp,
              const DataSheet& s) {
    if (ServerSheetCopy::isDumpArchive(backup)) {
        server.create(temp);
        server.restoreDump(backup, temp);
    } else {
        ServerSheetCopy::upload(backup, server, temp);
    }
    auto c = server.open(temp);
    const int n =
        c->execute(QStringLiteral("UPDATE System_DataSheet SET Name=?, Code=?, Path=?, Remark=?, "
                                  "IsPublic=? WHERE [GUID]=?"),
                   {s.Name(), s.Code(), s.Path(), s.Remark(), s.IsPublic(), s.DataSheetGUID()});
    if (n != 1)
        throw AppError(ErrNo::ObjectNotFound, kCls,
                       QStringLiteral("备份文件不是账套“") + s.Name() +
                           QStringLiteral("”的备份，不能恢复到这个账套。"));
}

}  // namespace

RestoreOverResult RestoreOverServerSheet(const QString& backupFile, const DataSheet& sheet,
                                         const QString& safetyFolder) {
    RestoreOverResult result;
    const QString address = sheet.Path();
    const QString name = sheet.Name();
    bool replaced = false;
    try {
        const SheetStore& store = SheetStore::of(address);
        const db::PgServer server = ServerOfAddress(address);
        SheetFileOperation op(QStringLiteral("restore-over"));
        if (!op.lockSheet(sheet.DataSheetGUID()) || store.inUse(address)) {
            MsgBox(QStringLiteral("账套“") + name +
                       QStringLiteral("”正在使用中，请先关闭使用它的程序，再恢复。"),
                   MsgIcon::Exclamation, MsgButtons::Ok, kWarn);
            result.status = Status::InUse;
            return result;
        }
        const bool exists = store.exists(address);
        // Any kind of backup, read and checked by the one reader; its checked copy is restored.
        int32_t readError = 0;
        const auto reader = BackupReader::openForUser(backupFile, &readError);
        const bool dump = reader && reader->kind() == BackupReader::Kind::Dump;
        if (!reader || (!dump && !DBTool::CheckRestoreFile(reader->sheetFile()))) {
            result.status = readError == ErrNo::FileNotFound ? Status::NotFound : Status::Damaged;
            result.errorNumber = readError;
            return result;
        }
        if (!dump && reader->ownGuid().compare(sheet.DataSheetGUID(), Qt::CaseInsensitive) != 0) {
            MsgBox(QStringLiteral("备份文件“") + backupFile + QStringLiteral("”不是账套“") + name +
                       QStringLiteral("”的备份，不能恢复到这个账套。\r\n\r\n如需使用其中的数据，"
                                      "请用“恢复为新账套”。"),
                   MsgIcon::Exclamation, MsgButtons::Ok, kInfo);
            result.status = Status::Refused;
            return result;
        }
        if (MsgBox(QStringLiteral("用备份文件“") + QFileInfo(backupFile).fileName() +
                       QStringLiteral("”替换账套“") + name +
                       QStringLiteral("”的全部数据吗？\r\n\r\n替换之前，当前的数据会先备份到“") +
                       safetyFolder + QStringLiteral("”。"),
                   MsgIcon::Question, MsgButtons::YesNo, kInfo) != MsgAnswer::Yes) {
            result.status = Status::Declined;
            return result;
        }
        BusyCursor busy;
        if (exists) {
            QString builderName;
            {
                auto c = dataBookCtler().OpenDataSheet(address);
                builderName = DBTool::GentBackupFileName(*c);
            }
            const QDateTime when = Clock::now();
            DBTool tool;
            result.safetyCopy = tool.BakupHeldSheet(
                address,
                [&](int n) {
                    return QDir(safetyFolder).filePath(StampedBackupFileName(builderName, when, n));
                },
                &op);
        }
        // Recorded before anything is made: the new data's temporary database, and the name the
        // current database is renamed aside to (known by its oid).
        PendingFileOp& rec = op.record();
        rec.tempFile = server.address(ServerTempName());
        rec.newFile = server.address(ServerTempName());
        rec.oldFile = address;
        rec.fileId = exists ? store.identity(address) : QString();
        op.prepare();
        fillTemp(server, reader->sheetFile(), databaseOf(rec.tempFile), sheet);
        const QString check = CheckServerSheet(rec.tempFile);
        if (check != QLatin1String("ok"))
            throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                           QStringLiteral("恢复的数据未通过检查：") + check);
        if (exists && !store.renameNoReplace(address, rec.newFile))
            throw AppError(ErrNo::ExclusivelyLocked, kCls,
                           QStringLiteral("无法替换数据库：") + address);
        if (!store.renameNoReplace(rec.tempFile, address))
            throw AppError(ErrNo::FileAlreadyExists, kCls,
                           QStringLiteral("无法建立数据库（已有同名数据库）：") + address);
        replaced = true;
        op.commit([](db::Connection&) {}, exists ? rec.newFile : QString());
        try {
            op.finish();
        } catch (const AppError&) {
            // The old database goes at the next recovery.
        }
        QString text = QStringLiteral("账套“") + name + QStringLiteral("”已恢复为备份文件“") +
                       QFileInfo(backupFile).fileName() + QStringLiteral("”中的数据。");
        if (!result.safetyCopy.isEmpty())
            text += QStringLiteral("\r\n\r\n恢复前的数据已保存到：\r\n") + result.safetyCopy;
        MsgBox(text, MsgIcon::Information, MsgButtons::Ok, kInfo);
        result.status = Status::Done;
        return result;
    } catch (const AppError& e) {
        const QString head = replaced ? QStringLiteral("账套“") + name +
                                            QStringLiteral("”的数据已经替换，但未能完成收尾。")
                                      : QStringLiteral("恢复账套“") + name +
                                            QStringLiteral("”失败，账套的数据没有改动。");
        MsgBox(head + QStringLiteral("\r\n\r\n原因：") + e.description(), MsgIcon::Critical,
               MsgButtons::Ok, kWarn);
        result.status = e.number() == ErrNo::ObjectNotFound       ? Status::Refused
                        : e.number() == ErrNo::ExclusivelyLocked  ? Status::InUse
                        : e.number() == ErrNo::FileMissingOrNotDb ? Status::Damaged
                                                                  : Status::Failed;
        result.errorNumber = e.number();
        return result;
    }
}

}  // namespace ds
