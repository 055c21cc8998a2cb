#pragma once
// The main window: the data sheets registered in the data book, and every command on them
// through one command bar (the "账套操作" button's menu, its "其他操作" submenu and the list's
// right-click menu). In a client installation it is the client link manager.
//
// The window code is split: frmDataSheetsList.cpp builds the window and its command bar,
// frmDataSheetsListView.cpp fills and arranges the list, frmDataSheetsListCommands.cpp holds the
// tool dispatch, the buttons and the wizard, frmDataSheetsListSheetOps.cpp the commands on the
// selected data sheet.
#include <QDialog>
#include <QMap>
#include <QPointer>
#include <memory>

#include "app/MainPro.h"
#include "databook/DataSheet.h"
#include "databook/LinkStatus.h"
#include "databook/dataBookCtler.h"
#include "ui/IUIView.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace ds::ui {

class IDataSheetWizard;
class MarkupButton;

// Item icons of the list.
namespace ListIcon {
constexpr int Normal = 1;
constexpr int FileMissing = 2;
constexpr int Recycler = 3;
constexpr int InvalidFormat = 4;
constexpr int Sample = 5;
constexpr int ClientLink = 6;
// A client link whose server data sheet is missing or unusable (the link file is sound).
constexpr int ServerUnavailable = 7;
}  // namespace ListIcon

class frmDataSheetsList : public QDialog, public IUIView {
    Q_OBJECT
  public:
    explicit frmDataSheetsList(QWidget* owner = nullptr);
    ~frmDataSheetsList() override;

    // ------------------------------------------------------------ public operations
    void LoadDataSheets(const QString& key, bool showHidden);
    void MnuClick_CreateDataSheet(int kind, const QString& path, std::shared_ptr<DataSheet> source);
    void MnuClick_OpenFolder();
    // "压缩" and "清空数据..." (frmDataSheetsListClearZip.cpp).
    void MnuClick_Zip();
    void MnuClick_Clear();
    void SetDataSheetIcon(int32_t code);
    void ViewUpdate() override;
    void fDataSheetCfg_QuitForm(int mode);
    void ActiveSheet_RequiredPath(int32_t kind, QString& path);

    // ------------------------------------------------------------ event handlers
    // A command-bar tool by name, wherever it was clicked.
    void ActiveBar21_ToolClick(const QString& toolName);
    void btnOk_Click();
    void btnCancel_Click();
    void btnHelp_Click();
    void btnSheetCreate_Click();
    void btnNewCreate_Click();
    void btnSampleCreate_Click();
    void lstDataSheets_ItemClick();
    void lstDataSheets_DblClick();

    // ------------------------------------------------------------ for tests and screenshots
    QAction* tool(const QString& name) const { return m_tools.value(name); }
    QTreeWidget* list() const { return lstDataSheets; }
    QString selectedKey() const;
    // The icon id of the item with that key, 0 when there is none.
    int itemIconId(const QString& key) const;
    bool showHidden() const { return m_showHidden; }
    IDataSheetWizard* wizard() const { return fDataSheetCfg; }

    QMenu* bndDtOp = nullptr;
    QMenu* popOthers = nullptr;
    QMenu* popRightMenu = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSheetCreate = nullptr;
    QPushButton* btnHelp = nullptr;
    MarkupButton* btnNewCreate = nullptr;
    MarkupButton* btnSampleCreate = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblSmlTitle = nullptr;
    // Client link manager: the selected link's server data sheet and its state.
    QLabel* lblServerFile = nullptr;

  Q_SIGNALS:
    // Raised as the window closes, before the program's windows are unloaded.
    void Closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc closes the window like its close box: the program's shutdown runs.
    void reject() override { close(); }

  private:
    // Building (frmDataSheetsList.cpp).
    void BuildControls();
    void BuildCommandBar();
    QAction* AddTool(const QString& name, const QString& caption);
    void ShowBandCaptions(QMenu* band);
    void Form_Load();
    void InitListColumns();
    void ApplyClientInstallation();
    void ShowClientTitles();

    // The list (frmDataSheetsListView.cpp).
    void ArrangeView(bool forceList);
    void InitButtons();
    std::shared_ptr<DataSheet> SelectedSheet() const;
    bool IsSelLisItemIsRecycler();
    void ToggleShowHidden();
    void RefreshUndoDelTool();

    // Commands (frmDataSheetsListCommands.cpp).
    void DispatchTool(const QString& toolName);
    bool BringWizardToFront();
    void MnuClick_Edit(int mode);
    void MnuClick_Del();
    void MnuClick_UndoDel();
    void MnuClick_Repair();
    void MnuClick_OpenRecycler();
    void MnuClick_Restore(const QString& path);
    void MnuClick_Backup();
    QString OpenFileDialog(int kind, bool browseFolder);
    void ReleaseWizard();
    void SetCreateButtonsEnabled(bool enabled);

    // The client link manager (frmDataSheetsListClient.cpp).
    void SetUpClientLinkManager();
    const LinkCheck& ClientLinkCheck(const DataSheet& link);
    int ClientLinkIcon(const DataSheet& link);
    QString ClientLinkStatusText(const DataSheet& link);
    void ShowClientLinkStatusLine(bool recheck = false);
    bool OfferExistingLink(const QString& serverFile);
    void OpenExistingLink(std::shared_ptr<DataSheet> link);
    void MnuClick_Relink();

    QTreeWidget* lstDataSheets = nullptr;
    QWidget* picBottom = nullptr;
    QTimer* tmClient = nullptr;
    QMap<QString, QAction*> m_tools;
    // Captions of the tools that read differently in one band.
    QMap<QMenu*, QMap<QString, QString>> m_bandCaptions;

    bool m_showHidden = false;
    IDataSheetWizard* fDataSheetCfg = nullptr;
    QPointer<QWidget> m_wizardWindow;
    std::shared_ptr<DataSheet> ActiveSheet;
    std::unique_ptr<MainPro> m_mainPro;
    std::unique_ptr<dataBookCtler> m_ctler;
    // What each listed link's check found, by link file, from the last load.
    QMap<QString, LinkCheck> m_linkChecks;
};

// True in a client installation (the main-program kind is 3).
bool IsClientInstallation();

}  // namespace ds::ui
