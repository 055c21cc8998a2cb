#include "ui/dialogs/frmBackupHistory.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/modGlobal.h"
#include "dbtools/DBTool.h"
#include "dbtools/RestoreOver.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "platform/UserHost.h"
#include "records/BackupRegister.h"
#include "records/OperationRecord.h"
#include "records/RestoreDrill.h"
#include "ui/host/Help.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/UIViewUtily.h"

namespace ds::ui {
namespace {

const QString kWindow = QStringLiteral("frmBackupHistory");

// The operation-log record of one of the window's operations on `sheet`, started before it
// runs (a log that cannot be written keeps the operation from running).
records::OperationRecord recordOf(const QString& operation, const DataSheet& sheet) {
    return records::OperationRecord(records::OperationSource::Window, operation,
                                    records::SheetRef::of(sheet));
}
constexpr int PathRole = Qt::UserRole;

QString sizeText(qint64 bytes) {
    return QLocale(QLocale::English).toString(bytes / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

QString verifiedText(const std::optional<bool>& v) {
    if (!v) return QStringLiteral("未校验");
    return *v ? QStringLiteral("正常") : QStringLiteral("损坏");
}

QString drillText(const BackupFile& b) {
    if (!b.drillTime.isValid()) return QStringLiteral("未演练");
    return (b.drillOk ? QStringLiteral("通过（") : QStringLiteral("未通过（")) +
           b.drillTime.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("）");
}

// "备份记录表_总店_20260305.csv" in `folder`, or "..._20260305(2).csv" when that is taken.
QString registerFileName(const QString& folder, const QString& sheetName, const QString& ext) {
    const QString base = QStringLiteral("备份记录表_") + sheetName + QLatin1Char('_') +
                         Clock::now().toString(QStringLiteral("yyyyMMdd"));
    QString name = base + ext;
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(name)); ++n)
        name = base + QStringLiteral("(%1)").arg(n) + ext;
    return QDir(folder).filePath(name);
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
                                 QStringLiteral("校验"), QStringLiteral("备份文件"),
                                 QStringLiteral("恢复演练")});
    lstBackups->setColumnWidth(0, 150);
    lstBackups->setColumnWidth(1, 80);
    lstBackups->setColumnWidth(2, 60);
    lstBackups->setColumnWidth(3, 300);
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
    btnDrill = new QPushButton(QStringLiteral("恢复演练"), this);
    btnDrill->setObjectName(QStringLiteral("btnDrill"));
    btnExportCsv = new QPushButton(QStringLiteral("导出 CSV..."), this);
    btnExportCsv->setObjectName(QStringLiteral("btnExportCsv"));
    btnExportPdf = new QPushButton(QStringLiteral("导出 PDF..."), this);
    btnExportPdf->setObjectName(QStringLiteral("btnExportPdf"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b :
         {btnVerify, btnRestoreNew, btnRestoreOver, btnDrill, btnExportCsv, btnExportPdf})
        buttons->addWidget(b);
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
    connect(btnDrill, &QPushButton::clicked, this, [this] { btnDrill_Click(); });
    connect(btnExportCsv, &QPushButton::clicked, this, [this] { ExportRegister(false); });
    connect(btnExportPdf, &QPushButton::clicked, this, [this] { ExportRegister(true); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstBackups, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    resize(900, 400);
}

void frmBackupHistory::LoadBackups() {
    const QString keep = SelectedPath();
    m_backups = BackupHistory::FindBackups(m_sheet->DataSheetGUID());
    lstBackups->clear();
    for (const BackupFile& b : m_backups) {
        // The folders are named below the list; the full path shows on hovering.
        auto* item = new QTreeWidgetItem(
            lstBackups,
            {b.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), sizeText(b.size),
             verifiedText(b.verified),
             // The data a restore over the sheet replaced, kept before it did.
             b.safetyCopy ? QFileInfo(b.path).fileName() + QStringLiteral("（恢复前的安全副本）")
                          : QFileInfo(b.path).fileName(),
             drillText(b)});
        item->setData(0, PathRole, b.path);
        if (!b.drillResult.isEmpty()) item->setToolTip(4, b.drillResult);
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
    btnDrill->setEnabled(any);
}

void frmBackupHistory::btnDrill_Click() {
    try {
        const QString path = SelectedPath();
        if (path.isEmpty()) return;
        auto rec = recordOf(QStringLiteral("恢复演练"), *m_sheet);
        rec.addDetail(path);
        records::DrillResult r;
        {
            BusyCursor busy;
            r = records::DrillBackup(m_sheet->DataSheetGUID(), path);
        }
        rec.finish(r.passed(), r.passed() ? QString() : r.reason);
        LoadBackups();
        if (r.passed())
            MsgBox(
                QStringLiteral("备份文件“") + QFileInfo(path).fileName() +
                    QStringLiteral("”恢复演练通过：恢复出的账套可以打开，%1 个表的行数与备份一致。")
                        .arg(r.tables.size()),
                MsgIcon::Information, MsgButtons::Ok, QStringLiteral("系统提示"));
        else
            MsgBox(QStringLiteral("备份文件“") + QFileInfo(path).fileName() +
                       QStringLiteral("”恢复演练未通过。\r\n\r\n原因：") + r.reason,
                   MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("btnDrill_Click"));
    }
}

QString frmBackupHistory::ExportRegister(bool pdf, const QString& given) {
    try {
        QString folder = given;
        if (folder.isEmpty())
            folder = host().chooseFolder(QStringLiteral("选择保存备份记录表的文件夹"),
                                         DBTool::BackupDefaultPath());
        if (folder.isEmpty()) return QString();
        const QString file = registerFileName(
            folder, m_sheet->Name(), pdf ? QStringLiteral(".pdf") : QStringLiteral(".csv"));
        auto rec = recordOf(QStringLiteral("导出备份记录表"), *m_sheet);
        rec.addDetail(file);
        QString error;
        bool ok = false;
        {
            BusyCursor busy;
            const auto rows = records::BuildRegister(
                {{m_sheet->DataSheetGUID(), m_sheet->Name(), m_sheet->Code()}}, {});
            ok = pdf ? records::WriteRegisterPdf(rows, {programFolder(), {}, Clock::now()}, file,
                                                 error)
                     : records::WriteRegisterCsv(rows, file, error);
        }
        rec.finish(ok, error);
        if (!ok) {
            MsgBox(error, MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("错误"));
            return QString();
        }
        MsgBox(QStringLiteral("备份记录表已保存到“") + file + QStringLiteral("”。"),
               MsgIcon::Information, MsgButtons::Ok, QStringLiteral("系统提示"));
        return file;
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("ExportRegister"));
        return QString();
    }
}

void frmBackupHistory::btnVerify_Click() {
    try {
        const QString path = SelectedPath();
        if (path.isEmpty()) return;
        auto rec = recordOf(QStringLiteral("校验"), *m_sheet);
        rec.addDetail(path);
        QString reason;
        {
            BusyCursor busy;
            reason = BackupHistory::VerifyAndRecord(path, m_sheet->DataSheetGUID());
        }
        rec.finish(reason.isEmpty(), reason);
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
        auto rec = recordOf(QStringLiteral("恢复覆盖"), *m_sheet);
        const RestoreOverResult r = RestoreOverDataSheet(path, m_sheet->DataSheetGUID());
        // As the command line records it: the safety copy first, then the backup used.
        if (!r.safetyCopy.isEmpty()) rec.addDetail(r.safetyCopy);
        rec.addDetail(path);
        if (r.status == RestoreOverStatus::Done)
            rec.finish(true);
        else
            rec.finishFromHost();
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
