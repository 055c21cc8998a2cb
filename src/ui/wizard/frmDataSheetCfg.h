#pragma once
// The data-sheet wizard: creates a blank or a sample data sheet, restores one from a backup or
// data-sheet file, edits one, or (in a client installation) links to a server data sheet. Seven
// pages in a tab control whose tabs are hidden; Back and Next walk them, Next on the summary
// page runs Finish, which hands everything to the data-sheet creator.
//
// The code is split: frmDataSheetCfgPages.cpp builds the pages, frmDataSheetCfg.cpp holds
// loading, navigation and the controls' reactions, frmDataSheetCfgFinish.cpp the completion and
// the creator's events, frmDataSheetCfgClient.cpp the client's link run and the help.
#include <QDialog>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

#include "databook/DataSheet.h"
#include "platform/UserHost.h"
#include "ui/host/IUIView.h"
#include "ui/wizard/DataSheetWizard.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace ds {
class DataSheetCreator;
class dataBookCtler;
}  // namespace ds

namespace ds::ui {

// Page indices of tbStep.
namespace WizardPage {
constexpr int Template = 0;
constexpr int SheetAndCompany = 1;
constexpr int Options = 2;
constexpr int Import = 3;
constexpr int Folder = 4;
constexpr int Summary = 5;
constexpr int Done = 6;
constexpr int Count = 7;
}  // namespace WizardPage

class frmDataSheetCfg : public QDialog, public IUIView, public IDataSheetWizard {
    Q_OBJECT
  public:
    explicit frmDataSheetCfg(QWidget* owner = nullptr);
    ~frmDataSheetCfg() override;

    // ------------------------------------------------------------ IDataSheetWizard
    QWidget* Window() override { return this; }
    IUIView* View() override { return this; }
    void setCfgType(int kind) override { m_cfgType = kind; }
    int CfgType() const { return m_cfgType; }
    void setTmplFilePath(const QString& path) override { m_tmplFilePath = path; }
    void setSvrDataSheetPath(const QString& path) override { m_svrDataSheetPath = path; }
    void setCurDataSheet(std::shared_ptr<DataSheet> sheet) override {
        m_curDataSheet = std::move(sheet);
    }
    std::shared_ptr<DataSheet> CurDataSheet() const override { return m_curDataSheet; }
    void setParentList(frmDataSheetsList* list) override { m_parentList = list; }
    bool Init() override;
    bool LoadRestoreDatSheet(std::shared_ptr<DataSheet> source, const QString& path) override;
    bool LoadServerDataSheet(std::shared_ptr<DataSheet> serverSheet) override {
        return LoadServerDataSheet(std::move(serverSheet), 0);
    }
    bool IsPrivateChecked() const override;
    bool IsCfgOk() const override { return m_isCfgOk; }

    // ------------------------------------------------------------ operations
    // `status` 0 means none given: the record is loaded like a successful one.
    bool LoadServerDataSheet(std::shared_ptr<DataSheet> serverSheet, int32_t status);
    bool Finish();
    void ViewUpdate() override;

    // ------------------------------------------------------------ event handlers
    void btnBefore_Click();
    void btnNext_Click();
    void btnCancel_Click();
    void btnOk_Click();
    void btnTmplFileLocate_Click();
    void btnImportFile_Click();
    void btnSheetSavePath_Click();
    void btnHelp_Click();
    // Alt+Ctrl+Shift+M: shows or hides the hide-this-data-sheet box and its note.
    void TogglePrivateBox();

    // ------------------------------------------------------------ for tests and screenshots
    int CurStep() const { return m_curStep; }
    int FirstStep() const { return m_firstStep; }
    bool IsStepSkipped(int page) const { return m_skipped.value(page); }
    bool TmplInvalid() const { return m_tmplInvalid; }
    // Whether a field carries the light-yellow mark of a bad entry.
    static bool IsMarked(const QLineEdit* field);
    // Shows a page as the user would see it (screenshots only; navigation never jumps).
    void ShowPageForPicture(int page);

