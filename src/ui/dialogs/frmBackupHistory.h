#pragma once
// "备份历史": every backup of one data sheet found in the backup folders, newest first, with its
// time, size and verify result. "校验" checks the selected one again, "恢复为新账套" hands it to
// the restore wizard, "恢复到原账套" puts its data back into the data sheet itself (behind a
// verified safety copy, the registration unchanged). "恢复演练" restores the selected one into a
// scratch place and counts its rows (records/RestoreDrill.h); the list shows each backup's last
// drill. "导出 CSV..." / "导出 PDF..." write the sheet's backup register into a chosen folder.
#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "databook/DataSheet.h"
#include "dbtools/BackupHistory.h"
#include "ui/host/IUIView.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace ds::ui {

class frmBackupHistory : public QDialog, public IUIView {
    Q_OBJECT
  public:
    frmBackupHistory(std::shared_ptr<DataSheet> sheet, QWidget* owner = nullptr);
    ~frmBackupHistory() override;

    void ViewUpdate() override;

    // Finds the backups again and fills the list.
    void LoadBackups();
    // The selected backup's path; empty when none is selected.
    QString SelectedPath() const;

    void btnVerify_Click();
    void btnRestoreNew_Click();
    void btnRestoreOver_Click();
    void btnDrill_Click();
    // Writes the register into `folder` (asked for when empty); the file written, or empty.
    QString ExportRegister(bool pdf, const QString& folder = QString());

    // "恢复为新账套" closes the window; the caller then opens the wizard with this file.
    QString RestoreAsNewPath() const { return m_restoreAsNew; }
    // Set when the sheet's data were replaced: the caller reloads its list.
    bool SheetRestored() const { return m_restored; }

    QTreeWidget* lstBackups = nullptr;
    QLabel* lblFolders = nullptr;
    QPushButton* btnVerify = nullptr;
    QPushButton* btnRestoreNew = nullptr;
    QPushButton* btnRestoreOver = nullptr;
    QPushButton* btnDrill = nullptr;
    QPushButton* btnExportCsv = nullptr;
    QPushButton* btnExportPdf = nullptr;
    QPushButton* btnClose = nullptr;

  private:
    void BuildControls();
    void UpdateButtons();

    std::shared_ptr<DataSheet> m_sheet;
    std::vector<BackupFile> m_backups;
    QString m_restoreAsNew;
    bool m_restored = false;
};

// Opens the history of `sheet` modally (a message when none is selected). `restoreAsNew` gets the
// backup the user wants restored as a new data sheet; `reload` runs when the sheet was restored.
void ShowBackupHistory(QWidget* owner, std::shared_ptr<DataSheet> sheet,
                       const std::function<void(const QString&)>& restoreAsNew,
                       const std::function<void()>& reload);

}  // namespace ds::ui
