// The commands of the list window: the tool dispatch, opening, the wizard, deletion and its
// undoing, repair, the folders, restore and the backup checks.
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <optional>

#include "app/AppState.h"
#include "app/modGlobal.h"
#include "databook/DataBook.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/db/ServerAddress.h"
#include "records/OperationRecord.h"
#include "ui/dialogs/MarkupButton.h"
#include "ui/dialogs/frmBackupHistory.h"
#include "ui/dialogs/frmOperationLog.h"
#include "ui/dialogs/frmOptions.h"
#include "ui/host/Help.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/ScreenFit.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/DataSheetListModel.h"
#include "ui/list/frmDataSheetsList.h"
#include "ui/wizard/DataSheetWizard.h"

namespace ds::ui {
namespace {

const QString kWindow = QStringLiteral("frmDataSheetsList");

// The operation a tool performs, as the operation log names it; empty for tools that only show
// something (the wizard's tools are recorded when the wizard finishes).
QString operationOf(ListTool t) {
    switch (t) {
        case ListTool::Backup:
            return QStringLiteral("备份");
        case ListTool::Repair:
            return QStringLiteral("修复");
        case ListTool::ZipDt:
            return QStringLiteral("压缩归档");
        case ListTool::Del:
            return QStringLiteral("删除");
        case ListTool::UndoDel:
            return QStringLiteral("撤消删除");
        case ListTool::Clear:
            return QStringLiteral("清空数据");
        case ListTool::MigrateToServer:
        case ListTool::MigrateToFile:
            return QStringLiteral("迁移");
        case ListTool::Relink:
            return QStringLiteral("重新链接");
        default:
            return QString();
    }
}

DataSheetWizardFactory& factorySlot() {
    static DataSheetWizardFactory f;
    return f;
}

// Runs a top-level handler: an error that escapes is reported and the window stays usable.
template <typename F>
void TopLevel(const char* op, F&& body) {
    try {
        body();
    } catch (const AppError& e) {
        ReportError(e, kWindow, QString::fromLatin1(op));
    }
}

}  // namespace

void setDataSheetWizardFactory(DataSheetWizardFactory factory) {
    factorySlot() = std::move(factory);
}
const DataSheetWizardFactory& dataSheetWizardFactory() { return factorySlot(); }

// ---------------------------------------------------------------- dispatch

void frmDataSheetsList::ActiveBar21_ToolClick(ListTool tool) {
    TopLevel("ActiveBar21_ToolClick", [&] {
        // Every operation a tool runs is recorded in the operation log, with what the user was
        // told when it failed or was cancelled.
        std::optional<records::OperationRecord> record;
        if (const QString op = operationOf(tool); !op.isEmpty()) {
            const auto sheet = SelectedSheet();
            const records::SheetRef ref =
                sheet ? records::SheetRef::of(*sheet) : records::SheetRef{};
            try {
                record.emplace(records::OperationSource::Window, op, ref);
            } catch (const AppError& e) {
                if (!records::failsWithItsServer(e, ref)) throw;
            }
        }
        try {
            DispatchTool(tool);
        } catch (const AppError& e) {
            if (record) record->fail(e);
            throw;
        }
        if (record) record->finishFromHost();
    });
}

bool frmDataSheetsList::BringWizardToFront() {
    if (!fDataSheetCfg) return false;
    if (QWidget* w = fDataSheetCfg->Window()) {
        w->raise();
        w->activateWindow();
    }
    return true;
}

void frmDataSheetsList::DispatchTool(ListTool t) {
    const bool wizardTool = t == ListTool::Blank || t == ListTool::Demo || t == ListTool::Restore ||
                            t == ListTool::Detail;
    if (wizardTool && BringWizardToFront()) return;

    switch (t) {
        case ListTool::Blank:
            MnuClick_CreateDataSheet(CfgKind::Blank, QString(), nullptr);
            break;
        case ListTool::Demo:
            MnuClick_CreateDataSheet(CfgKind::Sample, QString(), nullptr);
            break;
        case ListTool::Restore:
            MnuClick_Restore(QString());
            ArrangeView(true);
            break;
        case ListTool::Detail:
            MnuClick_Edit(CfgKind::Edit);
            break;
        case ListTool::Del:
            MnuClick_Del();
            break;
        case ListTool::UndoDel:
            MnuClick_UndoDel();
            break;
        case ListTool::Repair:
            MnuClick_Repair();
            break;
        case ListTool::ZipDt:
            MnuClick_Zip();
            break;
        case ListTool::Clear:
            MnuClick_Clear();
            break;
        case ListTool::OpenFolder:
            MnuClick_OpenFolder();
            break;
        case ListTool::OpenRecycler:
            MnuClick_OpenRecycler();
            break;
        case ListTool::IncludeRecycel: {
            QAction* a = tool(t);
            a->setChecked(!a->isChecked());
            LoadDataSheets(QString(), m_showHidden);
            ArrangeView(true);
            break;
        }
        case ListTool::Backup:
            MnuClick_Backup();
            break;
        case ListTool::MigrateToServer:
            MnuClick_Migrate(true);
            break;
        case ListTool::MigrateToFile:
            MnuClick_Migrate(false);
            break;
        case ListTool::Relink:
            MnuClick_Relink();
            break;
        case ListTool::Others:
            popOthers->popup(QCursor::pos());
            break;
        case ListTool::Refresh:
            RefreshList();
            break;
        case ListTool::Options:
            ShowOptions(this, m_showHidden);
            break;
        case ListTool::OperationLog:
            ShowOperationLog(this);
            break;
        case ListTool::BackupHistory:
            ShowBackupHistory(
                this, SelectedSheet(),
                [this](const QString& p) {
                    MnuClick_Restore(p);
                    ArrangeView(true);
                },
                [this] { LoadDataSheets(selectedKey(), m_showHidden); });
            break;
    }
}

// ---------------------------------------------------------------- buttons

void frmDataSheetsList::btnOk_Click() {
    TopLevel("btnOk_Click", [&] {
        const QString key = selectedKey();
        if (key.isEmpty()) return;
        Settings::set(QStringLiteral("DataSheetOptions"), QStringLiteral("SelDataSheet"), key);
        const auto sheet = gDataBook->item(key);
        if (!sheet) return;
        const records::SheetRef ref = records::SheetRef::of(*sheet);
        std::optional<records::OperationRecord> record;
        try {
            record.emplace(records::OperationSource::Window, QStringLiteral("打开"), ref);
        } catch (const AppError& e) {
            if (!records::failsWithItsServer(e, ref)) throw;
        }
        const int32_t result = sheet->OpenDataSheet(this);
        if (record && result == DataSheetStatus::Success)
            record->finish(true);
        else if (record)
            record->finish(false, record->failureText().isEmpty() ? QStringLiteral("无法打开账套。")
                                                                  : record->failureText());
        if (result == DataSheetStatus::Success)
            close();
        else
            SetDataSheetIcon(result);
    });
}

void frmDataSheetsList::lstDataSheets_DblClick() { btnOk_Click(); }

void frmDataSheetsList::btnCancel_Click() { close(); }

void frmDataSheetsList::btnHelp_Click() {
    // A client user needs the link help whatever the list holds.
    ShowHelpTopic(this, IsClientInstallation() ? HelpTopicClientLink : HelpTopicList);
}

void frmDataSheetsList::btnSheetCreate_Click() {
    RefreshUndoDelTool();
    ShowBandCaptions(bndDtOp);
    bndDtOp->popup(btnSheetCreate->mapToGlobal(QPoint(0, btnSheetCreate->height())));
}

void frmDataSheetsList::btnNewCreate_Click() {
    TopLevel("btnNewCreate_Click", [&] {
        if (BringWizardToFront()) return;
        MnuClick_CreateDataSheet(CfgKind::Blank, QString(), nullptr);
    });
}

void frmDataSheetsList::btnSampleCreate_Click() {
    TopLevel("btnSampleCreate_Click", [&] {
        if (BringWizardToFront()) return;
        MnuClick_CreateDataSheet(CfgKind::Sample, QString(), nullptr);
    });
}

// ---------------------------------------------------------------- the wizard

void frmDataSheetsList::SetCreateButtonsEnabled(bool enabled) {
    btnSheetCreate->setEnabled(enabled);
    btnNewCreate->setEnabled(enabled);
    btnSampleCreate->setEnabled(enabled);
}

void frmDataSheetsList::ReleaseWizard() {
    fDataSheetCfg = nullptr;
    if (m_wizardWindow) {
        m_wizardWindow->hide();
        m_wizardWindow->deleteLater();
    }
    m_wizardWindow.clear();
}

void frmDataSheetsList::MnuClick_CreateDataSheet(int kind, const QString& path,
                                                 std::shared_ptr<DataSheet> source) {
    try {
        if (!m_mainPro->IsMainProFileExits(gMainProKind)) return;
        QString serverFile;
        if (IsClientInstallation()) {
            serverFile = OpenFileDialog(0, false);
            if (serverFile.isEmpty() || (!db::ServerAddress::isServerAddress(serverFile) &&
                                         !QFileInfo(serverFile).isFile()))
                return;
            if (OfferExistingLink(serverFile)) return;
        }
        const auto& factory = dataSheetWizardFactory();
        if (!factory) return;  // no wizard in this build: nothing to open
        fDataSheetCfg = factory(this);
        if (!fDataSheetCfg) return;
        m_wizardWindow = fDataSheetCfg->Window();
        fDataSheetCfg->QuitForm = [this](int mode) { fDataSheetCfg_QuitForm(mode); };
        if (IUIView* view = fDataSheetCfg->View()) ApplyViewUpdate(view);
        fDataSheetCfg->setCfgType(kind);
        fDataSheetCfg->setTmplFilePath(path);
        fDataSheetCfg->setSvrDataSheetPath(serverFile);
        if (!fDataSheetCfg->Init()) {
            ReleaseWizard();
            return;
        }
        if (!IsClientInstallation()) {
            if (!path.trimmed().isEmpty() && source &&
                !fDataSheetCfg->LoadRestoreDatSheet(source, path)) {
                ReleaseWizard();
                return;
            }
            SetCreateButtonsEnabled(false);
            FitToScreen(*m_wizardWindow);
            m_wizardWindow->show();
            return;
        }
        std::shared_ptr<DataSheet> server = gDataBook->CreateServerDataSheet(serverFile);
        if (!server || !fDataSheetCfg->LoadServerDataSheet(server)) {
            ReleaseWizard();
            return;
        }
        // The link wizard is modal.
        if (auto* dlg = qobject_cast<QDialog*>(m_wizardWindow.data())) {
            execModal(*dlg);
        } else {
            m_wizardWindow->setWindowModality(Qt::ApplicationModal);
            m_wizardWindow->show();
        }
    } catch (AppError& e) {
        // A wizard that failed before it was shown is unloaded, not left half-made.
        if (fDataSheetCfg && (!m_wizardWindow || !m_wizardWindow->isVisible())) ReleaseWizard();
        e.extendSource(QStringLiteral("frmDataSheetsList"),
                       QStringLiteral("MnuClick_CreateDataSheet"));
        throw;
    }
}

void frmDataSheetsList::MnuClick_Edit(int mode) {
    try {
        const auto sheet = SelectedSheet();
        if (!sheet) return;
        const auto& factory = dataSheetWizardFactory();
        if (!factory) return;
        fDataSheetCfg = factory(this);
        if (!fDataSheetCfg) return;
        m_wizardWindow = fDataSheetCfg->Window();
        fDataSheetCfg->QuitForm = [this](int m) { fDataSheetCfg_QuitForm(m); };
        if (IUIView* view = fDataSheetCfg->View()) ApplyViewUpdate(view);
        fDataSheetCfg->setCurDataSheet(sheet);
        fDataSheetCfg->setParentList(this);
        fDataSheetCfg->setCfgType(mode);
        if (!fDataSheetCfg->Init()) {
            ReleaseWizard();
            return;
        }
        FitToScreen(*m_wizardWindow);
        m_wizardWindow->show();
        btnSheetCreate->setEnabled(false);
    } catch (AppError& e) {
        if (fDataSheetCfg && (!m_wizardWindow || !m_wizardWindow->isVisible())) ReleaseWizard();
        e.extendSource(QStringLiteral("frmDataSheetsList"), QStringLiteral("MnuClick_Edit"));
        throw;
    }
}

void frmDataSheetsList::fDataSheetCfg_QuitForm(int mode) {
    TopLevel("fDataSheetCfg_QuitForm", [&] {
        if (!fDataSheetCfg) return;
        if (const auto cur = fDataSheetCfg->CurDataSheet()) {
            LoadDataSheets(cur->DataSheetGUID(), false);
            if (mode != CfgKind::Edit) ArrangeView(false);
        }
        SetCreateButtonsEnabled(true);
        const bool hidden = fDataSheetCfg->IsPrivateChecked() && fDataSheetCfg->IsCfgOk();
        ReleaseWizard();
        if (hidden)
            MsgBox(QStringLiteral(
                       "您已经隐藏了刚才的账套，如需显示，请点击“确定”关闭本对话框后，立即按下 "
                       "Alt + Ctrl + Shift + M 四键。\r\n\r\n"
                       "有关隐藏账套的更多详情，请参见软件说明书常见问题一节的相关说明。"),
                   MsgIcon::Information, MsgButtons::Ok, QStringLiteral("系统提示"));
        update();
    });
}

}  // namespace ds::ui