    // The widgets the tests and the screenshots drive, by their object names.
    QTabWidget* tbStep() const { return m_ui.tbStep; }
    QLabel* lblTitle() const { return m_ui.lblTitle; }
    QLabel* lblSmlTitle() const { return m_ui.lblSmlTitle; }
    QPushButton* btnHelp() const { return m_ui.btnHelp; }
    QPushButton* btnBefore() const { return m_ui.btnBefore; }
    QPushButton* btnNext() const { return m_ui.btnNext; }
    QPushButton* btnCancel() const { return m_ui.btnCancel; }
    QPushButton* btnOk() const { return m_ui.btnOk; }
    QLineEdit* txtTmplFilePath() const { return m_ui.txtTmplFilePath; }
    QPushButton* btnTmplFileLocate() const { return m_ui.btnTmplFileLocate; }
    QWidget* picTmplFileWar() const { return m_ui.picTmplFileWar; }
    QLabel* lblTmplFileTip1() const { return m_ui.lblTmplFileTip1; }
    QGroupBox* fraSheetInfo() const { return m_ui.fraSheetInfo; }
    QGroupBox* fraBizInfo() const { return m_ui.fraBizInfo; }
    QLineEdit* txtSheetCode() const { return m_ui.txtSheetCode; }
    QLineEdit* txtSheetName() const { return m_ui.txtSheetName; }
    QLineEdit* txtSheetCompany() const { return m_ui.txtSheetCompany; }
    QLineEdit* txtBizLegalMan() const { return m_ui.txtBizLegalMan; }
    QLineEdit* txtBizAddress() const { return m_ui.txtBizAddress; }
    QLineEdit* txtBizTel() const { return m_ui.txtBizTel; }
    QComboBox* cmbQuantity() const { return m_ui.cmbQuantity; }
    QComboBox* cmbPrice() const { return m_ui.cmbPrice; }
    QComboBox* cmbSumtotal() const { return m_ui.cmbSumtotal; }
    QCheckBox* chkSetTole() const { return m_ui.chkSetTole; }
    QLineEdit* txtSetTole() const { return m_ui.txtSetTole; }
    QCheckBox* chkStoExp() const { return m_ui.chkStoExp; }
    QCheckBox* chkStoBelow() const { return m_ui.chkStoBelow; }
    QCheckBox* chkImptPro() const { return m_ui.chkImptPro; }
    QCheckBox* chkImptCus() const { return m_ui.chkImptCus; }
    QCheckBox* chkImptSup() const { return m_ui.chkImptSup; }
    QCheckBox* chkImptStock() const { return m_ui.chkImptStock; }
    QCheckBox* chkImptInPrice() const { return m_ui.chkImptInPrice; }
    QCheckBox* chkImptOutPrice() const { return m_ui.chkImptOutPrice; }
    QLineEdit* txtImptSourceDB() const { return m_ui.txtImptSourceDB; }
    QPushButton* btnImportFile() const { return m_ui.btnImportFile; }
    QLabel* lblDBSaveTo() const { return m_ui.lblDBSaveTo; }
    QLabel* lblSaveToNote() const { return m_ui.lblSaveToNote; }
    QLineEdit* txtNewDBSaveTo() const { return m_ui.txtNewDBSaveTo; }
    QPushButton* btnSheetSavePath() const { return m_ui.btnSheetSavePath; }
    QLineEdit* txtSheetRemark() const { return m_ui.txtSheetRemark; }
    QCheckBox* chkIsPrivate() const { return m_ui.chkIsPrivate; }
    QLabel* lblIsPrivate() const { return m_ui.lblIsPrivate; }
    QLabel* lblDetSheetType() const { return m_ui.lblDetSheetType; }
    QLabel* lblDetSheetName() const { return m_ui.lblDetSheetName; }
    QLabel* lblDetSheetSavePath() const { return m_ui.lblDetSheetSavePath; }
    QLabel* lblDetSheetRemark() const { return m_ui.lblDetSheetRemark; }
    QLabel* lblDetServerFile() const { return m_ui.lblDetServerFile; }
    QLabel* lblCreateStatus() const { return m_ui.lblCreateStatus; }
    QProgressBar* prgCreate() const { return m_ui.prgCreate; }
    QLabel* lblCreateOk() const { return m_ui.lblCreateOk; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc works like Cancel.
    void reject() override { btnCancel_Click(); }

  private:
    // Building (frmDataSheetCfgPages.cpp).
    void BuildControls();
    QWidget* BuildTemplatePage();
    QWidget* BuildSheetPage();
    QWidget* BuildOptionsPage();
    QWidget* BuildImportPage();
    QWidget* BuildFolderPage();
    QWidget* BuildSummaryPage();
    QWidget* BuildDonePage();
    void ConnectReactions();
    void SetPage(int page, const QString& caption, const QString& description);

    // Loading and navigation (frmDataSheetCfg.cpp).
    void Form_Load();
    void UseClientCaptions();
    void InitNewSheet();
    void InitClientLink();
    bool LoadDataSheet(const std::shared_ptr<DataSheet>& sheet, const QString& path,
                       int32_t& status);
    bool LoadEditDataSheet();
    void NavStep(int direction);
    bool ValidateTmplFile(const QString& path);
    void BuildSummary();
    QString ShowFileDialog(const QString& filter, const QString& startFolder, bool folderMode);
    void ShowHeader(int page);
    void FocusPage(int page);
    void SkipStep(int page) { m_skipped[page] = true; }
    void Unload();

    // Control reactions.
    void chkImptInPrice_Toggled(bool checked);
    void chkImptOutPrice_Toggled(bool checked);
    void chkImptPro_Toggled(bool checked);
    void chkImptSup_Toggled(bool checked);
    void chkImptCus_Toggled(bool checked);
    void txtSetTole_Change();
    void txtTmplFilePath_Change();
    static void SelectAllText(QLineEdit* field);
    static void ResetBackColor(QLineEdit* field);
    static void MarkBackColor(QLineEdit* field);
    static void SetCaptionRed(QCheckBox* box, bool red);
    static bool IsCaptionRed(const QCheckBox* box);

    // Completion (frmDataSheetCfgFinish.cpp).
    bool FinishSteps();
    void FillRecords(DataSheet& sheet, Bussiness& biz);
    void FillCreator(DataSheetCreator& creator, const std::shared_ptr<DataSheet>& sheet);
    void ReactToResult(int32_t result, const QString& usedTemplate);
    void GoToPage(int page, QLineEdit* field);
    void ReplaceDefaultTemplate(const QString& picked);
    QString DefaultTemplateOfKind() const;
    void objCreator_BeforeImportingData(const QString& description);
    void objCreator_CreatingLinkTable(const QString& tableName);
    void objCreator_AfterCreateSheetOk();
    void ShowWorking(const QString& status, const QString& title);
    void ResetCreateProgress();
    // The place page of a sheet kept on the database server speaks of the server, not a folder.
    void ShowServerPlace(bool editing);

    // The widgets, built by frmDataSheetCfgPages.cpp; tests and screenshots reach the ones
    // they need through the accessors above.
    struct Form {
        QTabWidget* tbStep = nullptr;
        QLabel* lblTitle = nullptr;
        QLabel* lblSmlTitle = nullptr;
        QPushButton* btnHelp = nullptr;
        QPushButton* btnBefore = nullptr;
        QPushButton* btnNext = nullptr;
        QPushButton* btnCancel = nullptr;
        QPushButton* btnOk = nullptr;

        // Page 0
        QLineEdit* txtTmplFilePath = nullptr;
        QPushButton* btnTmplFileLocate = nullptr;
        QLabel* lblTmplFileTip1 = nullptr;
        QWidget* picTmplFileWar = nullptr;
        // Page 1
        QGroupBox* fraSheetInfo = nullptr;
        QGroupBox* fraBizInfo = nullptr;
        QLineEdit* txtSheetCode = nullptr;
        QLineEdit* txtSheetName = nullptr;
        QLineEdit* txtSheetCompany = nullptr;
        QLineEdit* txtBizEngName = nullptr;
        QLineEdit* txtBizLegalMan = nullptr;
        QLabel* txtBizTrade = nullptr;
        QLineEdit* txtBizRegisterCode = nullptr;
        QLineEdit* txtBizBank = nullptr;
        QLineEdit* txtBizBankCode = nullptr;
        QLineEdit* txtBizTaxCode = nullptr;
        QLineEdit* txtBizAddress = nullptr;
        QLineEdit* txtBizZipCode = nullptr;
        QLineEdit* txtBizTel = nullptr;
        QLineEdit* txtBizFax = nullptr;
        QLineEdit* txtBizEmail = nullptr;
        QLineEdit* txtBizGetGoodsAddr = nullptr;
        QList<QLabel*> lblRequired;
        // Page 2
        QGroupBox* fraDecimal = nullptr;
        QGroupBox* fraOthers = nullptr;
        QGroupBox* fraWarning = nullptr;
        QComboBox* cmbQuantity = nullptr;
        QComboBox* cmbPrice = nullptr;
        QComboBox* cmbSumtotal = nullptr;
        QCheckBox* chkSubtractive = nullptr;
        QCheckBox* chkSetTole = nullptr;
        QLineEdit* txtSetTole = nullptr;
        QCheckBox* chkStoExp = nullptr;
        QCheckBox* chkStoOver = nullptr;
        QCheckBox* chkStoBelow = nullptr;
        // Page 3
        QCheckBox* chkImptPro = nullptr;
        QCheckBox* chkImptCus = nullptr;
        QCheckBox* chkImptSup = nullptr;
        QCheckBox* chkImptStock = nullptr;
        QCheckBox* chkImptInPrice = nullptr;
        QCheckBox* chkImptOutPrice = nullptr;
        QCheckBox* chkImptSysSet = nullptr;
        QCheckBox* chkImptPrint = nullptr;
        QRadioButton* rdSourceFile = nullptr;
        QRadioButton* rdSourceNet = nullptr;
        QLineEdit* txtImptSourceDB = nullptr;
        QPushButton* btnImportFile = nullptr;
        // Page 4
        QLabel* lblDBSaveTo = nullptr;
        QLabel* lblSaveToNote = nullptr;  // how a server place is meant
        QLineEdit* txtNewDBSaveTo = nullptr;
        QPushButton* btnSheetSavePath = nullptr;
        QLineEdit* txtSheetRemark = nullptr;
        QCheckBox* chkIsPrivate = nullptr;
        QLabel* lblIsPrivate = nullptr;
        // Page 5
        QLabel* lblDetSheetType = nullptr;
        QLabel* lblDetSheetName = nullptr;
        QLabel* lblDetSheetSavePath = nullptr;
        QLabel* lblDetSheetRemark = nullptr;
        // A client link: the server data-sheet file (shown only in a link run).
        QLabel* lblDetServerFileCap = nullptr;
        QLabel* lblDetServerFile = nullptr;
        QLabel* lblCreateStatus = nullptr;
        // Shown while the data sheet is being written: tables (and their rows) done of those to do.
        QProgressBar* prgCreate = nullptr;
        // Page 6
        QLabel* lblCreateOk = nullptr;
    };
    Form m_ui;

    int m_cfgType = 0;
    std::shared_ptr<DataSheet> m_curDataSheet;
    frmDataSheetsList* m_parentList = nullptr;
    QString m_tmplFilePath;
    QString m_svrDataSheetPath;
    bool m_isCfgOk = false;

    int m_curStep = 0;
    int m_firstStep = 0;
    int m_lastStep = WizardPage::Summary;
    QList<bool> m_skipped;
    QStringList m_pageDesc;
    bool m_tmplInvalid = false;
    QString m_restoredGuid;
    int16_t m_restoreFileNumber = 0;
    // The type of the record a restore started from: a restored sample stays a sample.
    QString m_restoredSheetType;
    // A client link takes the type of the server data sheet it links to.
    QString m_serverSheetType;
    bool m_restoreLoaded = false;
    std::optional<BusyCursor> m_busyCursor;
    std::unique_ptr<dataBookCtler> m_ctler;
    std::unique_ptr<DataSheetCreator> objCreator;
    // True while the creator works: the window cannot be closed and Finish cannot restart.
    bool m_working = false;
    bool m_quitRaised = false;
};

// Installs the wizard as the one the list window opens.
void InstallDataSheetCfgFactory();

}  // namespace ds::ui
