// The list window's commands on the selected data sheet: delete and undo, repair, the folders,
// restore from a file, the backup checks, and the file dialogs they use.
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "app/AppState.h"
#include "app/modGlobal.h"
#include "databook/DataBook.h"
#include "dbtools/BackupReader.h"
#include "dbtools/DBTool.h"
#include "dbtools/DumpBackup.h"
#include "dbtools/SheetArchive.h"
#include "platform/ProgramFolder.h"
#include "ui/dialogs/ServerSheetChoice.h"
#include "ui/dialogs/frmBackupChooser.h"
#include "ui/list/frmDataSheetsList.h"
#include "ui/wizard/DataSheetWizard.h"

namespace ds::ui {

void frmDataSheetsList::MnuClick_Del() {
    try {
        const auto sheet = SelectedSheet();
        if (!sheet) return;
        ActiveSheet = sheet;
        ActiveSheet->setRequiredPathHandler(
            [this](int32_t kind, QString& path) { ActiveSheet_RequiredPath(kind, path); });
        const QString name = ActiveSheet->Name();
        const bool wasRecycler = ActiveSheet->IsRecycler();
        if (!ActiveSheet->DelDataSheet(this)) return;

        LoadDataSheets(QString(), false);
        ArrangeView(false);
        if (ActiveSheet->IsLinkSheet() && !wasRecycler) {
            // Only the local link went; nothing to undo, and nothing of the server's was touched.
            MsgBox(LinkStatus::LinkDeletedText(name), MsgIcon::Information, MsgButtons::Ok,
                   QStringLiteral("系统提示"));
            return;
        }
        QString text = QStringLiteral("删除选定账套“") + name + QStringLiteral("”顺利完成。");
        if (!wasRecycler) {
            if (ActiveSheet->IsRecycler())
                text += QStringLiteral(
                    "\r\n\r\n可以通过点击左下角“账套操作”按钮中的“其他操作”>“显示回收站账套”，"
                    "然后右键选中账套列表中的回收站账套，再选择“撤消删除”，即可恢复删除的账套。");
            else
                text +=
                    QStringLiteral("\r\n\r\n由于删除时未选择放入“回收站”，删除数据已无法恢复！");
        }
        MsgBox(text, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("系统提示"));
    }
    DS_RETHROW("frmDataSheetsList", "MnuClick_Del")
}

void frmDataSheetsList::MnuClick_UndoDel() {
    try {
        const QString key = selectedKey();
        const auto sheet = SelectedSheet();
        if (!sheet) return;
        ActiveSheet = sheet;
        ActiveSheet->setRequiredPathHandler(
            [this](int32_t kind, QString& path) { ActiveSheet_RequiredPath(kind, path); });
        const QString ext =
            QLatin1Char('.') + QFileInfo(ActiveSheet->TruePath()).suffix().toLower();
        // A recycled entry is put back in place, whatever its file is called (recycled files
        // keep the data-sheet extension); the restore wizard is for files that are not recycled.
        if (ActiveSheet->IsRecycler()) {
            if (ActiveSheet->UndoDel(this)) {
                LoadDataSheets(key, false);
                ArrangeView(false);
            }
        } else if (ext == dataBookCtler::BackupDataSheetFileExt() ||
                   ext == dataBookCtler::DataSheetFileExtend()) {
            MnuClick_Restore(ActiveSheet->TruePath());
        } else {
            MsgBox(QStringLiteral("无效文件格式"), MsgIcon::Critical, MsgButtons::Ok,
                   QStringLiteral("系统警告"));
        }
    }
    DS_RETHROW("frmDataSheetsList", "MnuClick_UndoDel")
}

void frmDataSheetsList::ActiveSheet_RequiredPath(int32_t kind, QString& path) {
    if (!ActiveSheet) return;
    if (kind == 1 || kind == 2) path = OpenFileDialog(kind, true);
}

void frmDataSheetsList::MnuClick_Repair() {
    try {
        const QString key = selectedKey();
        const auto sheet = SelectedSheet();
        if (!sheet) return;
        const QString path = sheet->TruePath();
        const qint64 before = QFileInfo(path).size();
        int32_t result = 0;
        {
            BusyCursor busy;
            result = gDataBook->FixedDataSheet(path);
        }
        if (result != DataSheetStatus::Success) {
            SetDataSheetIcon(result);
            return;
        }
        m_damaged.remove(key.toUpper());
        LoadDataSheets(key, false);
        // A repair that changed nothing visible still says that it worked, and what it did.
        const qint64 after = QFileInfo(path).size();
        MsgBox(QStringLiteral("账套“") + sheet->Name() + QStringLiteral("”修复完成。\r\n\r\n") +
                   QStringLiteral("修复前文件大小：") + RepairSizeText(before) +
                   QStringLiteral("\r\n修复后文件大小：") + RepairSizeText(after),
               MsgIcon::Information, MsgButtons::Ok, QStringLiteral("系统提示"));
    }
    DS_RETHROW("frmDataSheetsList", "MnuClick_Repair")
}

QString RepairSizeText(qint64 bytes) {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    return en.toString(static_cast<double>(bytes) / 1024.0 / 1024.0, 'f', 2) +
           QStringLiteral(" MB（") + en.toString(bytes) + QStringLiteral(" 字节）");
}

void frmDataSheetsList::MnuClick_OpenFolder() {
    try {
        const auto sheet = SelectedSheet();
        if (!sheet) return;
        SetDataSheetIcon(gDataBook->OpenFolder(sheet->TruePath()));
    }
    DS_RETHROW("frmDataSheetsList", "MnuClick_OpenFolder")
}

void frmDataSheetsList::MnuClick_OpenRecycler() {
    try {
        const auto sheet = SelectedSheet();
        if (sheet && sheet->IsRecycler())
            gDataBook->OpenRecyclerFolder(sheet->RecyclerFilePath());
        else
            gDataBook->OpenRecyclerFolder(QString());
    }
    DS_RETHROW("frmDataSheetsList", "MnuClick_OpenRecycler")
}

void frmDataSheetsList::MnuClick_Restore(const QString& givenPath) {
    try {
        QString path = givenPath;
        if (path.isEmpty()) {
            // The backups the program knows of, for the sheets in the list; any other file
            // through the file dialog.
            std::vector<std::pair<QString, QString>> sheets;
            for (int i = 1; gDataBook && i <= gDataBook->Count(); ++i)
                if (const auto s = gDataBook->item(i))
                    sheets.emplace_back(s->DataSheetGUID(), s->Name());
            path = ChooseBackupToRestore(this, sheets, [this](const QString& start) {
                return OpenFileDialog(1, false, start);
            });
        }
        if (path.trimmed().isEmpty()) return;  // no file chosen
        // Every kind of backup through the one reader; the wizard makes the sheet from its
        // checked copy, kept until the next restore.
        auto reader = BackupReader::openForUser(path);
        if (!reader) return;
        if (reader->kind() == BackupReader::Kind::Dump) {
            RestoreDumpBackup(reader->sheetFile());  // decrypted when it was encrypted
            return;
        }
        const QString checked = BackupReader::KeepForRestore(std::move(reader));
        DataBook::SheetPtr existing;
        if (!gDataBook->ValidateRestoreDataSheet(checked, existing)) return;
        int32_t status = 0;
        std::shared_ptr<DataSheet> source = DataSheet::GetData(checked, status);
        // The wizard shows the backup chosen; it makes the sheet from the checked copy.
        if (source) MnuClick_CreateDataSheet(CfgKind::Restore, path, source);
    }
    DS_RETHROW("frmDataSheetsList", "MnuClick_Restore")
}

// A server sheet's backup (pg_dump): its record is read from a scratch copy on the server, then
// the restore wizard makes the new server sheet from the archive as from any backup.
void frmDataSheetsList::RestoreDumpBackup(const QString& path) {
    DumpBackupRead read;
    {
        BusyCursor busy;
        read = ReadDumpBackup(path);
    }
    if (read.problem != DumpBackupRead::None) {
        MsgBox(read.why, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("恢复账套"));
        return;
    }
    MnuClick_CreateDataSheet(CfgKind::Restore, path, std::move(read.sheet));
}

void frmDataSheetsList::MnuClick_Backup() {
    try {
        const auto sheet = SelectedSheet();
        if (!sheet) {
            MsgBox(QStringLiteral("请选择要备份的账套"), MsgIcon::Information, MsgButtons::Ok,
                   QStringLiteral("系统提示"));
            return;
        }
        if (sheet->SayWhenUnreachable()) return;
        if (!sheet->isFileExists()) {
            MsgBox(QStringLiteral("所选账套的物理文件已经无效或不存在"), MsgIcon::Exclamation,
                   MsgButtons::Ok, QStringLiteral("系统提示"));
            return;
        }
        // A consistent, verified copy under a name of its own (stamped with the moment), into a
        // folder the user picks starting at the default backup folder; the toolbox reports the
        // result.
        DBTool tool;
        tool.BackupDataSheet(sheet->TruePath(), sheet->Name());
    } catch (const AppError& e) {
        ReportError(e, QStringLiteral("frmDataSheetsList"), QStringLiteral("MnuClick_Backup"));
    }
}

QString frmDataSheetsList::OpenFileDialog(int kind, bool browseFolder, const QString& startFolder) {
    const QString backupExt = dataBookCtler::BackupDataSheetFileExt();
    const QString sheetExt = dataBookCtler::DataSheetFileExtend();
    try {
        if (kind == 1 || kind == 2) {
            QString filter = kind == 1
                                 ? QStringLiteral("岱衡备份账套(*{0};*{1};*.bak)|*{0};*{1};*.bak")
                                 : QStringLiteral("岱衡备份账套(*{0};*{1})|*{0};*{1}");
            filter.replace(QStringLiteral("{0}"), backupExt)
                .replace(QStringLiteral("{1}"), sheetExt);
            // The folders a user keeps these files in, not the program's working folder.
            const QString sheetsFolder = dataBookCtler().DBFilesFolder();
            if (browseFolder)
                return host().chooseFolder(QStringLiteral("选择账套存放文件夹"), sheetsFolder);
            QString start = startFolder;
            for (const QString& folder : {DBTool::BackupDefaultPath().trimmed(), sheetsFolder})
                if (start.isEmpty() || !QFileInfo(start).isDir()) start = folder;
            return host().chooseOpenFile(QStringLiteral("选择备份文件"), filter, start);
        }
        if (kind == 0) {
            // A data sheet on the configured database server, or a file on a share.
            const auto chosen = ChooseServerDataSheet();
            if (!chosen) return QString();
            if (!chosen->isEmpty()) return *chosen;
            const QString version = m_mainPro->MainProVersion().trimmed();
            const QString prefix =
                version.isEmpty() ? QString() : QStringLiteral("V") + version.left(1);
            const QString parent = QFileInfo(programFolder()).absolutePath();
            QString start = parent + QStringLiteral("/岱衡医械试剂") + prefix +
                            QStringLiteral("服务器端/DataBook/DataSheets");
            if (!QFileInfo(start).isDir()) start.clear();
            QString filter = QStringLiteral("岱衡服务器账套(*{1})|*{1}");
            filter.replace(QStringLiteral("{1}"), sheetExt);
            return host().chooseOpenFile(
                QStringLiteral(
                    "打开服务器共享账套 (请在已挂载的网络共享文件夹中查找服务器计算机的账套)"),
                filter, start);
        }
        return QString();
    } catch (AppError& e) {
        if (kind == 1 || kind == 2)
            e.setDescription(QStringLiteral("恢复账套出错。\r\n\r\n") + e.description());
        e.extendSource(QStringLiteral("frmDataSheetsList"), QStringLiteral("OpenFileDialog"));
        throw;
    }
}

}  // namespace ds::ui
