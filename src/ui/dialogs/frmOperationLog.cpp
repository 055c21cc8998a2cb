#include "ui/dialogs/frmOperationLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "app/modGlobal.h"
#include "databook/DataBook.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "platform/UserHost.h"
#include "records/LogExport.h"
#include "records/OperationRecord.h"
#include "ui/dialogs/OperationLogPdf.h"
#include "ui/host/ModalSeam.h"

namespace ds::ui {
namespace {

const QString kWindow = QStringLiteral("frmOperationLog");
const QString kAll = QStringLiteral("（全部）");

frmOperationLog::SavePathChooser& chooserSlot() {
    static frmOperationLog::SavePathChooser c;
    return c;
}

QComboBox* combo(QWidget* parent, const QString& name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setMinimumContentsLength(10);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

}  // namespace

void frmOperationLog::setSavePathChooser(SavePathChooser chooser) {
    chooserSlot() = std::move(chooser);
}

frmOperationLog::frmOperationLog(QWidget* owner, const QString& logPath)
    : QDialog(owner),
      m_logPath(logPath.isEmpty() ? records::OperationLog::defaultLocation() : logPath) {
    setObjectName(kWindow);
    m_log = std::make_unique<records::OperationLog>(m_logPath);
    BuildControls();
    {
        BusyCursor busy;
        m_check = m_log->verify();
    }
    lblChain->setText(m_check.text());
    lblChain->setStyleSheet(m_check.intact() ? QString() : QStringLiteral("color: #b00000;"));
    FillChoices();
    Query();
}

frmOperationLog::~frmOperationLog() = default;

void frmOperationLog::BuildControls() {
    setWindowTitle(QStringLiteral("操作日志"));
    resize(980, 600);
    auto* root = new QVBoxLayout(this);
    lblChain = new QLabel(this);
    lblChain->setObjectName(QStringLiteral("lblChain"));
    lblChain->setWordWrap(true);
    root->addWidget(lblChain);

    auto* filters = new QGridLayout;
    chkSince = new QCheckBox(QStringLiteral("从"), this);
    chkSince->setObjectName(QStringLiteral("chkSince"));
    chkUntil = new QCheckBox(QStringLiteral("到"), this);
    chkUntil->setObjectName(QStringLiteral("chkUntil"));
    const QDate today = Clock::now().date();
    dtSince = new QDateEdit(today.addDays(-30), this);
    dtSince->setObjectName(QStringLiteral("dtSince"));
    dtUntil = new QDateEdit(today, this);
    dtUntil->setObjectName(QStringLiteral("dtUntil"));
    for (QDateEdit* d : {dtSince, dtUntil}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    cboSheet = combo(this, QStringLiteral("cboSheet"));
    cboOperation = combo(this, QStringLiteral("cboOperation"));
    cboAccount = combo(this, QStringLiteral("cboAccount"));
    cboResult = combo(this, QStringLiteral("cboResult"));
    btnQuery = new QPushButton(QStringLiteral("查询"), this);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    filters->addWidget(chkSince, 0, 0);
    filters->addWidget(dtSince, 0, 1);
    filters->addWidget(chkUntil, 0, 2);
    filters->addWidget(dtUntil, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("账套"), this), 0, 4);
    filters->addWidget(cboSheet, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("操作"), this), 1, 0);
    filters->addWidget(cboOperation, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("帐户"), this), 1, 2);
    filters->addWidget(cboAccount, 1, 3);
    filters->addWidget(new QLabel(QStringLiteral("结果"), this), 1, 4);
    filters->addWidget(cboResult, 1, 5);
    filters->addWidget(btnQuery, 1, 6);
    filters->setColumnStretch(5, 1);
    root->addLayout(filters);

