// restore FILE --over GUID, the schedule of backups (show, set, off), and the record of the runs
// the schedule starts.
#include <QDateTime>
#include <QFileInfo>

#include "admin/AdminCommands.h"
#include "admin/AdminExit.h"
#include "dbtools/BackupSchedule.h"
#include "dbtools/RestoreOver.h"
#include "platform/Clock.h"

namespace ds::admin {
namespace {

using Frequency = BackupScheduleConfig::Frequency;

const char* const kWeekDaysLatin[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

QString statusWords(int status) {
    switch (status) {
        case ExitOk:
            return QStringLiteral("成功");
        case ExitUsage:
            return QStringLiteral("命令行有误");
        case ExitNotFound:
            return QStringLiteral("未找到账套、文件或文件夹");
        case ExitRefused:
            return QStringLiteral("被拒绝");
        case ExitInUse:
            return QStringLiteral("文件正在使用中");
        case ExitDamaged:
            return QStringLiteral("文件损坏或未通过校验");
        case ExitDeclined:
            return QStringLiteral("未确认");
        case ExitSystemFileMissing:
            return QStringLiteral("工作组文件丢失");
        case ExitNoPermission:
            return QStringLiteral("没有权限");
        case ExitUnreadable:
            return QStringLiteral("文件无法读取");
        case ExitUnreachable:
            return QStringLiteral("服务器账套不可用");
        default:
            return QStringLiteral("失败");
    }
}

// "1".."7", "mon".."sun" or "周一".."周日"; 0 when it is none of them.
int parseWeekDay(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok) return n >= 1 && n <= 7 ? n : 0;
    for (int i = 0; i < 7; ++i)
        if (t.compare(QLatin1String(kWeekDaysLatin[i]), Qt::CaseInsensitive) == 0 ||
            t == WeekDayName(i + 1) || t == QStringLiteral("星期") + WeekDayName(i + 1).mid(1))
            return i + 1;
    return 0;
}

QString describe(const BackupScheduleConfig& c) {
    const QString at = c.time.toString(QStringLiteral("HH:mm"));
    switch (c.frequency) {
        case Frequency::Daily:
            return QStringLiteral("每天 ") + at;
        case Frequency::Weekly:
            return QStringLiteral("每") + WeekDayName(c.weekDay) + QLatin1Char(' ') + at;
        default:
            return QStringLiteral("关闭");
    }
}

int exitFor(const RestoreOverResult& r) {
    // A failure raised on the way says more by its error number (workgroup, permission, ...).
    if (r.errorNumber != 0) {
        if (const int s = exitForError(r.errorNumber); s != ExitFailed) return s;
    }
    switch (r.status) {
        case RestoreOverStatus::Done:
            return ExitOk;
        case RestoreOverStatus::Declined:
            return ExitDeclined;
        case RestoreOverStatus::NotFound:
            return ExitNotFound;
        case RestoreOverStatus::InUse:
            return ExitInUse;
        case RestoreOverStatus::Damaged:
            return ExitDamaged;
        case RestoreOverStatus::Refused:
            return ExitRefused;
        default:
            return ExitFailed;
    }
}

}  // namespace

// ---------------------------------------------------------------- restore --over

int AdminCommands::restoreOver(const Invocation& inv) {
    if (inv.positional.size() != 1) {
        m_host.note(QStringLiteral("restore --over 需要一个备份文件。"));
        return ExitUsage;
    }
    for (const char* key : {"name", "code", "company", "folder", "remark"})
        if (inv.given(QString::fromLatin1(key))) {
            m_host.note(QStringLiteral("restore --over 保留账套的登记信息，不能与 --") +
                        QString::fromLatin1(key) + QStringLiteral(" 同用。"));
            return ExitUsage;
        }
    const RestoreOverResult r =
        RestoreOverDataSheet(QFileInfo(inv.positional.first()).absoluteFilePath(),
                             inv.value(QStringLiteral("over")), inv.value(QStringLiteral("to")));
    if (r.status == RestoreOverStatus::Done && !r.safetyCopy.isEmpty()) print(r.safetyCopy);
    return exitFor(r);
}

// ---------------------------------------------------------------- scheduled runs

int AdminCommands::scheduledBackup(const Invocation& inv) {
    BackupRunLog::begin(Clock::now());
    int status = ExitFailed;
    try {
        status = backupSheets(inv);
    } catch (const AppError& e) {
        // The status the command line ends with for this error (see runAdmin).
        BackupRunLog::finish(Clock::now(), exitForError(e.number()),
                             QStringLiteral("备份失败：") + e.description());
        raiseRunAlert(QStringLiteral("自动备份"), QStringLiteral("备份失败：") + e.description());
        throw;
    }
    QString result =
        QStringLiteral("已备份 ") + QString::number(m_backupsWritten) + QStringLiteral(" 个账套");
    if (status != ExitOk) {
        result += QStringLiteral("；") + statusWords(status);
        if (!m_backupFailures.isEmpty())
            result += QStringLiteral("：") + m_backupFailures.join(QStringLiteral("、"));
    }
    if (!m_secondCopyFailures.isEmpty())
        result += QStringLiteral("；复制到第二备份位置失败：") +
                  m_secondCopyFailures.join(QStringLiteral("、"));
    // A backup whose second copy failed is kept; the failed copy is shown all the same.
    if (!m_secondCopyFailures.isEmpty())
        raiseRunAlert(QStringLiteral("第二备份位置"),
                      QStringLiteral("复制到第二备份位置失败：") +
                          m_secondCopyFailures.join(QStringLiteral("、")));
    if (status != ExitOk) raiseRunAlert(QStringLiteral("自动备份"), result);
    // Each sheet's new backup is drilled; a failed drill is a failed run as well.
    if (inv.has(QStringLiteral("drill"))) {
        QStringList failures;
        const int drilled = drillSheets(inv, &failures);
        if (!failures.isEmpty()) {
            result += QStringLiteral("；恢复演练未通过：") + failures.join(QStringLiteral("、"));
            raiseRunAlert(QStringLiteral("恢复演练"), failures.join(QLatin1Char('\n')));
        }
        if (status == ExitOk) status = drilled;
    }
    BackupRunLog::finish(Clock::now(), status, result);
    return status;
}

void RecordUnpreparedScheduledRun(const Invocation& inv, int status, const QString& why) {
    if (inv.command != QLatin1String("backup") || !inv.has(QStringLiteral("scheduled"))) return;
    // Without its settings file the run has nowhere of its own to be recorded.
    if (inv.given(QStringLiteral("settings")) &&
        !QFileInfo(QFileInfo(inv.value(QStringLiteral("settings"))).absolutePath()).isDir())
        return;
    const QDateTime now = Clock::now();
    BackupRunLog::begin(now);
    const QString text = QStringLiteral("未能开始备份：") +
                         (why.isEmpty() ? QStringLiteral("程序文件夹或账套库不存在") : why) +
                         QStringLiteral("（") + statusWords(status) + QStringLiteral("）");
    BackupRunLog::finish(now, status, text);
    raiseRunAlert(QStringLiteral("自动备份"), text);
}

// ---------------------------------------------------------------- schedule

int AdminCommands::schedule(const Invocation& inv) {
    const QString sub = inv.positional.value(0);
    if (inv.positional.size() != 1 ||
        !QStringList{QStringLiteral("show"), QStringLiteral("set"), QStringLiteral("off")}.contains(
            sub)) {
        m_host.note(QStringLiteral("schedule 需要 show、set 或 off。"));
        return ExitUsage;
    }
    if (sub == QLatin1String("show")) return scheduleShow();
    if (sub == QLatin1String("set")) return scheduleSet(inv);
    BackupScheduler scheduler(SchedulerEnvironment::FromSettings());
    QString error;
    if (!scheduler.Remove(error)) {
        m_host.note(QStringLiteral("无法停用自动备份：") + error);
        return ExitFailed;
    }
    BackupScheduleConfig c = BackupScheduleConfig::Load();
    c.frequency = Frequency::Off;
    c.Save();
    m_host.note(QStringLiteral("自动备份已停用。"));
    return ExitOk;
}

int AdminCommands::scheduleSet(const Invocation& inv) {
    BackupScheduleConfig c = BackupScheduleConfig::Load();
    const bool daily = inv.has(QStringLiteral("daily"));
    const bool weekly = inv.given(QStringLiteral("weekly"));
    if (daily == weekly || !inv.given(QStringLiteral("at"))) {
        m_host.note(
            QStringLiteral("schedule set 需要 --daily 或 --weekly 星期，以及 --at 时:分。"));
        return ExitUsage;
    }
    c.frequency = daily ? Frequency::Daily : Frequency::Weekly;
    c.time = QTime::fromString(inv.value(QStringLiteral("at")).trimmed(), QStringLiteral("H:mm"));
    if (!c.time.isValid()) {
        m_host.note(QStringLiteral("--at 需要 时:分，例如 02:30。"));
        return ExitUsage;
    }
    if (weekly && !(c.weekDay = parseWeekDay(inv.value(QStringLiteral("weekly"))))) {
        m_host.note(QStringLiteral("--weekly 需要 1-7、mon-sun 或 周一-周日。"));
        return ExitUsage;
    }
    if (inv.has(QStringLiteral("all")) && inv.given(QStringLiteral("sheets"))) {
        m_host.note(QStringLiteral("--all 与 --sheets 只能选一个。"));
        return ExitUsage;
    }
    if (inv.has(QStringLiteral("all"))) c.allSheets = true;
    if (inv.given(QStringLiteral("sheets"))) {
        c.allSheets = false;
        c.sheetGuids.clear();
        for (const QString& g :
             inv.value(QStringLiteral("sheets")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto sheet = findSheet(g.trimmed());
            if (!sheet) return ExitNotFound;
            c.sheetGuids << sheet->DataSheetGUID();
        }
    }
    if (inv.given(QStringLiteral("to"))) c.folder = inv.value(QStringLiteral("to"));
    if (inv.given(QStringLiteral("keep"))) {
        bool ok = false;
        c.keep = inv.value(QStringLiteral("keep")).toInt(&ok);
        if (!ok || c.keep < 1) {
            m_host.note(QStringLiteral("--keep 需要一个不小于 1 的整数。"));
            return ExitUsage;
        }
    }
    if (inv.has(QStringLiteral("verify"))) c.verify = true;
    if (inv.has(QStringLiteral("no-verify"))) c.verify = false;
    if (inv.has(QStringLiteral("drill"))) c.drill = true;
    if (inv.has(QStringLiteral("no-drill"))) c.drill = false;

    BackupScheduler scheduler(SchedulerEnvironment::FromSettings());
    QString error;
    if (!scheduler.Apply(c, error)) {
        m_host.note(QStringLiteral("无法启用自动备份：") + error);
        return QFileInfo(c.folder).isDir() || c.folder.isEmpty() ? ExitFailed : ExitNotFound;
    }
    c.Save();
    m_host.note(QStringLiteral("自动备份已启用：") + describe(c));
    return scheduleShow();
}

int AdminCommands::scheduleShow() {
    const BackupScheduleConfig c = BackupScheduleConfig::Load();
    BackupScheduler scheduler(SchedulerEnvironment::FromSettings());
    const BackupScheduler::State state = scheduler.Query();
    print(QStringLiteral("计划\t") + describe(c));
    print(QStringLiteral("账套\t") +
          (c.allSheets ? QStringLiteral("全部") : c.sheetGuids.join(QLatin1Char(','))));
    print(QStringLiteral("备份文件夹\t") + c.folder);
    print(QStringLiteral("保留份数\t") + QString::number(c.keep));
    print(QStringLiteral("备份后校验\t") +
          (c.verify ? QStringLiteral("是") : QStringLiteral("否")));
    print(QStringLiteral("状态\t") +
          (state.active ? QStringLiteral("已启用") : QStringLiteral("未启用")) +
          (state.detail.isEmpty() ? QString() : QStringLiteral("\t") + state.detail));
    const BackupRunRecord run = BackupRunLog::last();
    if (!run.known())
        print(QStringLiteral("上次运行\t无"));
    else if (!run.finished.isValid())
        print(QStringLiteral("上次运行\t") +
              run.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
              QStringLiteral("\t进行中或未完成"));
    else
        print(QStringLiteral("上次运行\t") +
              run.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("\t") +
              QString::number(run.status) + QStringLiteral("\t") + run.result);
    print(QStringLiteral("备份后恢复演练\t") +
          (c.drill ? QStringLiteral("是") : QStringLiteral("否")));
    return ExitOk;
}

}  // namespace ds::admin
