#pragma once
// "备份恢复": the backups the program knows of, one row each with the data sheet it belongs to,
// when it was made, its size, its kind and whether it passed its check, newest first; "浏览..."
// opens the file dialog for any other backup. The window is as wide as its rows need (within the
// screen) and shows dates in one form whatever the machine's language.
#include <QDateTime>
#include <QDialog>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace ds::ui {

struct KnownBackup {
    QString path;
    QString sheetName;  // empty: the data sheet is not in the list
    QDateTime time;
    qint64 size = 0;
    QString kind;                  // "账套副本", "压缩备份", "服务器账套备份"
    std::optional<bool> verified;  // unset: never checked
};

// The backups of `sheets` (GUID, name) in the backup record whose files are still there, and the
// backup files of the backup folders that the record does not hold, newest first.
std::vector<KnownBackup> FindKnownBackups(const std::vector<std::pair<QString, QString>>& sheets);

// The date-time text of the chooser: "2026-03-12 02:30:04" on any machine.
QString BackupTimeText(const QDateTime& time);

class frmBackupChooser : public QDialog {
    Q_OBJECT
  public:
    // `browse` opens the file dialog in the folder it is given (that of the selected backup) and
    // returns the file chosen there (empty when none).
    using Browse = std::function<QString(const QString& startFolder)>;
    frmBackupChooser(std::vector<KnownBackup> backups, Browse browse, QWidget* owner = nullptr);

    // The backup chosen, once the window is accepted.
    QString ChosenPath() const { return m_chosen; }

    void btnRestore_Click();
    void btnBrowse_Click();

    QTreeWidget* lstBackups = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnRestore = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

  private:
    void BuildControls();
    void FillList();
    void FitToContent();

    std::vector<KnownBackup> m_backups;
    Browse m_browse;
    QString m_chosen;
};

// Lets the user choose a backup to restore: the chooser when the program knows of backups, the
// file dialog straight away when it knows of none. Empty when nothing was chosen.
QString ChooseBackupToRestore(QWidget* owner,
                              const std::vector<std::pair<QString, QString>>& sheets,
                              const frmBackupChooser::Browse& browse);

}  // namespace ds::ui