    lstEntries = new QTreeWidget(this);
    lstEntries->setObjectName(QStringLiteral("lstEntries"));
    lstEntries->setRootIsDecorated(false);
    lstEntries->setUniformRowHeights(true);
    lstEntries->setAlternatingRowColors(true);
    lstEntries->setHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("时间(本地)"), QStringLiteral("帐户"),
         QStringLiteral("计算机"), QStringLiteral("来源"), QStringLiteral("操作"),
         QStringLiteral("账套"), QStringLiteral("存储"), QStringLiteral("结果"),
         QStringLiteral("原因"), QStringLiteral("退出状态"), QStringLiteral("详情")});
    const int widths[] = {50, 170, 70, 70, 60, 90, 110, 50, 50, 200, 60, 200};
    for (int i = 0; i < 12; ++i) lstEntries->setColumnWidth(i, widths[i]);
    root->addWidget(lstEntries, 1);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    root->addWidget(lblCount);

    auto* buttons = new QHBoxLayout;
    btnCsv = new QPushButton(QStringLiteral("导出 CSV..."), this);
    btnCsv->setObjectName(QStringLiteral("btnCsv"));
    btnPdf = new QPushButton(QStringLiteral("导出 PDF..."), this);
    btnPdf->setObjectName(QStringLiteral("btnPdf"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnCsv);
    buttons->addWidget(btnPdf);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    root->addLayout(buttons);

    connect(btnQuery, &QPushButton::clicked, this, [this] { Query(); });
    connect(btnCsv, &QPushButton::clicked, this, [this] { btnCsv_Click(); });
    connect(btnPdf, &QPushButton::clicked, this, [this] { btnPdf_Click(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void frmOperationLog::FillChoices() {
    cboSheet->addItem(kAll);
    if (gDataBook) {
        for (int i = 1; i <= gDataBook->Count(); ++i) {
            const auto s = gDataBook->item(i);
            if (!s) continue;
            const QString label = s->Code().isEmpty() ? s->Name()
                                                      : s->Name() + QStringLiteral("（") +
                                                            s->Code() + QStringLiteral("）");
            cboSheet->addItem(label, s->DataSheetGUID());
        }
    }
    cboOperation->addItem(kAll);
    cboOperation->addItems(m_log->operationNames());
    cboAccount->addItem(kAll);
    cboAccount->addItems(m_log->accountNames());
    cboResult->addItem(kAll);
    cboResult->addItems(
        {records::resultOk(), records::resultFailed(), records::resultInterrupted()});
}

records::LogFilter frmOperationLog::Filter() const {
    records::LogFilter f;
    if (chkSince->isChecked()) f.since = dtSince->date();
    if (chkUntil->isChecked()) f.until = dtUntil->date();
    f.sheetGuid = cboSheet->currentData().toString();
    auto chosen = [](const QComboBox* c) {
        return c->currentIndex() > 0 ? c->currentText() : QString();
    };
    f.operation = chosen(cboOperation);
    f.account = chosen(cboAccount);
    f.result = chosen(cboResult);
    return f;
}

void frmOperationLog::Query() {
    try {
        BusyCursor busy;
        records::LogFilter f = Filter();
        f.limit = kShownEntries;
        const auto entries = m_log->entries(f);
        lstEntries->clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<int>(entries.size()));
        // Newest first.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const records::LogEntry& e = *it;
            auto* item = new QTreeWidgetItem(QStringList{
                QString::number(e.id), e.timeLocal, e.account, e.computer, e.source, e.operation,
                e.sheet.name.isEmpty() ? e.sheet.guid : e.sheet.name, e.sheet.storage,
                e.result.isEmpty() ? QStringLiteral("进行中") : e.result,
                // one line a row; the tooltip has the text as written
                e.reason.simplified(), e.exitStatus ? QString::number(e.exitStatus) : QString(),
                e.details.simplified()});
            item->setToolTip(9, e.reason);
            item->setToolTip(11, e.details);
            item->setToolTip(6, e.sheet.guid);
            if (e.result == records::resultFailed() || e.result == records::resultInterrupted())
                item->setForeground(8, QColor(0xb0, 0, 0));
            items << item;
        }
        lstEntries->addTopLevelItems(items);
        lblCount->setText(entries.size() >= static_cast<size_t>(kShownEntries)
                              ? QStringLiteral("显示最新的 %1 条；导出包含全部符合条件的记录。")
                                    .arg(kShownEntries)
                              : QStringLiteral("共 %1 条。").arg(entries.size()));
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("Query"));
    }
}

QString frmOperationLog::PeriodText() const {
    const QString since =
        chkSince->isChecked() ? dtSince->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    const QString until =
        chkUntil->isChecked() ? dtUntil->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    if (since.isEmpty() && until.isEmpty()) return QStringLiteral("全部");
    return (since.isEmpty() ? QStringLiteral("最早") : since) + QStringLiteral(" 至 ") +
           (until.isEmpty() ? QStringLiteral("现在") : until);
}

QString frmOperationLog::FiltersText() const {
    QStringList parts;
    if (cboSheet->currentIndex() > 0)
        parts << QStringLiteral("账套 ") + cboSheet->currentText() + QStringLiteral(" ") +
                     cboSheet->currentData().toString();
    if (cboOperation->currentIndex() > 0)
        parts << QStringLiteral("操作 ") + cboOperation->currentText();
    if (cboAccount->currentIndex() > 0)
        parts << QStringLiteral("帐户 ") + cboAccount->currentText();
    if (cboResult->currentIndex() > 0) parts << QStringLiteral("结果 ") + cboResult->currentText();
    return parts.join(QStringLiteral("，"));
}

QString frmOperationLog::ChooseSavePath(const QString& title, const QString& suffix,
                                        const QString& filter) {
    const QString suggested = QDir::homePath() + QStringLiteral("/操作日志_") +
                              Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss")) + suffix;
    if (chooserSlot()) return chooserSlot()(this, title, suggested, filter);
    return QFileDialog::getSaveFileName(this, title, suggested, filter);
}

void frmOperationLog::btnCsv_Click() {
    const QString path = ChooseSavePath(QStringLiteral("导出 CSV"), QStringLiteral(".csv"),
                                        QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty()) return;
    try {
        records::OperationRecord rec(records::OperationSource::Window, QStringLiteral("导出日志"),
                                     {}, m_logPath);
        qint64 n = 0;
        {
            BusyCursor busy;
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly))
                throw AppError(ErrNo::PermissionDenied, kWindow,
                               QStringLiteral("无法写入文件“") + path + QStringLiteral("”。"));
            n = records::writeLogCsv(*m_log, Filter(), out);
            if (!out.commit())
                throw AppError(ErrNo::DiskIoError, kWindow,
                               QStringLiteral("无法写入文件“") + path + QStringLiteral("”：") +
                                   out.errorString());
        }
        rec.addDetail(path);
        rec.addDetail(QStringLiteral("%1 条").arg(n));
        rec.finish(true);
        MsgBox(QStringLiteral("已导出 %1 条操作到\n").arg(n) + path, MsgIcon::Information,
               MsgButtons::Ok, QStringLiteral("导出 CSV"));
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("btnCsv_Click"));
    }
}

