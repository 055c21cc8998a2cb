// Restore drills (drill GUID|--all, and after a backup run with --drill) and the backup register
// (backup-report), with the alerts a failed scheduled run leaves.
#include <QFileInfo>
#include <QGuiApplication>

#include "admin/AdminCommands.h"
#include "admin/AdminExit.h"
#include "platform/Clock.h"
#include "platform/ErrorCodes.h"
#include "platform/ProgramFolder.h"
#include "records/BackupRegister.h"
#include "records/RestoreDrill.h"
#include "records/RunAlerts.h"

namespace ds::admin {
namespace {

int exitForDrill(const records::DrillResult& r) {
    switch (r.outcome) {
        case records::DrillResult::Outcome::Passed:
            return ExitOk;
        case records::DrillResult::Outcome::NoBackup:
            return ExitNotFound;
        case records::DrillResult::Outcome::Failed:
            break;
    }
    if (r.error == ErrNo::FileMissingOrNotDb) return ExitDamaged;
    const int s = exitForError(r.error);
    return s == ExitOk ? ExitFailed : s;
}

// "--since 2026-03-01"; false after a note when it is no date.
bool dateOption(const Invocation& inv, const QString& key, QDate& date, AdminHost& host) {
    if (!inv.given(key)) return true;
    date = QDate::fromString(inv.value(key).trimmed(), Qt::ISODate);
    if (date.isValid()) return true;
    host.note(QStringLiteral("--") + key + QStringLiteral(" 需要 年-月-日，例如 2026-03-01。"));
    return false;
}

}  // namespace

void raiseRunAlert(const QString& what, const QString& text) {
    records::RunAlerts::Raise(what, text);
}

// The sheets of a run: the GUIDs given, or every registered sheet not in the recycler.
int AdminCommands::drillSheets(const Invocation& inv, QStringList* failures) {
    std::vector<DataBook::SheetPtr> sheets;
    int status = ExitOk;
    if (inv.has(QStringLiteral("all"))) {
        gDataBook->SearchDataSheets(false, true);
        for (const auto& s : *gDataBook) sheets.push_back(s);
    }
    for (const QString& guid : inv.positional) {
        const auto s = findSheet(guid);
        if (!s) {
            if (failures) *failures << guid + QStringLiteral("（未找到）");
            if (status == ExitOk) status = ExitNotFound;
            continue;
        }
        sheets.push_back(s);
    }
    for (const auto& s : sheets) {
        const records::DrillResult r = records::DrillSheet(s->DataSheetGUID());
        print(s->Name() + QLatin1Char('\t') + r.summary() +
              (r.backupPath.isEmpty() ? QString() : QLatin1Char('\t') + r.backupPath));
        if (r.passed()) continue;
        if (failures) *failures << s->Name() + QStringLiteral("：") + r.summary();
        if (status == ExitOk) status = exitForDrill(r);
    }
    return status;
}

int AdminCommands::drill(const Invocation& inv) {
    if (inv.has(QStringLiteral("all")) == !inv.positional.isEmpty()) {
        m_host.note(QStringLiteral("drill 需要一个或几个 GUID，或 --all。"));
        return ExitUsage;
    }
    return drillSheets(inv, nullptr);
}

int AdminCommands::backupReport(const Invocation& inv) {
    if (inv.has(QStringLiteral("all")) && !inv.positional.isEmpty()) {
        m_host.note(QStringLiteral("backup-report 的 GUID 与 --all 只能选一个。"));
        return ExitUsage;
    }
    if (inv.given(QStringLiteral("csv")) && inv.given(QStringLiteral("pdf"))) {
        m_host.note(QStringLiteral("--csv 与 --pdf 只能选一个。"));
        return ExitUsage;
    }
    records::RegisterPeriod period;
    if (!dateOption(inv, QStringLiteral("since"), period.since, m_host) ||
        !dateOption(inv, QStringLiteral("until"), period.until, m_host))
        return ExitUsage;
    if (period.since.isValid() && period.until.isValid() && period.since > period.until) {
        m_host.note(QStringLiteral("--since 的日期晚于 --until。"));
        return ExitUsage;
    }
    // Recycled sheets keep their backups: an inspector sees them as well.
    std::vector<records::RegisterSheet> sheets;
    if (inv.positional.isEmpty()) {
        gDataBook->SearchDataSheets(true, true);
        for (const auto& s : *gDataBook)
            sheets.push_back({s->DataSheetGUID(), s->Name(), s->Code()});
    }
    for (const QString& guid : inv.positional) {
        const auto s = findSheet(guid);
        if (!s) return ExitNotFound;
        sheets.push_back({s->DataSheetGUID(), s->Name(), s->Code()});
    }
    const auto rows = records::BuildRegister(sheets, period);
    QString error;
    if (inv.given(QStringLiteral("pdf"))) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            m_host.note(QStringLiteral("无法生成 PDF：程序没有以图形方式启动。"));
            return ExitFailed;
        }
        const records::RegisterHeading heading{programFolder(), period, Clock::now()};
        if (!records::WriteRegisterPdf(rows, heading, inv.value(QStringLiteral("pdf")), error)) {
            m_host.note(error);
            return QFileInfo(QFileInfo(inv.value(QStringLiteral("pdf"))).absolutePath()).isDir()
                       ? ExitFailed
                       : ExitNotFound;
        }
        return ExitOk;
    }
    if (inv.given(QStringLiteral("csv"))) {
        if (!records::WriteRegisterCsv(rows, inv.value(QStringLiteral("csv")), error)) {
            m_host.note(error);
            return QFileInfo(QFileInfo(inv.value(QStringLiteral("csv"))).absolutePath()).isDir()
                       ? ExitFailed
                       : ExitNotFound;
        }
        return ExitOk;
    }
    const QByteArray csv = records::RegisterCsv(rows);
    std::fwrite(csv.constData(), 1, size_t(csv.size()), m_out);
    std::fflush(m_out);
    return ExitOk;
}

}  // namespace ds::admin
