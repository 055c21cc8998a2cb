// repair, backup (with retention), restore and verify.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "admin/AdminCommands.h"
#include "admin/AdminExit.h"
#include "admin/BackupRetention.h"
#include "app/modGlobal.h"
#include "creation/DataSheetCreator.h"
#include "databook/DataSheet.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/SheetStore.h"
#include "dbtools/BackupHistory.h"
#include "dbtools/BackupReader.h"
#include "dbtools/DBTool.h"
#include "dbtools/SheetArchive.h"
#include "dbtools/SheetLayout.h"
#include "platform/Clock.h"
#include "platform/db/Connection.h"

namespace ds::admin {

bool AdminCommands::resolvePath(const QString& arg, QString& path, QString& label, int& status) {
    if (QFileInfo(arg).isFile()) {
        path = QFileInfo(arg).absoluteFilePath();
        label = path;
        return true;
    }
    const auto sheet = findSheet(arg);
    if (!sheet) {
        status = ExitNotFound;
        return false;
    }
    path = sheet->TruePath();
    label = sheet->Name();
    return true;
}

// ---------------------------------------------------------------- repair

int AdminCommands::repair(const Invocation& inv) {
    if (inv.positional.size() != 1) {
        m_host.note(QStringLiteral("repair 需要一个 GUID 或文件。"));
        return ExitUsage;
    }
    QString path, label;
    int status = ExitOk;
    if (!resolvePath(inv.positional.first(), path, label, status)) return status;
    m_host.mark();
    const int32_t result = gDataBook->FixedDataSheet(path);
    if (result == DataSheetStatus::Success) {
        m_host.note(QStringLiteral("修复完成：") + path);
        return ExitOk;
    }
    return classifyFailure(path, exitForSheetStatus(result));
}

// ---------------------------------------------------------------- backup

int AdminCommands::backupFolderOf(const Invocation& inv, QString& folder) {
    folder = inv.given(QStringLiteral("to")) ? inv.value(QStringLiteral("to"))
                                             : DBTool::BackupDefaultPath();
    if (folder.trimmed().isEmpty()) {
        m_host.note(
            QStringLiteral("未指定备份文件夹：请用 --to DIR，或设定默认备份文件夹（设置 "
                           "dbCfg/BackupDeftPath）。"));
        return ExitUsage;
    }
    folder = QFileInfo(folder.trimmed()).absoluteFilePath();
    if (!QFileInfo(folder).isDir()) {
        m_host.note(QStringLiteral("备份文件夹“") + folder + QStringLiteral("”不存在。"));
        return ExitNotFound;
    }
    return ExitOk;
}

int AdminCommands::backup(const Invocation& inv) {
    if (inv.has(QStringLiteral("scheduled"))) return scheduledBackup(inv);
    const int status = backupSheets(inv);
    if (!inv.has(QStringLiteral("drill"))) return status;
    const int drilled = drillSheets(inv, nullptr);
    return status != ExitOk ? status : drilled;
}

int AdminCommands::backupSheets(const Invocation& inv) {
    const bool all = inv.has(QStringLiteral("all"));
    if (all == !inv.positional.isEmpty()) {
        m_host.note(QStringLiteral("backup 需要一个或几个 GUID，或 --all。"));
        return ExitUsage;
    }
    int keep = 0;
    if (inv.given(QStringLiteral("keep"))) {
        bool ok = false;
        keep = inv.value(QStringLiteral("keep")).toInt(&ok);
        if (!ok || keep < 1) {
            m_host.note(QStringLiteral("--keep 需要一个不小于 1 的整数。"));
            return ExitUsage;
        }
    }
    QString folder;
    if (const int s = backupFolderOf(inv, folder); s != ExitOk) return s;

    std::vector<DataBook::SheetPtr> sheets;
    if (all) {
        gDataBook->SearchDataSheets(false, true);  // hidden sheets hold data too
        for (const auto& s : *gDataBook) sheets.push_back(s);
    }
    // A sheet named but gone or recycled does not keep the others from their backup.
    int status = ExitOk;
    for (const QString& guid : inv.positional) {
        const auto s = findSheet(guid);
        if (s && !s->IsRecycler()) {
            sheets.push_back(s);
            continue;
        }
        if (s)
            m_host.note(QStringLiteral("账套“") + s->Name() +
                        QStringLiteral("”在回收站中，不做备份。"));
        m_backupFailures << (s ? s->Name() + QStringLiteral("（在回收站中）")
                               : guid + QStringLiteral("（未找到）"));
        if (status == ExitOk) status = s ? ExitRefused : ExitNotFound;
    }
    const bool verify = inv.has(QStringLiteral("verify"));
    for (const auto& s : sheets) {
        const int one = inv.has(QStringLiteral("export")) ? exportOne(*s, folder)
                                                          : backupOne(*s, folder, keep, verify);
        if (one == ExitOk)
            ++m_backupsWritten;
        else
            m_backupFailures << s->Name();
        if (status == ExitOk) status = one;
    }
    return status;
}

int AdminCommands::backupOne(const DataSheet& listed, const QString& folder, int keep,
                             bool verify) {
    m_host.mark();
    // The list was read at the start: another process may have moved, renamed or recycled the
    // sheet since. Under its shared lock (nothing moves it while the backup runs) it is looked up
    // again by its GUID; one that another operation holds right now is in use.
    std::unique_ptr<SheetFileOperation> hold;
    std::unique_ptr<DataSheet> current;
    if (SheetFileOperation::hasDataBook() && !listed.DataSheetGUID().trimmed().isEmpty()) {
        hold = std::make_unique<SheetFileOperation>(QStringLiteral("backup"));
        const auto row = hold->lockSheet(listed.DataSheetGUID(), false) ? hold->registration()
                                                                        : std::optional<db::Row>();
        if (row) current = DataSheet::CopyDataSheetFromRecord(*row);
        if (!current || current->IsRecycler()) {
            m_host.note(QStringLiteral("账套“") + listed.Name() +
                        QStringLiteral("”正在进行其他操作（移动、改名或删除），这次没有备份。"));
            return ExitInUse;
        }
    }
    const DataSheet& sheet = current ? *current : listed;
    if (sheet.SayWhenUnreachable()) return ExitUnreachable;
    if (!sheet.isFileExists()) {
        MsgBox(QStringLiteral("所选账套的物理文件已经无效或不存在"), MsgIcon::Exclamation,
               MsgButtons::Ok, QStringLiteral("系统提示"));
        return ExitNotFound;
    }
    QString builderName, written;
    SecondCopyResult second;
    try {
        {
            dataBookCtler ctl;
            auto c = ctl.OpenDataSheet(sheet.Path());
            if (!c) return classifyFailure(sheet.Path());
            builderName = DBTool::GentBackupFileName(*c);
        }
        // Each backup gets a file of its own, also when several are made in the same second.
        const QDateTime when = Clock::now();
        DBTool tool;
        written = tool.BakupToNewFile(sheet.Path(), [&](int n) {
            return QDir(folder).filePath(StampedBackupFileName(builderName, when, n));
        });
        second = tool.LastSecondCopy();
    } catch (const AppError& e) {
        // The manager's wording for a failed backup.
        MsgBox(QStringLiteral("备份账套“") + sheet.Name() +
                   QStringLiteral("”失败。\r\n\r\n原因：") + e.description(),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
        return exitForError(e.number());
    }
    print(written);
    // The backup stands whatever became of its second copy; a failed copy is said and counted
    // for the scheduled run's record.
    if (second.state != SecondCopyResult::State::None) m_host.note(second.Text());
    if (second.state == SecondCopyResult::State::Failed) m_secondCopyFailures << sheet.Name();
    for (const QString& old : second.pruned)
        m_host.note(QStringLiteral("已删除第二备份位置的旧备份：") + old);
    for (const QString& f : second.notPruned)
        m_host.note(QStringLiteral("无法删除第二备份位置的旧备份：") + f);
    if (verify) {
        const QString reason = BackupHistory::VerifyAndRecord(written, sheet.DataSheetGUID());
        if (!reason.isEmpty()) {
            m_host.note(QStringLiteral("备份未通过校验：") + written + QStringLiteral("：") +
                        reason);
            return ExitDamaged;  // kept for inspection, and never counted against --keep
        }
    }
    if (keep < 1) return ExitOk;
    QStringList failed;
    for (const QString& old : PruneStampedBackups(folder, builderName, keep, &failed))
        m_host.note(QStringLiteral("已删除旧备份：") + old);
    for (const QString& f : failed) m_host.note(QStringLiteral("无法删除旧备份：") + f);
    return failed.isEmpty() ? ExitOk : ExitFailed;
}

// ---------------------------------------------------------------- restore

int AdminCommands::restore(const Invocation& inv) {
    if (inv.given(QStringLiteral("over"))) return restoreOver(inv);
    if (inv.positional.size() != 1) {
        m_host.note(QStringLiteral("restore 需要一个备份文件或账套文件。"));
        return ExitUsage;
    }
    QString path = QFileInfo(inv.positional.first()).absoluteFilePath();
    m_host.mark();
    if (!QFileInfo(path).isFile()) {
        DBTool::CheckRestoreFile(path);  // says that it is missing
        return ExitNotFound;
    }
    // Every kind of backup is read, checked and copied by the one reader; the new sheet is made
    // from its checked copy. A damaged or foreign file is told as such before anything is
    // registered.
    int32_t readError = 0;
    const auto reader = BackupReader::openForUser(path, &readError);
    if (!reader) return exitForError(readError);
    if (reader->kind() == BackupReader::Kind::Dump)
        return restoreDumpBackup(inv, reader->sheetFile());  // decrypted when it was encrypted
    path = reader->sheetFile();
    if (!DBTool::CheckRestoreFile(path)) return ExitDamaged;
    DataBook::SheetPtr existing;
    if (!gDataBook->ValidateRestoreDataSheet(path, existing))
        return existing ? ExitRefused : classifyFailure(path);
    int32_t status = 0;
    const auto source = DataSheet::GetData(path, status);
    if (!source) return classifyFailure(path, exitForSheetStatus(status));

    // As the restore wizard: the record read from the file, with what the command line changes.
    auto sheet = std::make_shared<DataSheet>();
    sheet->setName(inv.given(QStringLiteral("name")) ? inv.value(QStringLiteral("name"))
                                                     : source->Name());
    sheet->setCode(inv.given(QStringLiteral("code")) ? inv.value(QStringLiteral("code"))
                                                     : source->Code());
    sheet->setRemark(inv.given(QStringLiteral("remark")) ? inv.value(QStringLiteral("remark"))
                                                         : source->Remark());
    sheet->setSheetType(source->SheetType());
    sheet->setIsPublic(source->IsPublic());
    auto biz = source->OwnerBizPtr();
    if (inv.given(QStringLiteral("company"))) biz->setBizName(inv.value(QStringLiteral("company")));
    sheet->setOwnerBiz(biz);

    DataSheetCreator creator;
    creator.setrestoreFileNumber(source->restoreFileNumber());
    creator.setDataSheet(sheet);
    creator.setBlankTmplFilePath(path);
    creator.setSavePath(inv.given(QStringLiteral("folder")) ? inv.value(QStringLiteral("folder"))
                                                            : SheetStore::newSheetPlace());
    QString restoredGuid = source->DataSheetGUID();
    const int32_t result = creator.SaveDataSheet(restoredGuid);
    if (result != 0) return classifyFailure(QString(), exitForCreateResult(result));
    print(sheet->DataSheetGUID());
    m_host.note(QStringLiteral("账套恢复成功：") + sheet->Path());
    return ExitOk;
}

// ---------------------------------------------------------------- verify

int AdminCommands::verify(const Invocation& inv) {
    const bool all = inv.has(QStringLiteral("all"));
    if (all == (inv.positional.size() == 1) || inv.positional.size() > 1) {
        m_host.note(QStringLiteral("verify 需要一个 GUID、一个文件，或 --all。"));
        return ExitUsage;
    }
    if (!all) {
        QString path, label;
        int status = ExitOk;
        if (!resolvePath(inv.positional.first(), path, label, status)) return status;
        return verifiesAsLink(path) ? verifyLink(path, label) : verifyOne(path, label);
    }
    gDataBook->SearchDataSheets(true, true);
    std::vector<std::pair<QString, QString>> targets;
    for (const auto& s : *gDataBook) targets.emplace_back(s->TruePath(), s->Name());
    int status = ExitOk;
    for (const auto& [path, label] : targets) {
        const int one = verifiesAsLink(path) ? verifyLink(path, label) : verifyOne(path, label);
        if (status == ExitOk) status = one;
    }
    return status;
}

int AdminCommands::verifyOne(const QString& path, const QString& label) {
    const auto line = [&](const QString& state, const QString& reason) {
        QString r = reason;
        r.replace(QLatin1Char('\n'), QStringLiteral("; "));
        print(state + QLatin1Char('\t') + path + QLatin1Char('\t') + label +
              (r.isEmpty() ? QString() : QLatin1Char('\t') + r));
    };
    m_host.mark();
    try {
        switch (SheetStore::of(path).access(path)) {
            case SheetStore::Access::Open:
                break;
            case SheetStore::Access::Missing:
                line(QStringLiteral("丢失"), QString());
                return ExitNotFound;
            case SheetStore::Access::Unreadable:
                FailureMsgBox(ErrNo::FileAccessDenied,
                              QStringLiteral("无法读取文件“") + path +
                                  QStringLiteral("”：当前用户没有读取这个文件的权限。"),
                              MsgIcon::Critical, QStringLiteral("无法读取"));
                line(QStringLiteral("无法读取"), QStringLiteral("没有读取权限"));
                return ExitUnreadable;
            case SheetStore::Access::Closed:
                // A database in the recycler (or set aside) is not opened to be checked.
                line(QStringLiteral("无法验证"),
                     QStringLiteral("数据库不接受连接（在回收站中或已分离）"));
                return ExitInUse;
        }
        // A file named by its path (not a sheet named by its GUID) is a backup of any kind, or
        // a file from elsewhere: judged through the backup reader, nothing in it runs.
        if (label == path) {
            std::unique_ptr<BackupReader> reader;
            try {
                reader = BackupReader::open(path);
            } catch (const BackupReader::Refusal& e) {
                QString reason = e.reason();
                reason.replace(QLatin1Char('\n'), QStringLiteral("; "));
                reason.replace(QLatin1Char('\r'), QString());
                const int status = exitForError(e.number());
                line(status == ExitDamaged ? QStringLiteral("损坏") : QStringLiteral("无法验证"),
                     reason);
                return status;
            }
            if (reader->kind() == BackupReader::Kind::Dump) {
                line(QStringLiteral("正常"), QString());
                return ExitOk;
            }
            return judgeSheet(reader->sheetFile(), label, line);
        }
        return judgeSheet(path, label, line);
    } catch (const AppError& e) {
        line(QStringLiteral("无法验证"), e.description());
        return exitForError(e.number());
    }
}

int AdminCommands::judgeSheet(const QString& location, const QString& label,
                              const std::function<void(const QString&, const QString&)>& line) {
    const SheetStore& store = SheetStore::of(location);
    const QString check = store.checkWhole(location);
    if (check != QLatin1String("ok")) {
        FailureMsgBox(ErrNo::FileMissingOrNotDb,
                      QStringLiteral("验证账套“") + label + QStringLiteral("”的完整性失败"),
                      MsgIcon::Critical, QStringLiteral("系统提示"));
        line(QStringLiteral("损坏"), check);
        return ExitDamaged;
    }
    dataBookCtler ctl;
    if (ctl.IsEftDataSheetFile(location)) {
        // Sound means the template's layout too: nothing in it that runs or does not belong.
        const QString blank = ctl.DBBlankTmplFilePath();
        const QString why = store.catalogueProblem(
            location, [&](db::Connection& c) { return SheetLayout::Mismatch(c, blank); });
        if (!why.isEmpty()) {
            line(QStringLiteral("损坏"), why);
            return ExitDamaged;
        }
        line(QStringLiteral("正常"), QString());
        return ExitOk;
    }
    // Not every failed check is damage: the workgroup may be missing or refuse the account.
    const int status = classifyFailure(location, ExitDamaged);
    switch (status) {
        case ExitSystemFileMissing:
            line(QStringLiteral("无法验证"), QStringLiteral("工作组信息文件丢失"));
            break;
        case ExitNoPermission:
            line(QStringLiteral("无法验证"),
                 QStringLiteral("没有权限（帐户名称、密码或工作组不对）"));
            break;
        case ExitUnreadable:
            line(QStringLiteral("无法读取"), QStringLiteral("没有读取权限"));
            break;
        case ExitInUse:
            line(QStringLiteral("无法验证"), QStringLiteral("文件正在使用中"));
            break;
        case ExitDamaged:
            line(QStringLiteral("损坏"), QStringLiteral("非法的岱衡账套文件格式"));
            break;
        default:
            line(QStringLiteral("无法验证"), QStringLiteral("验证时出错"));
            break;
    }
    return status;
}

}  // namespace ds::admin
