// Completion of the data-sheet wizard: its own two checks, the records and the creator's
// settings, the creator's result codes, its progress events and the done page.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "app/modGlobal.h"
#include "creation/DataSheetCreator.h"
#include "databook/dataBookCtler.h"
#include "dbtools/BackupReader.h"
#include "platform/fs/FileOps.h"
#include "records/OperationRecord.h"
#include "ui/host/QtUserHost.h"
#include "ui/list/frmDataSheetsList.h"
#include "ui/wizard/frmDataSheetCfg.h"

namespace ds::ui {
namespace {

const QString kWindow = QStringLiteral("frmDataSheetCfg");
const QString kWorkingNote = QStringLiteral("此过程可能需要大约几分钟的时间，请稍候");
const QString kSummaryNote =
    QStringLiteral("要查看或更改任何账套设置，请单击\"上一步\"。单击\"取消\"退出向导。");
const QString kImportFailed = QStringLiteral("导入数据发生错误，账套创建无法继续");

QString CheckValue(const QCheckBox* c) {
    return c->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

bool frmDataSheetCfg::Finish() {
    if (m_working) return false;
    bool ok = false;
    // The wizard's operation in the operation log: written before anything is made, finished
    // with the sheet made or changed, or with what the user was told.
    std::optional<records::OperationRecord> record;
    try {
        const QString op = IsClientInstallation()          ? QStringLiteral("链接")
                           : m_cfgType == CfgKind::Edit    ? QStringLiteral("编辑")
                           : m_cfgType == CfgKind::Restore ? QStringLiteral("恢复为新账套")
                                                           : QStringLiteral("创建");
        record.emplace(
            records::OperationSource::Window, op,
            m_curDataSheet ? records::SheetRef::of(*m_curDataSheet) : records::SheetRef{});
        ok = FinishSteps();
        if (ok && m_curDataSheet) record->setSheet(records::SheetRef::of(*m_curDataSheet));
        if (ok)
            record->finish(true);
        else
            record->finish(false, record->failureText().isEmpty() ? QStringLiteral("未完成。")
                                                                  : record->failureText());
    } catch (const AppError& e) {
        if (record) record->fail(e);
        m_working = false;
        m_busyCursor.reset();
        if (!(IsClientInstallation() && e.number() == ErrNo::InvalidCall))
            ReportError(e, kWindow, QStringLiteral("Finish"));
        ok = false;
    }
    m_working = false;
    // A refused template keeps Next disabled until an existing file is named on page 0.
    m_ui.btnNext->setEnabled(
        !(m_curStep == WizardPage::Template && !m_ui.picTmplFileWar->isHidden()));
    m_ui.btnBefore->setEnabled(m_curStep != m_firstStep);
    m_ui.btnCancel->setEnabled(true);
    m_busyCursor.reset();
    if (!ok) ResetCreateProgress();
    return ok;
}

// After a refused or failed run nothing on the summary page says that writing goes on: the bar
// is emptied and hidden, the header and the note are the page's own again (a failed import keeps
// its reason).
void frmDataSheetCfg::ResetCreateProgress() {
    m_ui.prgCreate->reset();
    m_ui.prgCreate->setRange(0, 0);
    m_ui.prgCreate->hide();
    if (m_ui.lblCreateStatus->text() != kImportFailed) m_ui.lblCreateStatus->setText(kSummaryNote);
    ShowHeader(m_curStep);
}

bool frmDataSheetCfg::FinishSteps() {
    // 1. The tolerance must be a number when given.
    const QString tole = m_ui.txtSetTole->text().trimmed();
    if (!tole.isEmpty()) {
        bool numeric = false;
        tole.toDouble(&numeric);
        if (!numeric) {
            MsgBox(QStringLiteral("账套选项中的［允许最小结算金额误差］必须是数字"),
                   MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("无效数据"));
            GoToPage(WizardPage::Options, m_ui.txtSetTole);
            return false;
        }
    }
    // 2. Checked imports need an existing source file.
    if (!m_skipped[WizardPage::Import]) {
        bool anyImport = false;
        for (const QCheckBox* c :
             {m_ui.chkImptPro, m_ui.chkImptCus, m_ui.chkImptSup, m_ui.chkImptStock,
              m_ui.chkImptInPrice, m_ui.chkImptOutPrice, m_ui.chkImptSysSet, m_ui.chkImptPrint})
            anyImport = anyImport || c->isChecked();
        if (anyImport && !QFileInfo(m_ui.txtImptSourceDB->text().trimmed()).isFile()) {
            MsgBox(QStringLiteral("如果需要导入数据，请选择有效的导入源账套"), MsgIcon::Exclamation,
                   MsgButtons::Ok, QStringLiteral("请选择导入源账套"));
            GoToPage(WizardPage::Import, m_ui.txtImptSourceDB);
            return false;
        }
    }
    // 3. Hourglass until the creator has answered.
    m_busyCursor.emplace();
    const bool isNewSheet = !m_curDataSheet;
    // 4. The user's template pick replaces the default one only after the creator has used it
    // successfully (see ReplaceDefaultTemplate).
    const QString picked = m_ui.txtTmplFilePath->text().trimmed();

    // 5. Company, then data-sheet record.
    std::shared_ptr<Bussiness> biz =
        isNewSheet ? std::make_shared<Bussiness>() : m_curDataSheet->OwnerBizPtr();
    std::shared_ptr<DataSheet> sheet = isNewSheet ? std::make_shared<DataSheet>() : m_curDataSheet;
    FillRecords(*sheet, *biz);
    sheet->setOwnerBiz(biz);

    // 6. A fresh creator for every run.
    objCreator = std::make_unique<DataSheetCreator>();
    objCreator->events.BeforeImportingData = [this](const QString& d) {
        objCreator_BeforeImportingData(d);
    };
    objCreator->events.CreatingLinkTable = [this](const QString& t, int16_t) {
        objCreator_CreatingLinkTable(t);
    };
    objCreator->events.AfterCreateSheetOk = [this] { objCreator_AfterCreateSheetOk(); };
    FillCreator(*objCreator, sheet);

    // 7. The window is locked first, so a pending click on Cancel or Finish cannot close it or
    // start a second run; then pending events (painting) run.
    m_ui.btnNext->setEnabled(false);
    m_ui.btnBefore->setEnabled(false);
    m_ui.btnCancel->setEnabled(false);
    m_working = true;
    m_ui.prgCreate->setRange(0, 0);
    m_ui.prgCreate->show();
    host().processEvents();

    // 8. The creator validates the rest, writes and registers the data sheet; the progress of
    // its long steps shows on this page's bar.
    int32_t result = 0;
    {
        ProgressRoute route(m_ui.prgCreate, m_ui.lblCreateStatus);
        ProgressScope progress(QStringLiteral("正在写入账套..."), 0);
        result = objCreator->SaveDataSheet(m_restoredGuid, m_svrDataSheetPath, this, 0);
    }
    m_working = false;
    m_ui.prgCreate->hide();

    // Saved: the wizard keeps the new sheet and, when the default template was unusable, puts
    // the template the user picked in its place.
    if (result == 0 || result == CreateResult::SavedOk) {
        m_curDataSheet = objCreator->DataSheet();
        if (isNewSheet && m_tmplInvalid) ReplaceDefaultTemplate(picked);
        return true;
    }
    if (result == CreateResult::ErrImportFailed) {
        m_ui.lblCreateStatus->setText(kImportFailed);
        return false;
    }
    m_busyCursor.reset();
    ReactToResult(result, objCreator->BlankTmplFilePath());
    return false;
}

void frmDataSheetCfg::FillRecords(DataSheet& sheet, Bussiness& biz) {
    biz.setBizName(m_ui.txtSheetCompany->text());
    biz.setAddress(m_ui.txtBizAddress->text());
    biz.setBank(m_ui.txtBizBank->text());
    biz.setBankCode(m_ui.txtBizBankCode->text());
    biz.setEmail(m_ui.txtBizEmail->text());
    biz.setEnglishName(m_ui.txtBizEngName->text());
    biz.setFax(m_ui.txtBizFax->text());
    biz.setGetGoodsAddress(m_ui.txtBizGetGoodsAddr->text());
    biz.setLegalMan(m_ui.txtBizLegalMan->text());
    biz.setRegisterCode(m_ui.txtBizRegisterCode->text());
    biz.setTaxCode(m_ui.txtBizTaxCode->text());
    biz.setTel(m_ui.txtBizTel->text());
    biz.setTrade(m_ui.txtBizTrade->text());
    biz.setZipCode(m_ui.txtBizZipCode->text());

    sheet.setName(m_ui.txtSheetName->text());
    sheet.setCode(m_ui.txtSheetCode->text());
    sheet.setRemark(m_ui.txtSheetRemark->text());
    // A restored or edited data sheet keeps its type: a sample stays a sample.
    if (m_cfgType == CfgKind::Restore && m_restoreLoaded)
        sheet.setSheetType(m_restoredSheetType);
    else if (m_cfgType != CfgKind::Edit)
        sheet.setSheetType(m_ui.lblDetSheetType->text());
    sheet.setIsPublic(!m_ui.chkIsPrivate->isChecked());
}

void frmDataSheetCfg::FillCreator(DataSheetCreator& creator,
                                  const std::shared_ptr<DataSheet>& sheet) {
    for (const QComboBox* c : {m_ui.cmbQuantity, m_ui.cmbPrice, m_ui.cmbSumtotal})
        creator.AddOptions(c->property("optionCode").toString(), c->currentText());
    for (const QCheckBox* c :
         {m_ui.chkStoBelow, m_ui.chkStoOver, m_ui.chkStoExp, m_ui.chkSubtractive})
        creator.AddOptions(c->property("optionCode").toString(), CheckValue(c));
    creator.AddOptions(m_ui.txtSetTole->property("optionCode").toString(), m_ui.txtSetTole->text());
    creator.setrestoreFileNumber(m_restoreFileNumber);
    creator.setDataSheet(sheet);
    // A backup being restored was checked and copied by the backup reader: the copy is used.
    creator.setBlankTmplFilePath(BackupReader::KeptCopyOf(m_ui.txtTmplFilePath->text()));
    creator.setSavePath(m_ui.txtNewDBSaveTo->text());
    creator.IsImportPro = m_ui.chkImptPro->isChecked();
    creator.IsImportCustomer = m_ui.chkImptCus->isChecked();
    creator.IsImportSupplier = m_ui.chkImptSup->isChecked();
    creator.IsImportStock = m_ui.chkImptStock->isChecked();
    creator.IsImportInPrice = m_ui.chkImptInPrice->isChecked();
    creator.IsImportOutPrice = m_ui.chkImptOutPrice->isChecked();
    creator.IsImportSysSet = m_ui.chkImptSysSet->isChecked();
    creator.IsImportPrintTmpl = m_ui.chkImptPrint->isChecked();
    creator.setImportDataSheetPath(m_ui.txtImptSourceDB->text());
}

// The page and field of each refusal the creator reports (it has already said why).
void frmDataSheetCfg::ReactToResult(int32_t result, const QString& usedTemplate) {
    using namespace CreateResult;
    const bool client = IsClientInstallation();
    switch (result) {
        case ErrTmplNotFound:
        case ErrTmplInvalid:
            GoToPage(WizardPage::Template, m_ui.txtTmplFilePath);
            ValidateTmplFile(usedTemplate);
            break;
        case ErrIllegalTemplate:
            GoToPage(WizardPage::Template,
                     m_ui.txtTmplFilePath->isEnabled() ? m_ui.txtTmplFilePath : nullptr);
            break;
        case ErrSaveFolderInvalid:
            GoToPage(WizardPage::Folder, m_ui.txtNewDBSaveTo);
            break;
        case ErrSheetFileExists:
            if (client)
                GoToPage(WizardPage::Folder, m_ui.txtNewDBSaveTo);
            else
                GoToPage(WizardPage::SheetAndCompany, m_ui.txtSheetName);
            break;
        case ErrSheetNameInvalid:
        case ErrSheetNameIllegal:
        case ErrSheetNameRejected:
            GoToPage(WizardPage::SheetAndCompany, m_ui.txtSheetName);
            break;
        case ErrSheetCodeEmpty:
        case ErrSheetRepeat:
            GoToPage(WizardPage::SheetAndCompany, m_ui.txtSheetCode);
            break;
        case ErrCompanyNameInvalid:
            GoToPage(WizardPage::SheetAndCompany, m_ui.txtSheetCompany);
            break;
        case ErrImportFileNotFound:
        case ErrImportFileInvalid:
            GoToPage(WizardPage::Import, m_ui.txtImptSourceDB);
            break;
        default:
            break;  // stays on the summary page
    }
}

void frmDataSheetCfg::GoToPage(int page, QLineEdit* field) {
    // A page this run does not show is never brought up: the user stays where he is.
    if (m_skipped.value(page)) return;
    m_ui.tbStep->setCurrentIndex(page);
    m_curStep = page;
    ShowHeader(page);
    m_ui.btnNext->setText(QStringLiteral("下一步(&N) >"));
    if (page == m_firstStep) m_ui.btnBefore->setEnabled(false);
    if (field) {
        field->setFocus();
        MarkBackColor(field);
    }
}

QString frmDataSheetCfg::DefaultTemplateOfKind() const {
    if (m_cfgType == CfgKind::Blank) return m_ctler->DBBlankTmplFileDefaultPath();
    if (m_cfgType == CfgKind::Sample) return m_ctler->DBSampleTmplFileDefaultPath();
    return QString();
}

// The default template of this kind was missing or unusable and the user picked another one on
// page 0. The pick becomes the new default only now that the creator has built a data sheet from
// it, only when it passes the data-sheet probe, and by a copy renamed into place: a bad pick or a
// failed copy never leaves the installation without a usable template.
void frmDataSheetCfg::ReplaceDefaultTemplate(const QString& picked) {
    const QString target = DefaultTemplateOfKind();
    if (target.isEmpty() || picked.isEmpty() || !QFileInfo(picked).isFile()) return;
    if (QFileInfo(picked).canonicalFilePath() == QFileInfo(target).canonicalFilePath()) return;
    if (!m_ctler->IsEftDataSheetFile(picked)) return;
    try {
        FileOps::copyFileSafely(picked, target);
    } catch (const AppError& e) {
        MsgBox(QStringLiteral("账套已创建，但无法用所选模板替换默认的账套模板文件 ") + target +
                   QStringLiteral("\r\n\r\n") + e.description(),
               MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("系统警告"));
    }
}

// ---------------------------------------------------------------- creator events

void frmDataSheetCfg::ShowWorking(const QString& status, const QString& title) {
    m_ui.lblCreateStatus->setText(status);
    m_ui.lblTitle->setText(title);
    m_ui.lblSmlTitle->setText(kWorkingNote);
    repaint();
}

void frmDataSheetCfg::objCreator_BeforeImportingData(const QString& description) {
    ShowWorking(QStringLiteral("正在导入") + description + QStringLiteral("..."),
                QStringLiteral("账套创建中..."));
}

void frmDataSheetCfg::objCreator_CreatingLinkTable(const QString& tableName) {
    ShowWorking(QStringLiteral("正在链接表 ") + tableName + QStringLiteral("..."),
                QStringLiteral("链接服务器账套中..."));
}

void frmDataSheetCfg::objCreator_AfterCreateSheetOk() {
    m_busyCursor.reset();
    m_ui.lblCreateStatus->setText(QStringLiteral("完成账套创建。"));
    QString text =
        m_ui.lblCreateOk->text().replace(QStringLiteral("{0}"), m_ui.txtSheetName->text());
    text += m_curDataSheet ? m_curDataSheet->Path() : m_ui.txtNewDBSaveTo->text();
    m_ui.lblCreateOk->setText(text);
    m_ui.tbStep->setCurrentIndex(WizardPage::Done);
    m_curStep = WizardPage::Done;
    ShowHeader(WizardPage::Done);
    m_ui.btnBefore->setVisible(false);
    m_ui.btnNext->setVisible(false);
    m_ui.btnCancel->setVisible(false);
    m_ui.btnOk->setVisible(true);
    m_ui.btnOk->setDefault(true);
    setWindowTitle(QStringLiteral("向导完成"));
}

}  // namespace ds::ui
