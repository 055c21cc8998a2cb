#pragma once
// The main window: the data sheets registered in the data book, and every command on them
// through one command bar (the "账套操作" button's menu, its "其他操作" submenu and the list's
// right-click menu). In a client installation it is the client link manager.
//
// The window code is split: frmDataSheetsList.cpp builds the window and its command bar,
// frmDataSheetsListView.cpp fills and arranges the list, frmDataSheetsListCommands.cpp holds the
// tool dispatch, the buttons and the wizard, frmDataSheetsListSheetOps.cpp the commands on the
// selected data sheet, frmDataSheetsListFill.cpp the entries, the search, the automatic reload
// and the remembered geometry, frmDataSheetsListMigrate.cpp the migration to and from the server.
#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <memory>

#include "app/MainPro.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "databook/links/LinkStatus.h"
#include "databook/store/SheetFileState.h"
#include "ui/host/IUIView.h"
#include "ui/list/ListTools.h"

class QAction;
class QFileSystemWatcher;
class QLabel;
namespace ds::ui {
class RunAlertBanner;
}
class QLineEdit;
class QMenu;
class QPushButton;
class QThread;
class QTimer;
class QTreeView;

namespace ds::ui {

class IDataSheetWizard;
class MarkupButton;
class DataSheetListModel;
class DataSheetListFilter;
struct DataSheetListEntry;
struct EntryStatus;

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
// A data sheet kept as a database on a PostgreSQL server.
constexpr int ServerSheet = 8;
// A data sheet whose storage cannot be reached: its server is down or refuses, its share is gone.
constexpr int Unreachable = 9;
// A data sheet none of whose backups of the last days passed a restore drill ("备份未验证").
constexpr int BackupUnverified = 10;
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
    // A command-bar tool, wherever it was clicked.
    void ActiveBar21_ToolClick(ListTool tool);
    void btnOk_Click();
    void btnCancel_Click();
    void btnHelp_Click();
    void btnSheetCreate_Click();
    void btnNewCreate_Click();
    void btnSampleCreate_Click();
    void lstDataSheets_ItemClick();
    void lstDataSheets_DblClick();

    // Reloads the list as it stands (F5, the "刷新" tool, a change of the data book on disk),
    // keeping the selection, the show-hidden flag, the sort and the search.
    void RefreshList();

    // ------------------------------------------------------------ for tests and screenshots
    QAction* tool(ListTool t) const { return m_tools.value(t); }
    QTreeView* list() const { return lstDataSheets; }
    QLineEdit* searchBox() const { return txtSearch; }
    QLabel* noMatchNote() const { return lblNoMatch; }
    DataSheetListModel* model() const { return m_model; }
    // Rows as shown (sorted and filtered).
    int rowCount() const;
    QString rowKey(int row) const;
    QString cellText(int row, int column) const;
    // Row of the entry with that key as shown, -1 when it is not shown.
    int rowOfKey(const QString& key) const;
    void selectRow(int row);
    void clearSelection();
    QString selectedKey() const;
    // The icon id of the item with that key, 0 when there is none.
    int itemIconId(const QString& key) const;
    // The status text of the item with that key, empty when there is none.
    QString itemStatus(const QString& key) const;
    bool showHidden() const { return m_showHidden; }
    IDataSheetWizard* wizard() const { return fDataSheetCfg; }
    // How often the list was filled (tests of the automatic reload).
    int loadCount() const { return m_loadCount; }
    // How often the sheets' storage is looked at again (a server that went away or came back).
    void setProbeInterval(int ms);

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
    // Failed scheduled runs not yet acknowledged, over the sub-title (RunAlertBanner.h).
    RunAlertBanner* alertBanner = nullptr;

  Q_SIGNALS:
    // Raised as the window closes, before the program's windows are unloaded.
    void Closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Esc closes the window like its close box: the program's shutdown runs.
    void reject() override { close(); }

  private:
    // Building (frmDataSheetsList.cpp).
    void BuildControls();
    void BuildCommandBar();
    QAction* AddTool(ListTool tool, const QString& caption);
    void ShowBandCaptions(QMenu* band);
    void Form_Load();
    void InitListColumns();
    void ApplyClientInstallation();
    void ShowClientTitles();
    void LayoutControls();
    void FollowScreen();

