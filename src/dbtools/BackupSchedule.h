#pragma once
// Backups on a schedule, carried out by the system rather than by a running window: a systemd
// user timer and service, or, where systemd does not run, an entry in the user's crontab. Both
// call the administrator's command line (`datasheet-admin ... backup ... --keep N --scheduled`,
// with `--drill` when each new backup is to be drilled),
// which records each run in the settings store, where the options window reads it.
//
// The schedule's choices live in the settings store, section "BackupSchedule"; the backup folder
// is the default backup folder ("dbCfg"/"BackupDeftPath"). The same section may name the unit
// folder, the systemctl and crontab programs, the administrator program and the scheduler
// ("systemd", "cron", or "auto"), so tests and unusual set-ups never touch the user's own.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

namespace ds {

struct BackupScheduleConfig {
    enum class Frequency { Off, Daily, Weekly };

    Frequency frequency = Frequency::Off;
    QTime time = QTime(2, 30);
    int weekDay = 1;  // 1 Monday ... 7 Sunday
    bool allSheets = true;
    QStringList sheetGuids;  // when not all sheets
    int keep = 14;           // backups kept per data sheet
    bool verify = true;      // each backup checked again once written
    bool drill = false;      // each sheet's new backup restored in a restore drill after the run
    QString folder;          // the default backup folder

    static BackupScheduleConfig Load();
    void Save() const;

    // The first time after `now` the schedule runs (minutes, no seconds); invalid when off.
    QDateTime NextRun(const QDateTime& now) const;
};

// "周一" ... "周日" for 1 ... 7.
QString WeekDayName(int day);

// The last scheduled run, as the administrator's command line recorded it.
struct BackupRunRecord {
    QDateTime started;
    QDateTime finished;  // invalid while running, or when the run was cut short
    int status = -1;     // the command's exit status
    QString result;      // one line in the user's words

    bool known() const { return started.isValid(); }
};

namespace BackupRunLog {
void begin(const QDateTime& when);
void finish(const QDateTime& when, int status, const QString& result);
BackupRunRecord last();
}  // namespace BackupRunLog

// Where and with what the schedule is carried out.
struct SchedulerEnvironment {
    QString unitFolder;    // systemd user units; default ~/.config/systemd/user
    QString systemctl;     // default "systemctl"
    QString crontab;       // default "crontab"
    QString adminProgram;  // default datasheet-admin beside this program or in the program folder
    QString scheduler;     // "auto" (default), "systemd" or "cron"
    QString programFolder;
    QString settingsFile;

    static SchedulerEnvironment FromSettings();
};

class BackupScheduler {
  public:
    enum class Kind { None, Systemd, Cron };

    struct State {
        Kind kind = Kind::None;  // where the schedule is installed
        bool active = false;     // installed and enabled
        QString detail;          // what the system said, for the window
    };

    explicit BackupScheduler(SchedulerEnvironment env);

    // "datasheet-backup-<8 hex digits of the program folder>": one schedule per installation.
    QString UnitName() const;
    QString ServicePath() const;
    QString TimerPath() const;

    // The administrator's command line a run executes, program first.
    QStringList CommandLine(const BackupScheduleConfig& config) const;
    QString OnCalendar(const BackupScheduleConfig& config) const;
    QString ServiceText(const BackupScheduleConfig& config) const;
    QString TimerText(const BackupScheduleConfig& config) const;
    // The crontab block (marker lines around the entry), ending with a line break.
    QString CronBlock(const BackupScheduleConfig& config) const;
    // `table` without this installation's block.
    QString WithoutCronBlock(const QString& table, bool* found = nullptr) const;

    // Why the choices cannot be scheduled; empty when they can.
    QString Validate(const BackupScheduleConfig& config) const;

    // Whether a systemd user manager answers (else crontab is used).
    Kind Choose() const;
    // Installs the schedule (and removes it from the other scheduler), or removes it when the
    // frequency is Off. False with `error` (Chinese, with what the system said) on failure.
    bool Apply(const BackupScheduleConfig& config, QString& error);
    bool Remove(QString& error);
    State Query() const;

  private:
    struct ProcessResult {
        int exitCode = -1;  // -1: could not be started or did not finish
        QString out;
        QString err;
    };
    ProcessResult run(const QString& program, const QStringList& args,
                      const QByteArray& input = QByteArray()) const;
    bool installSystemd(const BackupScheduleConfig& config, QString& error);
    bool removeSystemd(QString& error);
    bool readCrontab(QString& table, QString& error) const;
    bool writeCrontab(const QString& table, QString& error);
    bool installCron(const BackupScheduleConfig& config, QString& error);
    bool removeCron(QString& error);
    bool systemdInstalled() const;
    QString failure(const QString& what, const ProcessResult& r, const QString& program) const;

    SchedulerEnvironment m_env;
};

}  // namespace ds
