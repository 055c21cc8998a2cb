#include "ui/dialogs/frmBackupHistory.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/modGlobal.h"
#include "dbtools/RestoreOver.h"
#include "platform/UserHost.h"
#include "ui/host/Help.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/UIViewUtily.h"

namespace ds::ui {
namespace {

const QString kWindow = QStringLiteral("frmBackupHistory");
constexpr int PathRole = Qt::UserRole;

QString sizeText(qint64 bytes) {
    return QLocale(QLocale::English).toString(bytes / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

QString verifiedText(const std::optional<bool>& v) {
    if (!v) return QStringLiteral("未校验");
    return *v ? QStringLiteral("正常") : QStringLiteral("损坏");
}

}  // namespace

frmBackupHistory::frmBackupHistory(std::shared_ptr<DataSheet> sheet, QWidget* owner)
    : QDialog(owner), m_sheet(std::move(sheet)) {
    setObjectName(kWindow);
    BuildControls();
    LoadBackups();
}

frmBackupHistory::~frmBackupHistory() = default;

void frmBackupHistory::BuildControls() {
    setWindowTitle(QStringLiteral("备份历史 - ") + m_sheet->Name());
    auto* root = new QVBoxLayout(this);
    lstBackups = new QTreeWidget(this);
    lstBackups->setObjectName(QStringLiteral("lstBackups"));
    lstBackups->setRootIsDecorated(false);
    lstBackups->setUniformRowHeights(true);
    lstBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    lstBackups->setHeaderLabels({QStringLiteral("备份时间"), QStringLiteral("大小"),
                                 QStringLiteral("校验"), QStringLiteral("备份文件")});
    lstBackups->setColumnWidth(0, 150);
    lstBackups->setColumnWidth(1, 80);
    lstBackups->setColumnWidth(2, 60);
    root->addWidget(lstBackups, 1);
    lblFolders = new QLabel(this);
    lblFolders->setObjectName(QStringLiteral("lblFolders"));
    lblFolders->setWordWrap(true);
    root->addWidget(lblFolders);

    auto* buttons = new QHBoxLayout;
    btnVerify = new QPushButton(QStringLiteral("校验"), this);
    btnVerify->setObjectName(QStringLiteral("btnVerify"));
    btnRestoreNew = new QPushButton(QStringLiteral("恢复为新账套"), this);
    btnRestoreNew->setObjectName(QStringLiteral("btnRestoreNew"));
    btnRestoreOver = new QPushButton(QStringLiteral("恢复到原账套"), this);
    btnRestoreOver->setObjectName(QStringLiteral("btnRestoreOver"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {btnVerify, btnRestoreNew, btnRestoreOver}) buttons->addWidget(b);
    buttons->addStretch();
    auto* help = new QPushButton(QStringLiteral("帮助"), this);
    help->setObjectName(QStringLiteral("btnHelp"));
    connect(help, &QPushButton::clicked, this,
            [this] { ShowHelpTopic(this, HelpTopicBackupHistory); });
    buttons->addWidget(help);
    buttons->addWidget(btnClose);
    root->addLayout(buttons);

    connect(btnVerify, &QPushButton::clicked, this, [this] { btnVerify_Click(); });
    connect(btnRestoreNew, &QPushButton::clicked, this, [this] { btnRestoreNew_Click(); });
    connect(btnRestoreOver, &QPushButton::clicked, this, [this] { btnRestoreOver_Click(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstBackups, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    resize(720, 380);
}

void frmBackupHistory::LoadBackups() {
    const QString keep = SelectedPath();
    m_backups = BackupHistory::FindBackups(m_sheet->DataSheetGUID());
    lstBackups->clear();
    for (const BackupFile& b : m_backups) {
        // The folders are named below the list; the full path shows on hovering.
        auto* item = new QTreeWidgetItem(
            lstBackups, {b.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), sizeText(b.size),
                         verifiedText(b.verified), QFileInfo(b.path).fileName()});
        item->setData(0, PathRole, b.path);
        item->setToolTip(3, b.path);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (b.path == keep) lstBackups->setCurrentItem(item);
    }
    if (!lstBackups->currentItem() && lstBackups->topLevelItemCount() > 0)
        lstBackups->setCurrentItem(lstBackups->topLevelItem(0));
    const QStringList folders = BackupHistory::BackupFolders(m_sheet->DataSheetGUID());
    lblFolders->setText(m_backups.empty()
                            ? QStringLiteral("在备份文件夹中没有找到这个账套的备份。")
                            : QStringLiteral("共 ") + QString::number(m_backups.size()) +
                                  QStringLiteral(" 个备份。") +
                                  (folders.isEmpty() ? QString()
                                                     : QStringLiteral("查找的文件夹：") +
                                                           folders.join(QStringLiteral("；"))));
    UpdateButtons();
}

QString frmBackupHistory::SelectedPath() const {
    const QTreeWidgetItem* item = lstBackups ? lstBackups->currentItem() : nullptr;
    return item ? item->data(0, PathRole).toString() : QString();
}

void frmBackupHistory::UpdateButtons() {
    const bool any = !SelectedPath().isEmpty();
    btnVerify->setEnabled(any);
    btnRestoreNew->setEnabled(any);
    btnRestoreOver->setEnabled(any && !m_sheet->IsRecycler());
}

void frmBackupHistory::btnVerify_Click() {
    try {
        const QString path = SelectedPath();
        if (path.isEmpty()) return;
        QString reason;
        {
            BusyCursor busy;
            reason = BackupHistory::VerifyAndRecord(path, m_sheet->DataSheetGUID());
        }
        LoadBackups();
        if (reason.isEmpty())
            MsgBox(QStringLiteral("备份文件“") + QFileInfo(path).fileName() +
                       QStringLiteral("”校验正常，可以用于恢复。"),
                   MsgIcon::Information, MsgButtons::Ok, QStringLiteral("系统提示"));
        else
            MsgBox(QStringLiteral("备份文件“") + QFileInfo(path).fileName() +
                       QStringLiteral("”未通过校验，不能用于恢复。\r\n\r\n原因：") + reason,
                   MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("btnVerify_Click"));
    }
}

void frmBackupHistory::btnRestoreNew_Click() {
    m_restoreAsNew = SelectedPath();
    if (!m_restoreAsNew.isEmpty()) accept();
}

void frmBackupHistory::btnRestoreOver_Click() {
    try {
        const QString path = SelectedPath();
        if (path.isEmpty()) return;
        const RestoreOverResult r = RestoreOverDataSheet(path, m_sheet->DataSheetGUID());
        if (r.status == RestoreOverStatus::Done) m_restored = true;
        LoadBackups();  // the safety copy is one of them now
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("btnRestoreOver_Click"));
    }
}

void frmBackupHistory::ViewUpdate() {
    if (!gUIViewUtily) return;
    gUIViewUtily->UIViewUpdate(this);
}

void ShowBackupHistory(QWidget* owner, std::shared_ptr<DataSheet> sheet,
                       const std::function<void(const QString&)>& restoreAsNew,
                       const std::function<void()>& reload) {
    try {
        if (!sheet) {
            MsgBox(QStringLiteral("请选择要查看备份历史的账套"), MsgIcon::Information,
                   MsgButtons::Ok, QStringLiteral("系统提示"));
            return;
        }
        QString restorePath;
        bool restored = false;
        {
            frmBackupHistory dlg(sheet, owner);
            ApplyViewUpdate(&dlg);
            execModal(dlg);
            restorePath = dlg.RestoreAsNewPath();
            restored = dlg.SheetRestored();
        }
        if (restored && reload) reload();
        if (!restorePath.isEmpty() && restoreAsNew) restoreAsNew(restorePath);
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("ShowBackupHistory"));
    }
}

}  // namespace ds::ui
