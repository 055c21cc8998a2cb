// Loading, navigation and the controls' own reactions of the data-sheet wizard.
#include "ui/wizard/frmDataSheetCfg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include "app/AppState.h"
#include "app/ServerInstallation.h"
#include "app/modGlobal.h"
#include "creation/DataSheetCreator.h"
#include "creation/RestoreNames.h"
#include "databook/DataBook.h"
#include "databook/dataBookCtler.h"
#include "databook/store/SheetStore.h"
#include "dbtools/BackupReader.h"
#include "ui/dialogs/frmVBError.h"
#include "ui/host/UIViewUtily.h"
#include "ui/host/modCommon.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::ui {
namespace {

const QString kWindow = QStringLiteral("frmDataSheetCfg");
const QColor kMarkColor(255, 255, 192);
const QColor kRed(255, 0, 0);

bool IsNumeric(const QString& text) {
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

}  // namespace

frmDataSheetCfg::frmDataSheetCfg(QWidget* owner) : QDialog(owner) {
    for (int i = 0; i < WizardPage::Count; ++i) m_skipped << false;
    BuildControls();
    ConnectReactions();
    Form_Load();
}

frmDataSheetCfg::~frmDataSheetCfg() = default;

void InstallDataSheetCfgFactory() {
    setDataSheetWizardFactory([](QWidget* owner) -> IDataSheetWizard* {
        auto* w = new frmDataSheetCfg(owner);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    });
}

void frmDataSheetCfg::Form_Load() {
    CreateHelpButton(m_ui.btnHelp);
    m_ui.rdSourceFile->setChecked(true);
    m_ui.rdSourceFile->setVisible(false);
    m_ui.rdSourceNet->setVisible(false);
    m_ui.txtImptSourceDB->setVisible(true);
    m_ui.btnImportFile->setVisible(true);
    for (QCheckBox* c :
         {m_ui.chkImptPro, m_ui.chkImptCus, m_ui.chkImptSup, m_ui.chkImptStock, m_ui.chkImptInPrice,
          m_ui.chkImptOutPrice, m_ui.chkImptSysSet, m_ui.chkImptPrint})
        c->setChecked(false);
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void frmDataSheetCfg::ConnectReactions() {
    connect(m_ui.btnBefore, &QPushButton::clicked, this, [this] { btnBefore_Click(); });
    connect(m_ui.btnNext, &QPushButton::clicked, this, [this] { btnNext_Click(); });
    connect(m_ui.btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(m_ui.btnOk, &QPushButton::clicked, this, [this] { btnOk_Click(); });
    connect(m_ui.btnTmplFileLocate, &QPushButton::clicked, this,
            [this] { btnTmplFileLocate_Click(); });
    connect(m_ui.btnImportFile, &QPushButton::clicked, this, [this] { btnImportFile_Click(); });
    connect(m_ui.btnSheetSavePath, &QPushButton::clicked, this,
            [this] { btnSheetSavePath_Click(); });
    connect(m_ui.btnHelp, &QPushButton::clicked, this, [this] { btnHelp_Click(); });
    connect(m_ui.chkImptInPrice, &QCheckBox::toggled, this,
            [this](bool c) { chkImptInPrice_Toggled(c); });
    connect(m_ui.chkImptOutPrice, &QCheckBox::toggled, this,
            [this](bool c) { chkImptOutPrice_Toggled(c); });
    connect(m_ui.chkImptPro, &QCheckBox::toggled, this, [this](bool c) { chkImptPro_Toggled(c); });
    connect(m_ui.chkImptSup, &QCheckBox::toggled, this, [this](bool c) { chkImptSup_Toggled(c); });
    connect(m_ui.chkImptCus, &QCheckBox::toggled, this, [this](bool c) { chkImptCus_Toggled(c); });
    connect(m_ui.txtSetTole, &QLineEdit::textChanged, this, [this] { txtSetTole_Change(); });
    // The box only mirrors the tolerance field; a click cannot change what it shows.
    connect(m_ui.chkSetTole, &QCheckBox::clicked, this, [this] { txtSetTole_Change(); });
    connect(m_ui.txtTmplFilePath, &QLineEdit::textChanged, this,
            [this] { txtTmplFilePath_Change(); });
    for (QLineEdit* e : {m_ui.txtSheetCode, m_ui.txtSheetName, m_ui.txtSheetCompany,
                         m_ui.txtNewDBSaveTo, m_ui.txtImptSourceDB})
        connect(e, &QLineEdit::textChanged, this, [e] { ResetBackColor(e); });
}

// ---------------------------------------------------------------- Init and loading

bool frmDataSheetCfg::Init() {
    try {
        m_ctler = std::make_unique<dataBookCtler>();
        const bool client = IsClientInstallation();
        if (client) {
            UseClientCaptions();
            m_firstStep = 1;
            m_lastStep = WizardPage::Summary;
        } else if (!m_curDataSheet) {
            InitNewSheet();
        } else {
            m_firstStep = 1;
            m_lastStep = WizardPage::Summary;
            if (m_cfgType == CfgKind::Edit) {
                SkipStep(WizardPage::Template);
                SkipStep(WizardPage::Import);
            }
            m_curStep = -1;
            NavStep(1);
            if (!LoadEditDataSheet()) return false;
        }

        m_ui.tbStep->tabBar()->setVisible(false);
        m_ui.btnOk->setVisible(false);
        if (client) InitClientLink();
        return true;
    } catch (const AppError& e) {
        AppError err = e;
        err.extendSource(kWindow, QStringLiteral("Init"));
        MsgBox(err.description() + QStringLiteral("\r\n\r\n") + err.source(), MsgIcon::Critical,
               MsgButtons::Ok, QStringLiteral("打开账套向导窗口出错"));
        return false;
    }
}

// A new data sheet or a restore: the proposed template decides the first page shown.
void frmDataSheetCfg::InitNewSheet() {
    m_firstStep = 0;
    m_lastStep = WizardPage::Summary;
    QString proposed;
    const QString tip = m_ui.lblTmplFileTip1->text();
    if (m_cfgType == CfgKind::Blank) {
        proposed = m_ctler->DBBlankTmplFileDefaultPath();
        m_ui.lblTmplFileTip1->setText(QString(tip).replace(QStringLiteral("{0}"), proposed));
        setWindowTitle(QStringLiteral("账套创建向导－空白账套"));
    } else if (m_cfgType == CfgKind::Sample) {
        proposed = m_ctler->DBSampleTmplFileDefaultPath();
        m_ui.lblTmplFileTip1->setText(QString(tip).replace(QStringLiteral("{0}"), proposed));
        SkipStep(WizardPage::Import);
        setWindowTitle(QStringLiteral("账套创建向导－学习账套"));
    } else if (m_cfgType == CfgKind::Restore) {
        m_firstStep = 1;
        m_ui.lblTmplFileTip1->setText(QString(tip).replace(QStringLiteral("{0}"), m_tmplFilePath));
        proposed = m_tmplFilePath;
        SkipStep(WizardPage::Template);
        SkipStep(WizardPage::Import);
    }
    m_tmplInvalid = !ValidateTmplFile(proposed);
    if (!m_tmplInvalid) m_ui.txtTmplFilePath->setText(proposed);
    m_ui.txtSheetCode->setText(gDataBook ? gDataBook->GetMaxDataSheetCode()
                                         : DataBook().GetMaxDataSheetCode());
    if (m_tmplInvalid) {
        m_curStep = -1;
        NavStep(1);
        m_ui.btnNext->setEnabled(false);
    } else {
        m_curStep = 0;
        NavStep(1);
    }
    // A server installation makes its new sheets on its database server (a folder typed here
    // makes a file sheet instead).
    m_ui.txtNewDBSaveTo->setText(SheetStore::newSheetPlace());
    if (IsServerInstallation()) ShowServerPlace(false);
    m_ui.cmbQuantity->setCurrentText(QStringLiteral("0"));
    m_ui.cmbPrice->setCurrentText(QStringLiteral("2"));
    m_ui.cmbSumtotal->setCurrentText(QStringLiteral("2"));
}

void frmDataSheetCfg::ShowServerPlace(bool editing) {
    m_ui.lblDBSaveTo->setText(QStringLiteral("数据库服务器："));
    m_ui.btnSheetSavePath->setVisible(false);
    m_ui.lblSaveToNote->setText(
        editing ? QStringLiteral("这个账套保存在数据库服务器上，位置不能在这里更改"
                                 "（可以用“迁移为本地文件”把它变成本地账套文件）。")
                : QStringLiteral("新账套将作为数据库保存在上面的数据库服务器上。如需保存为本地"
                                 "账套文件，可以在这里改填一个文件夹。"));
    m_ui.lblSaveToNote->show();
    SetPage(
        WizardPage::Folder, QStringLiteral("账套存储位置"),
        QStringLiteral("账套保存在数据库服务器上，由服务器统一保管，各台电脑通过服务器使用它。"));
    if (m_curStep == WizardPage::Folder) ShowHeader(m_curStep);
}

bool frmDataSheetCfg::LoadDataSheet(const std::shared_ptr<DataSheet>& sheet,
                                    const QString& /*path*/, int32_t& status) {
    try {
        if (status == 0) status = DataSheetStatus::Success;
        if (!sheet || status != DataSheetStatus::Success) {
            if (m_parentList) m_parentList->SetDataSheetIcon(status);
            return false;
        }
        m_ui.txtSheetName->setText(sheet->Name());
        m_ui.txtSheetCode->setText(sheet->Code());
        const bool client = IsClientInstallation();
        // The registry knows a recycled sheet even when the file's own row does not say so.
        if (sheet->IsRecycler() || (m_curDataSheet && m_curDataSheet->IsRecycler())) {
            m_ui.txtNewDBSaveTo->setText(m_ctler->DataRecyclerFolder());
            m_ui.txtNewDBSaveTo->setReadOnly(true);
            m_ui.btnSheetSavePath->setVisible(false);
        } else if (!client && sheet->IsServerSheet()) {
            // A server sheet stays on its server: its address, not a folder.
            m_ui.txtNewDBSaveTo->setText(sheet->Path());
            m_ui.txtNewDBSaveTo->setReadOnly(true);
            m_ui.btnSheetSavePath->setVisible(false);
            ShowServerPlace(true);
        } else if (!client) {
            if (sheet->isFileExists())
                m_ui.txtNewDBSaveTo->setText(QFileInfo(sheet->Path()).absolutePath());
        } else {
            m_ui.txtNewDBSaveTo->setText(m_ctler->DBFilesFolder());
        }
        m_ui.txtSheetRemark->setText(sheet->Remark());
        m_ui.chkIsPrivate->setChecked(!sheet->IsPublic());

        Bussiness& biz = sheet->OwnerBiz();
        m_ui.txtSheetCompany->setText(biz.BizName());
        m_ui.txtBizEngName->setText(biz.EnglishName());
        m_ui.txtBizLegalMan->setText(biz.LegalMan());
        m_ui.txtBizTrade->setText(biz.Trade());
        m_ui.txtBizRegisterCode->setText(biz.RegisterCode());
        m_ui.txtBizBank->setText(biz.Bank());
        m_ui.txtBizBankCode->setText(biz.BankCode());
        m_ui.txtBizTaxCode->setText(biz.TaxCode());
        m_ui.txtBizAddress->setText(biz.Address());
        m_ui.txtBizZipCode->setText(biz.ZipCode());
        m_ui.txtBizTel->setText(biz.Tel());
        m_ui.txtBizFax->setText(biz.Fax());
        m_ui.txtBizEmail->setText(biz.Email());
        m_ui.txtBizGetGoodsAddr->setText(biz.GetGoodsAddress());

        if (!client) {
            for (QComboBox* c : {m_ui.cmbQuantity, m_ui.cmbPrice, m_ui.cmbSumtotal}) {
                const QString v =
                    sheet->GetOption(c->property("optionCode").toString()).Values.trimmed();
                if (c->findText(v) >= 0) c->setCurrentText(v);
            }
            for (QCheckBox* c :
                 {m_ui.chkSubtractive, m_ui.chkStoExp, m_ui.chkStoOver, m_ui.chkStoBelow}) {
                const QString v =
                    sheet->GetOption(c->property("optionCode").toString()).Values.trimmed();
                c->setChecked(v.toDouble() != 0);
            }
            m_ui.txtSetTole->setText(
                sheet->GetOption(m_ui.txtSetTole->property("optionCode").toString()).Values);
            m_ui.chkSetTole->setChecked(IsNumeric(m_ui.txtSetTole->text()));
        }
        return true;
    }
    DS_RETHROW("frmDataSheetCfg", "LoadDataSheet")
}

bool frmDataSheetCfg::LoadEditDataSheet() {
    try {
        if (!m_curDataSheet) return false;
        int32_t status = 0;
        const QString path = m_curDataSheet->TruePath();
        std::shared_ptr<DataSheet> fresh = DataSheet::GetData(path, status);
        if (!fresh && status == 0) status = DataSheetStatus::InvalidFile;
        if (!LoadDataSheet(fresh, path, status)) return false;
        setWindowTitle(QStringLiteral("账套编辑向导"));
        SetPage(5, QStringLiteral("账套参数简要报告"), QStringLiteral("浏览账套相关参数设置"));
        SetPage(6, QStringLiteral("账套编辑成功"), m_pageDesc[6]);
        return true;
    }
    DS_RETHROW("frmDataSheetCfg", "LoadEditDataSheet")
}

bool frmDataSheetCfg::LoadRestoreDatSheet(std::shared_ptr<DataSheet> source, const QString& path) {
    try {
        m_restoreFileNumber = source ? source->restoreFileNumber() : 0;
        int32_t status = DataSheetStatus::Success;
        if (!LoadDataSheet(source, path, status)) return false;
        // The sheet backed up is usually still there: its name, file and code are taken.
        DataBook local;
        const ProposedSheet free = FreeRestoreNameAndCode(
            gDataBook ? *gDataBook : local, m_ui.txtSheetName->text(), m_ui.txtSheetCode->text(),
            m_ui.txtNewDBSaveTo->text().trimmed());
        m_ui.txtSheetName->setText(free.name);
        m_ui.txtSheetCode->setText(free.code);
        setWindowTitle(QStringLiteral("账套恢复向导"));
        SetPage(5, QStringLiteral("账套参数简要报告"), QStringLiteral("浏览账套相关参数设置"));
        SetPage(6, QStringLiteral("账套恢复成功"), m_pageDesc[6]);
        m_restoredGuid = source->DataSheetGUID();
        m_restoredSheetType = source->SheetType();
        m_restoreLoaded = true;
        ShowHeader(m_curStep);
        return true;
    }
    DS_RETHROW("frmDataSheetCfg", "LoadRestoreDatSheet")
}

bool frmDataSheetCfg::LoadServerDataSheet(std::shared_ptr<DataSheet> serverSheet, int32_t status) {
    try {
        m_serverSheetType = serverSheet ? serverSheet->SheetType() : QString();
        return LoadDataSheet(serverSheet, m_svrDataSheetPath, status);
    }
    DS_RETHROW("frmDataSheetCfg", "LoadServerDataSheet")
}

// ---------------------------------------------------------------- navigation

void frmDataSheetCfg::ShowHeader(int page) {
    if (page < 0 || page >= WizardPage::Count) return;
    m_ui.lblTitle->setText(m_ui.tbStep->tabText(page));
    m_ui.lblSmlTitle->setText(m_pageDesc[page]);
}

void frmDataSheetCfg::NavStep(int direction) {
    try {
        if (direction == 1 && m_curStep == m_lastStep) {
            Finish();
            return;
        }
        const int step = direction == 1 ? 1 : -1;
        int next = m_curStep + step;
        while (next >= 0 && next < WizardPage::Count && m_skipped[next]) next += step;
        if (next < 0 || next > m_lastStep) return;
        m_curStep = next;
        m_ui.tbStep->setCurrentIndex(m_curStep);
        ShowHeader(m_curStep);
        m_ui.btnBefore->setEnabled(true);
        m_ui.btnNext->setEnabled(true);
        m_ui.btnNext->setText(QStringLiteral("下一步(&N) >"));
        if (m_curStep == m_firstStep) {
            m_ui.btnBefore->setEnabled(false);
        } else if (m_curStep == m_lastStep) {
            m_ui.btnNext->setText(QStringLiteral("完成(&F)"));
            BuildSummary();
        }
        FocusPage(m_curStep);
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("NavStep"));
    }
}

void frmDataSheetCfg::btnBefore_Click() { NavStep(0); }
void frmDataSheetCfg::btnNext_Click() { NavStep(1); }

// The keyboard starts at the page's first control in Tab order; a page with nothing to change
// (a client's read-only server page) leaves it on Next, so Enter walks on.
void frmDataSheetCfg::FocusPage(int page) {
    QWidget* pageWidget = m_ui.tbStep->widget(page);
    if (!pageWidget) return;
    for (QWidget* w = pageWidget->nextInFocusChain(); w && w != pageWidget;
         w = w->nextInFocusChain()) {
        if (pageWidget->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(pageWidget) &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    if (m_ui.btnNext->isEnabled()) m_ui.btnNext->setFocus(Qt::TabFocusReason);
}

void frmDataSheetCfg::BuildSummary() {
    // A link is of the type of the server data sheet it links to.
    const bool client = IsClientInstallation();
    // An edited or restored sheet keeps its own type, and the summary says which.
    QString type = DataSheet::GetCreateSheetType(m_cfgType);
    if (client)
        type = m_serverSheetType;
    else if (m_cfgType == CfgKind::Edit && m_curDataSheet)
        type = m_curDataSheet->SheetType();
    else if (m_cfgType == CfgKind::Restore && m_restoreLoaded)
        type = m_restoredSheetType;
    m_ui.lblDetSheetType->setText(type);
    m_ui.lblDetServerFile->setText(client ? m_svrDataSheetPath : QString());
    m_ui.lblDetSheetName->setText(m_ui.txtSheetCode->text().trimmed() + QLatin1Char(' ') +
                                  m_ui.txtSheetName->text().trimmed() + QLatin1Char(' ') +
                                  m_ui.txtSheetCompany->text().trimmed());
    m_ui.lblDetSheetSavePath->setText(m_ui.txtNewDBSaveTo->text().trimmed());
    m_ui.lblDetSheetRemark->setText(m_ui.txtSheetRemark->text().trimmed());
}

bool frmDataSheetCfg::ValidateTmplFile(const QString& shown) {
    if (!m_ctler) m_ctler = std::make_unique<dataBookCtler>();
    // A backup being restored is judged by the copy the backup reader checked.
    const QString path = m_cfgType == CfgKind::Restore ? BackupReader::KeptCopyOf(shown) : shown;
    // A server sheet's backup (pg_dump) is restored on a server installation, where new sheets
    // are made on its server; the list window checked it with pg_restore before the wizard
    // opened.
    const bool dump = m_cfgType == CfgKind::Restore && IsServerInstallation() &&
                      BackupReader::kindOf(path) == BackupReader::Kind::Dump;
    if (dump || m_ctler->IsEftDataSheetFile(path)) {
        m_ui.picTmplFileWar->setVisible(false);
        m_ui.btnNext->setEnabled(true);
        return true;
    }
    m_ui.picTmplFileWar->setVisible(true);
    m_ui.btnNext->setEnabled(false);
    MarkBackColor(m_ui.txtTmplFilePath);
    return false;
}

void frmDataSheetCfg::ShowPageForPicture(int page) {
    m_ui.tbStep->setCurrentIndex(page);
    ShowHeader(page);
    m_ui.btnBefore->setEnabled(page != m_firstStep);
    m_ui.btnNext->setText(page == m_lastStep ? QStringLiteral("完成(&F)")
                                             : QStringLiteral("下一步(&N) >"));
    if (page == m_lastStep) BuildSummary();
    const bool done = page == WizardPage::Done;
    m_ui.btnBefore->setVisible(!done);
    m_ui.btnNext->setVisible(!done);
    m_ui.btnCancel->setVisible(!done);
    m_ui.btnOk->setVisible(done);
}

// ---------------------------------------------------------------- closing

void frmDataSheetCfg::btnCancel_Click() {
    if (m_working) return;
    Unload();
}

void frmDataSheetCfg::btnOk_Click() {
    m_isCfgOk = true;
    Unload();
}

void frmDataSheetCfg::closeEvent(QCloseEvent* event) {
    if (m_working) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    // On the done page the sheet is saved: however the window goes, it went with OK.
    if (m_curStep == WizardPage::Done) m_isCfgOk = true;
    if (!m_quitRaised) {
        m_quitRaised = true;
        m_parentList = nullptr;
        if (QuitForm) QuitForm(m_cfgType);
    }
}

void frmDataSheetCfg::Unload() {
    // Enter, Esc or the close box on the done page: the sheet is saved, as after OK.
    if (m_curStep == WizardPage::Done) m_isCfgOk = true;
    if (!m_quitRaised) {
        m_quitRaised = true;
        m_parentList = nullptr;
        // The owner may release this window while handling it: it is deleted later, not now.
        if (QuitForm) QuitForm(m_cfgType);
    }
    QDialog::done(m_isCfgOk ? QDialog::Accepted : QDialog::Rejected);
}

// ---------------------------------------------------------------- control reactions

void frmDataSheetCfg::chkImptInPrice_Toggled(bool checked) {
    if (!checked) return;
    m_ui.chkImptPro->setChecked(true);
    m_ui.chkImptSup->setChecked(true);
}

void frmDataSheetCfg::chkImptOutPrice_Toggled(bool checked) {
    if (!checked) return;
    m_ui.chkImptPro->setChecked(true);
    m_ui.chkImptCus->setChecked(true);
}

void frmDataSheetCfg::chkImptPro_Toggled(bool checked) {
    if (checked) return;
    m_ui.chkImptInPrice->setChecked(false);
    m_ui.chkImptOutPrice->setChecked(false);
}

void frmDataSheetCfg::chkImptSup_Toggled(bool checked) {
    if (!checked && m_ui.chkImptInPrice->isChecked()) {
        // Last purchase prices need their suppliers: the box stays checked and the price box
        // shows in red why.
        m_ui.chkImptSup->setChecked(true);
        SetCaptionRed(m_ui.chkImptInPrice, true);
        return;
    }
    if (!m_ui.chkImptInPrice->isChecked() && IsCaptionRed(m_ui.chkImptInPrice))
        SetCaptionRed(m_ui.chkImptInPrice, false);
}

void frmDataSheetCfg::chkImptCus_Toggled(bool checked) {
    if (!checked && m_ui.chkImptOutPrice->isChecked()) {
        m_ui.chkImptCus->setChecked(true);
        SetCaptionRed(m_ui.chkImptOutPrice, true);
        return;
    }
    if (!m_ui.chkImptOutPrice->isChecked() && IsCaptionRed(m_ui.chkImptOutPrice))
        SetCaptionRed(m_ui.chkImptOutPrice, false);
}

void frmDataSheetCfg::txtSetTole_Change() {
    ResetBackColor(m_ui.txtSetTole);
    const QString t = m_ui.txtSetTole->text().trimmed();
    if (t.isEmpty() || !IsNumeric(t)) {
        m_ui.chkSetTole->setChecked(false);
        return;
    }
    m_ui.btnNext->setEnabled(true);
    m_ui.chkSetTole->setChecked(t.toDouble() != 0);
}

void frmDataSheetCfg::txtTmplFilePath_Change() {
    const bool exists = QFileInfo(m_ui.txtTmplFilePath->text().trimmed()).isFile();
    m_ui.btnNext->setEnabled(exists);
    m_ui.picTmplFileWar->setVisible(!exists);
    ResetBackColor(m_ui.txtTmplFilePath);
}

void frmDataSheetCfg::TogglePrivateBox() {
    const bool show = m_ui.chkIsPrivate->isHidden();
    m_ui.chkIsPrivate->setVisible(show);
    m_ui.lblIsPrivate->setVisible(show);
}

bool frmDataSheetCfg::IsPrivateChecked() const { return m_ui.chkIsPrivate->isChecked(); }

bool frmDataSheetCfg::eventFilter(QObject* watched, QEvent* event) {
    if (IsFourKeyChord(event, Qt::Key_M)) {
        TogglePrivateBox();
        return true;
    }
    if (event->type() == QEvent::FocusIn) {
        for (QLineEdit* e : {m_ui.txtTmplFilePath, m_ui.txtNewDBSaveTo, m_ui.txtImptSourceDB}) {
            if (watched == e) {
                // After the focus change settles, or the click that gave the focus unselects.
                QMetaObject::invokeMethod(
                    e, [e] { SelectAllText(e); }, Qt::QueuedConnection);
                SelectAllText(e);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmDataSheetCfg::SelectAllText(QLineEdit* field) {
    field->setSelection(0, static_cast<int>(field->text().size()));
}

void frmDataSheetCfg::ResetBackColor(QLineEdit* field) {
    if (!IsMarked(field)) return;
    QPalette p = field->palette();
    p.setColor(QPalette::Base, QApplication::palette(field).color(QPalette::Base));
    field->setPalette(p);
    field->setProperty("marked", false);
}

void frmDataSheetCfg::MarkBackColor(QLineEdit* field) {
    QPalette p = field->palette();
    p.setColor(QPalette::Base, kMarkColor);
    field->setPalette(p);
    field->setProperty("marked", true);
}

bool frmDataSheetCfg::IsMarked(const QLineEdit* field) {
    return field->property("marked").toBool() &&
           field->palette().color(QPalette::Base) == kMarkColor;
}

void frmDataSheetCfg::SetCaptionRed(QCheckBox* box, bool red) {
    QPalette p = box->palette();
    const QColor c = red ? kRed : QApplication::palette(box).color(QPalette::WindowText);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    box->setPalette(p);
    box->setProperty("captionRed", red);
}

bool frmDataSheetCfg::IsCaptionRed(const QCheckBox* box) {
    return box->property("captionRed").toBool();
}

// ---------------------------------------------------------------- browsing

QString frmDataSheetCfg::ShowFileDialog(const QString& filter, const QString& startFolder,
                                        bool folderMode) {
    if (folderMode)
        return host().chooseFolder(IsClientInstallation()
                                       ? QStringLiteral("选择链接文件存储位置：")
                                       : QStringLiteral("选择新建账套存储位置："),
                                   startFolder);
    return host().chooseOpenFile(QString(), filter, startFolder);
}

void frmDataSheetCfg::btnTmplFileLocate_Click() {
    const QString start = QFileInfo(m_ctler->DBBlankTmplFileDefaultPath()).absolutePath();
    const QString f = ShowFileDialog(QStringLiteral("岱衡账套模板(*.ztt)|*.ztt"), start, false);
    if (!f.isEmpty() && QFileInfo(f).isFile()) m_ui.txtTmplFilePath->setText(f);
}

void frmDataSheetCfg::btnImportFile_Click() {
    const QString f =
        ShowFileDialog(QStringLiteral("岱衡账套文件(*.zth;*.ztt;*.mdb)|*.zth;*.ztt;*.mdb"),
                       m_ctler->DBFilesFolder(), false);
    if (!f.isEmpty() && QFileInfo(f).isFile()) m_ui.txtImptSourceDB->setText(f);
}

void frmDataSheetCfg::btnSheetSavePath_Click() {
    const QString f = ShowFileDialog(QString(), m_ctler->DBFilesFolder(), true);
    if (!f.isEmpty() && QFileInfo(f).isDir()) m_ui.txtNewDBSaveTo->setText(f);
}

// ---------------------------------------------------------------- view

void frmDataSheetCfg::ViewUpdate() {
    if (gUIViewUtily) {
        gUIViewUtily->UIViewUpdate(this);
        gUIViewUtily->SetAppearance(m_ui.tbStep, 4);
    }
    for (QLabel* l : m_ui.lblRequired) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, kRed);
        l->setPalette(p);
    }
}

}  // namespace ds::ui
