// The schedule's choices, the record of its runs, and the texts written for the system: the
// systemd units and the crontab block. Installing them is BackupScheduler.cpp.
#include "dbtools/BackupSchedule.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "dbtools/DBTool.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"

namespace ds {
namespace {

const QString kSection = QStringLiteral("BackupSchedule");

QString get(const char* key, const QString& fallback = QString()) {
    return Settings::get(kSection, QString::fromLatin1(key), fallback);
}
void set(const char* key, const QString& value) {
    Settings::set(kSection, QString::fromLatin1(key), value);
}

const char* const kFrequencies[] = {"off", "daily", "weekly"};
const char* const kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

bool hasControlCharacter(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// One argument of ExecStart: in double quotes, with systemd's escapes for the backslash, the
// quote, specifiers (%) and variables ($).
QString systemdQuote(const QString& arg) {
    QString out;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            out += c;  // doubled
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// One argument of a crontab command: quoted for the shell cron hands it to, with cron's own
// escape for "%" (which it would turn into a line break).
QString cronQuote(const QString& arg) {
    QString q = arg;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    q.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString executableBeside(const QString& folder) {
    const QString f = QDir(folder).filePath(QStringLiteral("datasheet-admin"));
    return QFileInfo(f).isExecutable() ? f : QString();
}

}  // namespace

// ---------------------------------------------------------------- choices

QString WeekDayName(int day) {
    static const char* const names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    return day >= 1 && day <= 7 ? QString::fromUtf8(names[day - 1]) : QString();
}

QDateTime BackupScheduleConfig::NextRun(const QDateTime& now) const {
    if (frequency == Frequency::Off || !time.isValid()) return {};
    const QTime at(time.hour(), time.minute());
    QDateTime next = now;
    next.setTime(at);
    if (next <= now) next = next.addDays(1);
    if (frequency == Frequency::Weekly)
        while (next.date().dayOfWeek() != weekDay) next = next.addDays(1);
    return next;
}

BackupScheduleConfig BackupScheduleConfig::Load() {
    BackupScheduleConfig c;
    const QString f = get("Frequency", QStringLiteral("off"));
    for (int i = 0; i < 3; ++i)
        if (f == QLatin1String(kFrequencies[i])) c.frequency = static_cast<Frequency>(i);
    const QTime t = QTime::fromString(get("Time"), QStringLiteral("HH:mm"));
    if (t.isValid()) c.time = t;
    const int day = get("WeekDay", QStringLiteral("1")).toInt();
    if (day >= 1 && day <= 7) c.weekDay = day;
    const QString sheets = get("Sheets", QStringLiteral("all"));
    c.allSheets = sheets == QLatin1String("all");
    if (!c.allSheets) c.sheetGuids = sheets.split(QLatin1Char(','), Qt::SkipEmptyParts);
    bool ok = false;
    const int keep = get("Keep", QStringLiteral("14")).toInt(&ok);
    if (ok && keep >= 1) c.keep = keep;
    c.verify = get("Verify", QStringLiteral("1")) != QLatin1String("0");
    c.drill = get("Drill", QStringLiteral("0")) == QLatin1String("1");
    c.folder = DBTool::BackupDefaultPath();
    return c;
}

void BackupScheduleConfig::Save() const {
    set("Frequency", QString::fromLatin1(kFrequencies[static_cast<int>(frequency)]));
    set("Time", time.toString(QStringLiteral("HH:mm")));
    set("WeekDay", QString::number(weekDay));
    set("Sheets", allSheets ? QStringLiteral("all") : sheetGuids.join(QLatin1Char(',')));
    set("Keep", QString::number(keep));
    set("Verify", verify ? QStringLiteral("1") : QStringLiteral("0"));
    set("Drill", drill ? QStringLiteral("1") : QStringLiteral("0"));
    DBTool::SaveBackupDefaultPath(folder);
}

// ---------------------------------------------------------------- runs

namespace BackupRunLog {

void begin(const QDateTime& when) {
    set("LastRunStarted", when.toString(kStamp));
    Settings::remove(kSection, QStringLiteral("LastRunFinished"));
    Settings::remove(kSection, QStringLiteral("LastRunStatus"));
    Settings::remove(kSection, QStringLiteral("LastRunResult"));
}

void finish(const QDateTime& when, int status, const QString& result) {
    set("LastRunFinished", when.toString(kStamp));
    set("LastRunStatus", QString::number(status));
    set("LastRunResult", result);
}

BackupRunRecord last() {
    BackupRunRecord r;
    r.started = QDateTime::fromString(get("LastRunStarted"), kStamp);
    r.finished = QDateTime::fromString(get("LastRunFinished"), kStamp);
    bool ok = false;
    const int status = get("LastRunStatus").toInt(&ok);
    r.status = ok ? status : -1;
    r.result = get("LastRunResult");
    return r;
}

}  // namespace BackupRunLog

// ---------------------------------------------------------------- environment

SchedulerEnvironment SchedulerEnvironment::FromSettings() {
    SchedulerEnvironment e;
    e.unitFolder = get("UnitFolder");
    if (e.unitFolder.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
        e.unitFolder = config + QStringLiteral("/systemd/user");
    }
    e.systemctl = get("Systemctl", QStringLiteral("systemctl"));
    e.crontab = get("Crontab", QStringLiteral("crontab"));
    e.scheduler = get("Scheduler", QStringLiteral("auto"));
    e.programFolder = ds::programFolder();
    e.settingsFile = QFileInfo(Settings::filePath()).absoluteFilePath();
    e.adminProgram = get("AdminProgram");
    if (e.adminProgram.isEmpty() && QCoreApplication::instance())
        e.adminProgram = executableBeside(QCoreApplication::applicationDirPath());
    if (e.adminProgram.isEmpty()) e.adminProgram = executableBeside(e.programFolder);
    if (e.adminProgram.isEmpty())
        e.adminProgram = QDir(e.programFolder).filePath(QStringLiteral("datasheet-admin"));
    return e;
}

// ---------------------------------------------------------------- texts

BackupScheduler::BackupScheduler(SchedulerEnvironment env) : m_env(std::move(env)) {}

QString BackupScheduler::UnitName() const {
    const QByteArray h = QCryptographicHash::hash(QDir::cleanPath(m_env.programFolder).toUtf8(),
                                                  QCryptographicHash::Sha1)
                             .toHex()
                             .left(8);
    return QStringLiteral("datasheet-backup-") + QString::fromLatin1(h);
}

QString BackupScheduler::ServicePath() const {
    return QDir(m_env.unitFolder).filePath(UnitName() + QStringLiteral(".service"));
}

QString BackupScheduler::TimerPath() const {
    return QDir(m_env.unitFolder).filePath(UnitName() + QStringLiteral(".timer"));
}

QStringList BackupScheduler::CommandLine(const BackupScheduleConfig& c) const {
    QStringList args{m_env.adminProgram,       QStringLiteral("--program-folder"),
                     m_env.programFolder,      QStringLiteral("--settings"),
                     m_env.settingsFile,       QStringLiteral("backup"),
                     QStringLiteral("--to"),   QFileInfo(c.folder).absoluteFilePath(),
                     QStringLiteral("--keep"), QString::number(c.keep)};
    if (c.verify) args << QStringLiteral("--verify");
    if (c.drill) args << QStringLiteral("--drill");
    args << QStringLiteral("--scheduled");
    if (c.allSheets)
        args << QStringLiteral("--all");
    else
        args << QStringLiteral("--") << c.sheetGuids;
    return args;
}

QString BackupScheduler::OnCalendar(const BackupScheduleConfig& c) const {
    const QString at =
        QStringLiteral("*-*-* ") + c.time.toString(QStringLiteral("HH:mm")) + QStringLiteral(":00");
    if (c.frequency == BackupScheduleConfig::Frequency::Weekly)
        return QString::fromLatin1(kDayNames[c.weekDay - 1]) + QLatin1Char(' ') + at;
    return at;
}

QString BackupScheduler::ServiceText(const BackupScheduleConfig& c) const {
    QStringList quoted;
    for (const QString& a : CommandLine(c)) quoted << systemdQuote(a);
    return QStringLiteral(
               "# 由账套管理器写入，请在“选项...”中修改。\n"
               "[Unit]\n"
               "Description=账套管理器自动备份\n"
               "\n"
               "[Service]\n"
               "Type=oneshot\n"
               "Nice=10\n"
               "ExecStart=") +
           quoted.join(QLatin1Char(' ')) + QLatin1Char('\n');
}

QString BackupScheduler::TimerText(const BackupScheduleConfig& c) const {
    return QStringLiteral(
               "# 由账套管理器写入，请在“选项...”中修改。\n"
               "[Unit]\n"
               "Description=账套管理器自动备份计划\n"
               "\n"
               "[Timer]\n"
               "OnCalendar=") +
           OnCalendar(c) +
           QStringLiteral(
               "\n"
               "Persistent=true\n"
               "Unit=") +
           UnitName() +
           QStringLiteral(
               ".service\n"
               "\n"
               "[Install]\n"
               "WantedBy=timers.target\n");
}

QString BackupScheduler::CronBlock(const BackupScheduleConfig& c) const {
    QString when = QString::number(c.time.minute()) + QLatin1Char(' ') +
                   QString::number(c.time.hour()) + QStringLiteral(" * * ");
    when += c.frequency == BackupScheduleConfig::Frequency::Weekly
                ? QString::number(c.weekDay % 7)  // cron counts Sunday as 0
                : QStringLiteral("*");
    QStringList quoted;
    for (const QString& a : CommandLine(c)) quoted << cronQuote(a);
    return QStringLiteral("# BEGIN ") + UnitName() +
           QStringLiteral(" 账套管理器自动备份，请在“选项...”中修改\n") + when + QLatin1Char(' ') +
           quoted.join(QLatin1Char(' ')) + QStringLiteral("\n# END ") + UnitName() +
           QLatin1Char('\n');
}

QString BackupScheduler::WithoutCronBlock(const QString& table, bool* found) const {
    const QString begin = QStringLiteral("# BEGIN ") + UnitName();
    const QString end = QStringLiteral("# END ") + UnitName();
    QStringList kept;
    bool inside = false;
    if (found) *found = false;
    for (const QString& line : table.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!inside && (t == begin || t.startsWith(begin + QLatin1Char(' ')))) {
            inside = true;
            if (found) *found = true;
            continue;
        }
        if (inside) {
            if (t == end) inside = false;
            continue;
        }
        kept << line;
    }
    QString out = kept.join(QLatin1Char('\n'));
    while (out.endsWith(QStringLiteral("\n\n"))) out.chop(1);
    if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) out += QLatin1Char('\n');
    if (out == QLatin1String("\n")) out.clear();
    return out;
}

QString BackupScheduler::Validate(const BackupScheduleConfig& c) const {
    if (c.frequency == BackupScheduleConfig::Frequency::Off) return QString();
    if (c.folder.trimmed().isEmpty()) return QStringLiteral("请选择默认备份文件夹。");
    if (!QFileInfo(c.folder).isDir())
        return QStringLiteral("备份文件夹“") + c.folder + QStringLiteral("”不存在。");
    if (!c.allSheets && c.sheetGuids.isEmpty())
        return QStringLiteral("请至少选择一个要自动备份的账套。");
    if (c.keep < 1) return QStringLiteral("每个账套保留的备份份数至少为 1。");
    if (!c.time.isValid() || c.weekDay < 1 || c.weekDay > 7)
        return QStringLiteral("备份时间无效。");
    if (!QFileInfo(m_env.adminProgram).isExecutable())
        return QStringLiteral("找不到管理员命令行程序“") + m_env.adminProgram +
               QStringLiteral("”，无法安排自动备份。");
    for (const QString& a : CommandLine(c))
        if (hasControlCharacter(a))
            return QStringLiteral("“") + a +
                   QStringLiteral("”中含有换行等控制字符，无法写入计划任务。");
    return QString();
}

}  // namespace ds
