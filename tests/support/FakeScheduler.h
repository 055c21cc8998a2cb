#pragma once
// Stand-ins for systemctl and crontab, so schedule tests never touch the user's own: shell
// scripts in a folder of the test that log their arguments, keep the crontab in a file and
// answer "is-enabled" / "is-active" from the unit files present. The settings store is pointed
// at them (and at a unit folder of the test).
#include <QString>

namespace ds::test {

class FakeScheduler {
  public:
    // `folder`: where the scripts, the log, the crontab file and the unit folder go. `settingsFile`
    // empty: the settings store in use (Settings::set); otherwise that ini file.
    FakeScheduler(const QString& folder, const QString& settingsFile = QString());

    // What "systemctl --user is-system-running" answers.
    void setSystemdRunning(bool running);
    // Replaces systemctl with another script body (after "#!/bin/sh").
    void replaceSystemctl(const QString& body);

    QString units() const { return m_folder + "/units"; }
    QString systemctlLog() const;
    QString crontab() const;  // "<missing>" when there is none
    void setCrontab(const QString& text);
    // The unit files present, by name.
    QStringList unitFiles() const;
    // The name of the installed timer without ".timer"; empty when none.
    QString unitName() const;

  private:
    QString m_folder;
};

QString ReadText(const QString& path);
void WriteScript(const QString& path, const QString& text);

}  // namespace ds::test
