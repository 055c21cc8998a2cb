#pragma once
// "选项...": the default backup folder and the automatic backup (off, daily at a time, weekly on
// a day; all data sheets or chosen ones; how many backups each keeps; verify after each). "确定"
// writes and enables the system's schedule (BackupScheduler) or removes it, and only then stores
// the choices. The window shows whether the schedule is active and how its last run went.
// "第二备份位置" is the second copy of every new backup (SecondCopy.h): a folder, its own number of
// generations, and optionally encryption with the passphrase in a file the user keeps.
#include <QDialog>

#include "dbtools/BackupSchedule.h"
#include "dbtools/SecondCopy.h"
#include "ui/host/IUIView.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace ds::ui {

class frmOptions : public QDialog, public IUIView {
    Q_OBJECT
  public:
    // `showHidden`: hidden data sheets are offered too (as the list window shows them).
    explicit frmOptions(bool showHidden, QWidget* owner = nullptr);
    ~frmOptions() override;

    void ViewUpdate() override;

    // The choices as the controls hold them.
    BackupScheduleConfig Config() const;
    SecondCopyConfig SecondConfig() const;
    // Reads the schedule's state and its last run again.
    void RefreshState();

    void btnOk_Click();
    void btnBrowse_Click();

    QLineEdit* txtBackupFolder = nullptr;
    QPushButton* btnBrowse = nullptr;
    QRadioButton* rdOff = nullptr;
    QRadioButton* rdDaily = nullptr;
    QRadioButton* rdWeekly = nullptr;
    QComboBox* cmbWeekDay = nullptr;
    QTimeEdit* tmeAt = nullptr;
    QRadioButton* rdAllSheets = nullptr;
    QRadioButton* rdChosenSheets = nullptr;
    QListWidget* lstSheets = nullptr;
    QSpinBox* spnKeep = nullptr;
    QCheckBox* chkVerify = nullptr;
    QLineEdit* txtSecondFolder = nullptr;
    QPushButton* btnSecondBrowse = nullptr;
    QSpinBox* spnSecondKeep = nullptr;
    QCheckBox* chkSecondEncrypt = nullptr;
    QLineEdit* txtPassphraseFile = nullptr;
    QPushButton* btnPassphraseBrowse = nullptr;
    // A restore drill of each new backup after the run; the days after which a sheet whose newest
    // drilled backup is older is marked "备份未验证" in the list.
    QCheckBox* chkDrill = nullptr;
    QSpinBox* spnDrillDays = nullptr;
    QLabel* lblState = nullptr;
    QLabel* lblLastRun = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

  private:
    void BuildControls();
    QGroupBox* BuildScheduleBox();
    QGroupBox* BuildSecondCopyBox();
    void LoadSheets(bool showHidden);
    void Fill(const BackupScheduleConfig& config);
    void UpdateEnabled();

    // Chosen sheets the list does not show (hidden ones): kept as they were.
    QStringList m_unlistedChosen;
};

// Opens the options window modally.
void ShowOptions(QWidget* owner, bool showHidden);

}  // namespace ds::ui
