// Installing, removing and asking about the schedule: systemctl and crontab, each started with
// an argument list (never through a shell).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include "dbtools/BackupSchedule.h"

namespace ds {
namespace {

constexpr int kProcessTimeoutMs = 60000;

const QStringList kRunningStates = {QStringLiteral("running"), QStringLiteral("degraded"),
                                    QStringLiteral("starting"), QStringLiteral("initializing"),
                                    QStringLiteral("maintenance")};

bool writeText(const QString& path, const QString& text, QString& error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        error = QStringLiteral("无法写入文件“") + path + QStringLiteral("”：") + f.errorString();
        return false;
    }
    return true;
}

}  // namespace

BackupScheduler::ProcessResult BackupScheduler::run(const QString& program, const QStringList& args,
                                                    const QByteArray& input) const {
    ProcessResult r;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.start();
    if (!p.waitForStarted(kProcessTimeoutMs)) {
        r.err = p.errorString();
        return r;
    }
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(kProcessTimeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = QStringLiteral("超时未结束");
        return r;
    }
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QString BackupScheduler::failure(const QString& what, const ProcessResult& r,
                                 const QString& program) const {
    QString text = what + QStringLiteral("失败（") + program + QStringLiteral("）");
    if (!r.err.isEmpty()) text += QStringLiteral("：\r\n") + r.err;
    return text;
}

BackupScheduler::Kind BackupScheduler::Choose() const {
    if (m_env.scheduler == QLatin1String("systemd")) return Kind::Systemd;
    if (m_env.scheduler == QLatin1String("cron")) return Kind::Cron;
    const ProcessResult r =
        run(m_env.systemctl, {QStringLiteral("--user"), QStringLiteral("is-system-running")});
    return kRunningStates.contains(r.out.trimmed()) ? Kind::Systemd : Kind::Cron;
}

bool BackupScheduler::Apply(const BackupScheduleConfig& config, QString& error) {
    if (config.frequency == BackupScheduleConfig::Frequency::Off) return Remove(error);
    error = Validate(config);
    if (!error.isEmpty()) return false;
    if (Choose() == Kind::Systemd) {
        // The old entry goes only once the new one is in place.
        if (!installSystemd(config, error)) return false;
        QString table;
        QString ignored;
        bool found = false;
        if (readCrontab(table, ignored)) WithoutCronBlock(table, &found);
        return !found || removeCron(error);
    }
    if (!installCron(config, error)) return false;
    return !systemdInstalled() || removeSystemd(error);
}

bool BackupScheduler::Remove(QString& error) {
    if (systemdInstalled() && !removeSystemd(error)) return false;
    QString table;
    QString readError;
    if (!readCrontab(table, readError)) return true;  // no crontab program: nothing of ours
    bool found = false;
    WithoutCronBlock(table, &found);
    return !found || removeCron(error);
}

// ---------------------------------------------------------------- systemd

bool BackupScheduler::systemdInstalled() const {
    return QFileInfo::exists(ServicePath()) || QFileInfo::exists(TimerPath());
}

bool BackupScheduler::installSystemd(const BackupScheduleConfig& config, QString& error) {
    if (!QDir().mkpath(m_env.unitFolder)) {
        error = QStringLiteral("无法建立文件夹“") + m_env.unitFolder + QStringLiteral("”。");
        return false;
    }
    // What was there before comes back when the new schedule cannot be enabled.
    struct Unit {
        QString path, text, before;
        bool existed;
    } units[] = {{ServicePath(), ServiceText(config), {}, false},
                 {TimerPath(), TimerText(config), {}, false}};
    for (Unit& u : units) {
        QFile f(u.path);
        u.existed = f.open(QIODevice::ReadOnly);
        if (u.existed) u.before = QString::fromUtf8(f.readAll());
    }
    auto rollBack = [&] {
        QString ignored;
        for (const Unit& u : units) {
            if (u.existed)
                writeText(u.path, u.before, ignored);
            else
                QFile::remove(u.path);
        }
        run(m_env.systemctl, {QStringLiteral("--user"), QStringLiteral("daemon-reload")});
    };
    for (const Unit& u : units)
        if (!writeText(u.path, u.text, error)) {
            rollBack();
            return false;
        }
    const QStringList steps[] = {
        {QStringLiteral("--user"), QStringLiteral("daemon-reload")},
        {QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"),
         UnitName() + QStringLiteral(".timer")},
        // A timer already running keeps its old time until it is restarted.
        {QStringLiteral("--user"), QStringLiteral("restart"),
         UnitName() + QStringLiteral(".timer")},
    };
    for (const QStringList& args : steps) {
        const ProcessResult r = run(m_env.systemctl, args);
        if (r.exitCode != 0) {
            error = failure(QStringLiteral("启用自动备份"), r,
                            m_env.systemctl + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
            rollBack();
            return false;
        }
    }
    return true;
}

bool BackupScheduler::removeSystemd(QString& error) {
    // Disabling a timer the manager no longer knows fails harmlessly; the files are what count.
    run(m_env.systemctl, {QStringLiteral("--user"), QStringLiteral("disable"),
                          QStringLiteral("--now"), UnitName() + QStringLiteral(".timer")});
    for (const QString& f : {TimerPath(), ServicePath()}) {
        if (QFileInfo::exists(f) && !QFile::remove(f)) {
            error = QStringLiteral("无法删除文件“") + f + QStringLiteral("”。");
            return false;
        }
    }
    const ProcessResult r =
        run(m_env.systemctl, {QStringLiteral("--user"), QStringLiteral("daemon-reload")});
    if (r.exitCode != 0 && Choose() == Kind::Systemd) {
        error = failure(QStringLiteral("停用自动备份"), r, m_env.systemctl);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- cron

bool BackupScheduler::readCrontab(QString& table, QString& error) const {
    const ProcessResult r = run(m_env.crontab, {QStringLiteral("-l")});
    if (r.exitCode == 0) {
        table = r.out;
        return true;
    }
    // "no crontab for <user>" is an empty table; any other failure must not be taken for one,
    // or writing ours would wipe the user's entries.
    if (r.exitCode > 0 && r.err.contains(QStringLiteral("no crontab"), Qt::CaseInsensitive)) {
        table.clear();
        return true;
    }
    error = r.exitCode < 0 ? QStringLiteral("系统中没有运行 systemd，也找不到 crontab 程序（") +
                                 m_env.crontab + QStringLiteral("），无法安排自动备份。")
                           : failure(QStringLiteral("读取计划任务"), r, m_env.crontab);
    return false;
}

bool BackupScheduler::writeCrontab(const QString& table, QString& error) {
    const ProcessResult r = run(m_env.crontab, {QStringLiteral("-")}, table.toLocal8Bit());
    if (r.exitCode != 0) {
        error = failure(QStringLiteral("写入计划任务"), r, m_env.crontab);
        return false;
    }
    return true;
}

bool BackupScheduler::installCron(const BackupScheduleConfig& config, QString& error) {
    QString table;
    if (!readCrontab(table, error)) return false;
    QString rest = WithoutCronBlock(table);
    if (!rest.isEmpty() && !rest.endsWith(QLatin1Char('\n'))) rest += QLatin1Char('\n');
    return writeCrontab(rest + CronBlock(config), error);
}

bool BackupScheduler::removeCron(QString& error) {
    QString table;
    if (!readCrontab(table, error)) return false;
    bool found = false;
    const QString rest = WithoutCronBlock(table, &found);
    if (!found) return true;
    if (rest.trimmed().isEmpty()) {
        // Nothing else in it: remove the table rather than leave an empty one behind.
        const ProcessResult r = run(m_env.crontab, {QStringLiteral("-r")});
        if (r.exitCode == 0) return true;
    }
    return writeCrontab(rest, error);
}

// ---------------------------------------------------------------- state

BackupScheduler::State BackupScheduler::Query() const {
    State s;
    if (systemdInstalled()) {
        s.kind = Kind::Systemd;
        const QString timer = UnitName() + QStringLiteral(".timer");
        const ProcessResult enabled =
            run(m_env.systemctl, {QStringLiteral("--user"), QStringLiteral("is-enabled"), timer});
        const ProcessResult active =
            run(m_env.systemctl, {QStringLiteral("--user"), QStringLiteral("is-active"), timer});
        s.active = enabled.out.trimmed() == QLatin1String("enabled") &&
                   active.out.trimmed() == QLatin1String("active");
        s.detail =
            QStringLiteral("systemd 定时器 ") + timer + QStringLiteral("：") +
            (enabled.out.trimmed().isEmpty() ? QStringLiteral("未知") : enabled.out.trimmed()) +
            QStringLiteral(" / ") +
            (active.out.trimmed().isEmpty() ? QStringLiteral("未知") : active.out.trimmed());
        return s;
    }
    QString table;
    QString error;
    if (readCrontab(table, error)) {
        bool found = false;
        WithoutCronBlock(table, &found);
        if (found) {
            s.kind = Kind::Cron;
            s.active = true;
            s.detail = QStringLiteral("crontab 中的计划任务 ") + UnitName();
        }
    }
    return s;
}

}  // namespace ds
