// repair, backup (with retention), restore and verify.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "admin/AdminCommands.h"
#include "admin/AdminExit.h"
#include "admin/BackupRetention.h"
#include "app/modGlobal.h"
#include "creation/DataSheetCreator.h"
#include "dbtools/DBTool.h"
#include "platform/db/Maintenance.h"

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
    if (result == DataSheetStatus::FileMissing) return ExitNotFound;
    return classifyFailure(path);
}

// ---------------------------------------------------------------- backup

int AdminCommands::backup(const Invocation& inv) {
    const bool all = inv.has(QStringLiteral("all"));
    if (all == (inv.positional.size() == 1) || inv.positional.size() > 1) {
        m_host.note(QStringLiteral("backup 需要一个 GUID，或 --all。"));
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
    QString folder = inv.given(QStringLiteral("to")) ? inv.value(QStringLiteral("to"))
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

    std::vector<DataBook::SheetPtr> sheets;
    if (all) {
        gDataBook->SearchDataSheets(false, true);  // hidden sheets hold data too
        for (const auto& s : *gDataBook) sheets.push_back(s);
    } else {
        const auto s = findSheet(inv.positional.first());
        if (!s) return ExitNotFound;
        if (s->IsRecycler()) {
            m_host.note(QStringLiteral("账套“") + s->Name() +
                        QStringLiteral("”在回收站中，不做备份。"));
            return ExitRefused;
        }
        sheets.push_back(s);
    }
    int status = ExitOk;
    for (const auto& s : sheets) {
        const int one = backupOne(*s, folder, keep);
        if (status == ExitOk) status = one;
    }
    return status;
}

int AdminCommands::backupOne(const DataSheet& sheet, const QString& folder, int keep) {
    m_host.mark();
    if (!sheet.isFileExists()) {
        MsgBox(QStringLiteral("所选账套的物理文件已经无效或不存在"), MsgIcon::Exclamation,
               MsgButtons::Ok, QStringLiteral("系统提示"));
        return ExitNotFound;
    }
    QString builderName, written;
    try {
        {
            dataBookCtler ctl;
            auto c = ctl.OpenDataSheet(sheet.Path());
            if (!c) return classifyFailure(sheet.Path());
            builderName = DBTool::GentBackupFileName(*c);
        }
        // Each backup gets a file of its own, also when several are made in the same second.
        const QDateTime when = QDateTime::currentDateTime();
        DBTool tool;
        written = tool.BakupToNewFile(sheet.Path(), [&](int n) {
            return QDir(folder).filePath(StampedBackupFileName(builderName, when, n));
        });
    } catch (const AppError& e) {
        // The manager's wording for a failed backup.
        MsgBox(QStringLiteral("备份账套“") + sheet.Name() +
                   QStringLiteral("”失败。\r\n\r\n原因：") + e.description(),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
        if (e.number() == ErrNo::PermissionDenied || e.number() == ErrNo::ExclusivelyLocked)
            return ExitInUse;
        return e.number() == ErrNo::FileMissingOrNotDb ? ExitDamaged : ExitFailed;
    }
    print(written);
    if (keep < 1) return ExitOk;
    QStringList failed;
    for (const QString& old : PruneStampedBackups(folder, builderName, keep, &failed))
        m_host.note(QStringLiteral("已删除旧备份：") + old);
    for (const QString& f : failed) m_host.note(QStringLiteral("无法删除旧备份：") + f);
    return failed.isEmpty() ? ExitOk : ExitFailed;
}

// ---------------------------------------------------------------- restore

int AdminCommands::restore(const Invocation& inv) {
    if (inv.positional.size() != 1) {
        m_host.note(QStringLiteral("restore 需要一个备份文件或账套文件。"));
        return ExitUsage;
    }
    const QString path = QFileInfo(inv.positional.first()).absoluteFilePath();
    m_host.mark();
    if (!QFileInfo(path).isFile()) {
        DBTool::CheckRestoreFile(path);  // says that it is missing
        return ExitNotFound;
    }
    // A damaged copy is told as such before anything is registered.
    if (!DBTool::CheckRestoreFile(path)) return ExitDamaged;
    DataBook::SheetPtr existing;
    if (!gDataBook->ValidateRestoreDataSheet(path, existing))
        return existing ? ExitRefused : classifyFailure(path);
    int32_t status = 0;
    const auto source = DataSheet::GetData(path, status);
    if (!source) return exitForSheetStatus(status);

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
                                                            : gDataBook->Ctler().DBFilesFolder());
    QString restoredGuid = source->DataSheetGUID();
    const int32_t result = creator.SaveDataSheet(restoredGuid);
    if (result != 0) return exitForCreateResult(result, m_host);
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
        return verifyOne(path, label);
    }
    gDataBook->SearchDataSheets(true, true);
    std::vector<std::pair<QString, QString>> targets;
    for (const auto& s : *gDataBook) targets.emplace_back(s->TruePath(), s->Name());
    int status = ExitOk;
    for (const auto& [path, label] : targets) {
        const int one = verifyOne(path, label);
        if (status == ExitOk) status = one;
    }
    return status;
}

int AdminCommands::verifyOne(const QString& path, const QString& label) {
    if (!QFileInfo(path).isFile()) {
        print(QStringLiteral("丢失\t") + path + QStringLiteral("\t") + label);
        return ExitNotFound;
    }
    m_host.mark();
    QString reason = db::integrityCheck(path);
    bool ok = reason == QLatin1String("ok");
    if (ok) {
        dataBookCtler ctl;
        ok = ctl.IsEftDataSheetFile(path);
        if (!ok) reason = QStringLiteral("非法的岱衡账套文件格式");
    }
    reason.replace(QLatin1Char('\n'), QStringLiteral("; "));
    if (ok)
        print(QStringLiteral("正常\t") + path + QStringLiteral("\t") + label);
    else
        print(QStringLiteral("损坏\t") + path + QStringLiteral("\t") + label +
              QStringLiteral("\t") + reason);
    return ok ? ExitOk : ExitDamaged;
}

}  // namespace ds::admin