void frmOperationLog::btnPdf_Click() {
    const QString path = ChooseSavePath(QStringLiteral("导出 PDF"), QStringLiteral(".pdf"),
                                        QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty()) return;
    try {
        records::OperationRecord rec(records::OperationSource::Window, QStringLiteral("导出日志"),
                                     {}, m_logPath);
        OperationLogReport report;
        report.installation = programFolder() + QStringLiteral("（计算机 ") +
                              records::currentComputer() + QStringLiteral("）");
        // A server log is the installation's, shared by its computers: say where it is read.
        if (records::isServerLogLocation(m_logPath))
            report.installation += QStringLiteral("，操作日志") + records::logPlaceText(m_logPath);
        report.period = PeriodText();
        report.filters = FiltersText();
        qint64 n = 0;
        {
            BusyCursor busy;
            // The chain as it is now, the export's own record included.
            report.check = m_log->verify();
            n = WriteOperationLogPdf(*m_log, Filter(), report, path);
        }
        rec.addDetail(path);
        rec.addDetail(QStringLiteral("%1 条").arg(n));
        rec.finish(true);
        MsgBox(QStringLiteral("已导出 %1 条操作到\n").arg(n) + path, MsgIcon::Information,
               MsgButtons::Ok, QStringLiteral("导出 PDF"));
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("btnPdf_Click"));
    }
}

void ShowOperationLog(QWidget* owner) {
    std::unique_ptr<frmOperationLog> dlg;
    try {
        dlg = std::make_unique<frmOperationLog>(owner);
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("Show"));
        return;
    }
    execModal(*dlg);
}

}  // namespace ds::ui