    // Entries, search, reload and geometry (frmDataSheetsListFill.cpp).
    std::vector<DataSheetListEntry> BuildEntries(bool includeRecycler, bool showHidden);
    EntryStatus StatusOf(const DataSheet& sheet, const SheetFileState& file);
    DataSheetListEntry EntryOf(const DataSheet& sheet, const SheetFileState& file,
                               const QString& company, const QDateTime& lastBackup);
    void ProbeSheets();
    // Looks at the storage of `locations` off the window's thread (a server that does not answer
    // cannot stall the window) and fills in what it finds when it is done; one look at a time.
    void LookInBackground(const QStringList& locations);
    void ApplyLooks(const QHash<QString, SheetFileState>& looks);
    void SelectKey(const QString& key);
    void txtSearch_Change();
    void WatchDataBook();
    void DataBookChanged();
    void RestoreGeometry();
    void SaveGeometry();
    void FitColumns();

    // The list (frmDataSheetsListView.cpp).
    void ArrangeView(bool forceList);
    void InitButtons();
    std::shared_ptr<DataSheet> SelectedSheet() const;
    bool IsSelLisItemIsRecycler();
    void ToggleShowHidden();
    void RefreshUndoDelTool();
    // Says so in the list when the search leaves no row of a list that has some.
    void ShowSearchResultNote();

    // Commands (frmDataSheetsListCommands.cpp).
    void DispatchTool(ListTool tool);
    bool BringWizardToFront();
    void MnuClick_Edit(int mode);
    void MnuClick_Del();
    void MnuClick_UndoDel();
    void MnuClick_Repair();
    void MnuClick_OpenRecycler();
    void MnuClick_Restore(const QString& path);
    void RestoreDumpBackup(const QString& path);
    void MnuClick_Backup();
    // `startFolder`: where a backup file dialog opens (else the backup folder, else the data-sheet
    // folder).
    QString OpenFileDialog(int kind, bool browseFolder, const QString& startFolder = QString());
    void ReleaseWizard();
    void SetCreateButtonsEnabled(bool enabled);

    // Migration between a file and the server (frmDataSheetsListMigrate.cpp).
    void SetUpMigrateTools();
    void ShowMigrateTools();
    void MnuClick_Migrate(bool toServer);

    // The client link manager (frmDataSheetsListClient.cpp).
    void SetUpClientLinkManager();
    const LinkCheck& ClientLinkCheck(const DataSheet& link);
    int ClientLinkIcon(const DataSheet& link);
    QString ClientLinkStatusText(const DataSheet& link);
    void ShowClientLinkStatusLine(bool recheck = false);
    bool OfferExistingLink(const QString& serverFile);
    void OpenExistingLink(std::shared_ptr<DataSheet> link);
    void MnuClick_Relink();

    QTreeView* lstDataSheets = nullptr;
    QLineEdit* txtSearch = nullptr;
    QLabel* lblNoMatch = nullptr;
    DataSheetListModel* m_model = nullptr;
    DataSheetListFilter* m_filter = nullptr;
    QWidget* picBottom = nullptr;
    QTimer* tmClient = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_reloadTimer = nullptr;
    QTimer* m_probeTimer = nullptr;
    int m_probeIntervalMs = 0;
    QPointer<QThread> m_looking;  // the look off the window's thread, until it is deleted
    bool m_lookRunning = false;   // ... until it has reported
    // The latest look at each server sheet, by location: a reload shows it until the next look.
    QHash<QString, SheetFileState> m_serverLooks;
    // Sheets an operation found damaged in this run: they keep that status across reloads until
    // a repair succeeds.
    QSet<QString> m_damaged;
    // Sheets (GUID in upper case) with backups but none recent that passed a restore drill.
    QSet<QString> m_backupUnverified;
    // While the user has not sized a column, the columns follow the window's width.
    bool m_columnsFollowWindow = true;
    bool m_fittingColumns = false;
    int m_loadCount = 0;
    QMap<ListTool, QAction*> m_tools;
    // Captions of the tools that read differently in one band.
    QMap<QMenu*, QMap<ListTool, QString>> m_bandCaptions;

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

// A file size in the repair report: "1.50 MB（1,572,864 字节）".
QString RepairSizeText(qint64 bytes);

}  // namespace ds::ui
