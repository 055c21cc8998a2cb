#include "support/FakeScheduler.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include "platform/Settings.h"

namespace ds::test {

QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

void WriteScript(const QString& path, const QString& text) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

FakeScheduler::FakeScheduler(const QString& folder, const QString& settingsFile)
    : m_folder(folder) {
    QDir().mkpath(folder);
    WriteScript(folder + "/systemctl", QStringLiteral(R"(#!/bin/sh
echo "$*" >> "%1/systemctl.log"
case "$2" in
  is-system-running) cat "%1/state" 2>/dev/null || echo offline; exit 0;;
  is-enabled) if [ -f "%2/$3" ]; then echo enabled; else echo disabled; exit 1; fi;;
  is-active) if [ -f "%2/$3" ]; then echo active; else echo inactive; exit 3; fi;;
esac
exit 0
)")
                                           .arg(folder, units()));
    WriteScript(folder + "/crontab", QStringLiteral(R"(#!/bin/sh
t="%1/crontab.txt"
case "$1" in
  -l) if [ -f "$t" ]; then cat "$t"; else echo "no crontab for tester" >&2; exit 1; fi;;
  -) cat > "$t";;
  -r) rm -f "$t";;
esac
)")
                                         .arg(folder));
    const QList<std::pair<QString, QString>> values = {
        {"UnitFolder", units()},
        {"Systemctl", folder + "/systemctl"},
        {"Crontab", folder + "/crontab"},
    };
    for (const auto& [key, value] : values) {
        if (settingsFile.isEmpty()) {
            Settings::set("BackupSchedule", key, value);
        } else {
            QSettings s(settingsFile, QSettings::IniFormat);
            s.setValue("BackupSchedule/" + key, value);
        }
    }
}

void FakeScheduler::setSystemdRunning(bool running) {
    QFile f(m_folder + "/state");
    f.open(QIODevice::WriteOnly);
    f.write(running ? "running\n" : "offline\n");
}

void FakeScheduler::replaceSystemctl(const QString& body) {
    WriteScript(m_folder + "/systemctl", "#!/bin/sh\n" + body);
}

QString FakeScheduler::systemctlLog() const { return ReadText(m_folder + "/systemctl.log"); }

QString FakeScheduler::crontab() const { return ReadText(m_folder + "/crontab.txt"); }

void FakeScheduler::setCrontab(const QString& text) {
    QFile f(m_folder + "/crontab.txt");
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
}

QStringList FakeScheduler::unitFiles() const {
    return QDir(units()).entryList(QDir::Files, QDir::Name);
}

QString FakeScheduler::unitName() const {
    const QStringList timers = QDir(units()).entryList({"*.timer"});
    return timers.isEmpty() ? QString() : timers.first().chopped(6);
}

}  // namespace ds::test
