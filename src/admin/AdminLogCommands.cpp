// The operation log on the command line: every command is recorded around its run
// (RecordCommand), and "log" reads, exports and checks the log.
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

#include "admin/AdminCommands.h"
#include "app/AppState.h"
#include "platform/PlainFailure.h"
#include "records/LogExport.h"
#include "records/OperationLog.h"
#include "records/OperationRecord.h"

namespace ds::admin {
namespace {

using records::OperationRecord;
using records::OperationSource;
using records::SheetRef;

// The operation a command line performs, as the log names it.
QString operationOf(const Invocation& inv) {
    const QString& c = inv.command;
    const QString sub = inv.positional.value(0);
    if (c == QLatin1String("list")) return QStringLiteral("列出账套");
    if (c == QLatin1String("create")) return QStringLiteral("创建");
    if (c == QLatin1String("edit")) return QStringLiteral("编辑");
    if (c == QLatin1String("delete"))
        return inv.has(QStringLiteral("permanent")) ? QStringLiteral("彻底删除")
                                                    : QStringLiteral("删除到回收站");
    if (c == QLatin1String("undo")) return QStringLiteral("撤消删除");
    if (c == QLatin1String("hide")) return QStringLiteral("隐藏");
    if (c == QLatin1String("show")) return QStringLiteral("显示");
    if (c == QLatin1String("repair")) return QStringLiteral("修复");
    if (c == QLatin1String("backup"))
        return inv.has(QStringLiteral("export")) ? QStringLiteral("导出") : QStringLiteral("备份");
    if (c == QLatin1String("restore"))
        return inv.given(QStringLiteral("over")) ? QStringLiteral("恢复覆盖")
                                                 : QStringLiteral("恢复为新账套");
    if (c == QLatin1String("schedule"))
        return sub == QLatin1String("show") ? QStringLiteral("查看计划")
                                            : QStringLiteral("更改计划");
    if (c == QLatin1String("verify")) return QStringLiteral("校验");
    if (c == QLatin1String("clear")) return QStringLiteral("清空数据");
    if (c == QLatin1String("archive")) return QStringLiteral("压缩归档");
    if (c == QLatin1String("link")) return QStringLiteral("链接");
    if (c == QLatin1String("relink")) return QStringLiteral("重新链接");
    if (c == QLatin1String("migrate")) return QStringLiteral("迁移");
    if (c == QLatin1String("log")) {
        if (sub == QLatin1String("verify")) return QStringLiteral("检查日志");
        return inv.has(QStringLiteral("csv")) || inv.has(QStringLiteral("json"))
                   ? QStringLiteral("导出日志")
                   : QStringLiteral("查看日志");
    }
    return c;
}

// Commands that change nothing still run when the log cannot be written (with a note).
bool changesNothing(const Invocation& inv) {
    const QString& c = inv.command;
    return c == QLatin1String("list") || c == QLatin1String("verify") ||
           c == QLatin1String("log") ||
           (c == QLatin1String("schedule") && inv.positional.value(0) == QLatin1String("show"));
}

// The registered sheet with that GUID, read alone; empty when `guid` names none.
SheetRef sheetOf(const QString& guid) {
    const QString key = guid.trimmed();
    // A GUID is one word of letters, digits and dashes (a restored sheet's carries a suffix);
    // a path or anything else names no registered sheet.
    static const QRegularExpression word(QStringLiteral("^\\{?[0-9A-Za-z-]{32,64}\\}?$"));
    if (!gDataBook || !word.match(key).hasMatch()) return {};
    try {
        gDataBook->SearchDataSheets(true, true, key);
        if (const auto sheet = gDataBook->item(key)) return SheetRef::of(*sheet);
    } catch (const AppError&) {
        // The command says what is wrong with the data book.
    }
    return {key, {}, {}, {}};
}

// The GUID the command is about, before it runs.
QString guidOf(const Invocation& inv) {
    if (inv.given(QStringLiteral("over"))) return inv.value(QStringLiteral("over"));
    if (inv.command == QLatin1String("log")) return inv.value(QStringLiteral("sheet"));
    if (inv.command == QLatin1String("create") || inv.command == QLatin1String("restore") ||
        inv.command == QLatin1String("link"))
        return QString();
    return inv.positional.value(0);
}

bool parseDay(const Invocation& inv, const QString& key, QDate& day, AdminHost& host) {
    if (!inv.given(key)) return true;
    day = QDate::fromString(inv.value(key).trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (day.isValid()) return true;
    host.note(QStringLiteral("日期格式应为 年-月-日（例如 2026-03-01）：--") + key +
              QLatin1Char(' ') + inv.value(key));
    return false;
}

}  // namespace

int RecordCommand(const Invocation& inv, AdminHost& host, const std::function<int()>& prepare,
                  const std::function<int(int)>& run) {
    const int prepared = prepare();
    // Without a data-book folder there is no log to write in: nothing was done either.
    std::optional<OperationRecord> record;
    if (QFileInfo(QFileInfo(records::OperationLog::defaultPath()).absolutePath()).isDir()) {
        const OperationSource source = inv.has(QStringLiteral("scheduled"))
                                           ? OperationSource::Schedule
                                           : OperationSource::CommandLine;
        const SheetRef sheet = sheetOf(guidOf(inv));
        try {
            record.emplace(source, operationOf(inv), sheet);
        } catch (const AppError& e) {
            // A server sheet's command meets the same unreachable server and says so itself.
            if (!changesNothing(inv) && !records::failsWithItsServer(e, sheet)) throw;
            if (changesNothing(inv)) host.note(e.description());
        }
    }
    if (record && (inv.command == QLatin1String("list") || inv.command == QLatin1String("log")))
        record->ignoreDetails();
    auto reason = [&host, &record](int status) {
        if (status == ExitOk) return QString();
        QString text = host.lastText();
        if (status == ExitDeclined) text += QStringLiteral("（未确认，需要 --yes）");
        return (text.isEmpty() && record ? record->failureText() : text).trimmed();
    };
    int status = ExitFailed;
    try {
        status = run(prepared);
    } catch (const AppError& e) {
        try {
            if (record) record->finish(false, e.description(), exitForError(e.number()));
        } catch (const AppError&) {
            // The started record stays open; the next start closes it as interrupted.
        }
        throw;
    }
    if (!record) return status;
    try {
        // A created or restored sheet is known by the GUID the command printed.
        if (status == ExitOk && guidOf(inv).isEmpty() && !record->firstDetail().isEmpty())
            if (const SheetRef s = sheetOf(record->firstDetail()); !s.isEmpty())
                record->setSheet(s);
        record->finish(status == ExitOk, reason(status), status);
    } catch (const AppError& e) {
        // What was done stays done and says so; its record is closed as interrupted later.
        host.note(QStringLiteral("操作已结束，但未能在操作日志中记下结果：") + e.description());
    }
    return status;
}

int AdminCommands::log(const Invocation& inv) {
    const QString sub = inv.positional.value(0);
    if (inv.positional.size() > 1 || (!sub.isEmpty() && sub != QLatin1String("verify"))) {
        m_host.note(
            QStringLiteral("用法：log [--since 日期] [--until 日期] [--sheet GUID] "
                           "[--json|--csv]，或 log verify"));
        return ExitUsage;
    }
    records::OperationLog log;
    if (sub == QLatin1String("verify")) {
        const records::ChainCheck check = log.verify();
        print(check.text());
        return check.intact() ? ExitOk : ExitDamaged;
    }
    records::LogFilter filter;
    if (!parseDay(inv, QStringLiteral("since"), filter.since, m_host) ||
        !parseDay(inv, QStringLiteral("until"), filter.until, m_host))
        return ExitUsage;
    if (inv.has(QStringLiteral("json")) && inv.has(QStringLiteral("csv"))) {
        m_host.note(QStringLiteral("--json 与 --csv 只能选一个。"));
        return ExitUsage;
    }
    filter.sheetGuid = inv.value(QStringLiteral("sheet")).trimmed();
    QFile out;
    if (!out.open(m_out, QIODevice::WriteOnly)) return ExitFailed;
    if (inv.has(QStringLiteral("csv"))) {
        records::writeLogCsv(log, filter, out);
    } else if (inv.has(QStringLiteral("json"))) {
        records::writeLogJson(log, filter, out);
    } else {
        log.forEach(filter, [&out](const records::LogEntry& e) {
            QString line =
                QString::number(e.id) + QLatin1Char('\t') + e.timeLocal + QLatin1Char('\t') +
                e.account + QLatin1Char('@') + e.computer + QLatin1Char('\t') + e.source +
                QLatin1Char('\t') + e.operation + QLatin1Char('\t') +
                (e.sheet.name.isEmpty() ? e.sheet.guid : e.sheet.name) + QLatin1Char('\t') +
                (e.result.isEmpty() ? QStringLiteral("进行中") : e.result);
            if (!e.reason.isEmpty())
                line += QStringLiteral("：") +
                        QString(e.reason).replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (e.exitStatus != 0) line += QStringLiteral("（退出状态 %1）").arg(e.exitStatus);
            out.write((line + QLatin1Char('\n')).toUtf8());
            return true;
        });
    }
    out.flush();
    return ExitOk;
}

}  // namespace ds::admin
