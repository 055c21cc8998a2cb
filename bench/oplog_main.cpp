// The operation log at a million operations (two million records): appending one operation (its
// started and finished records, each committed), filtering as the window and the command line
// do, exporting all of it as CSV, and walking the chain. The reference is the same SQLite
// statements through the C API in the same run, on a copy of the same file (no hashing, no
// Jet translation, statements prepared once): the ratio is what the log's own work costs.
//
//   ds-bench-oplog [operations] [appends]     defaults: 1000000 200
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "records/LogExport.h"
#include "records/OperationLog.h"

using namespace ds::records;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void line(const char* what, double ours, double ref) {
    std::printf("%-40s %10.3f ms %10.3f ms   ratio %.2f\n", what, ours, ref,
                ref > 0 ? ours / ref : 0.0);
}

const char* kOps[] = {"备份", "删除到回收站", "修复", "清空数据", "编辑", "创建", "校验"};

OperationStart startOf(int i) {
    OperationStart s;
    s.source = i % 10 == 0 ? OperationSource::Schedule : OperationSource::CommandLine;
    s.operation = QString::fromUtf8(kOps[i % 7]);
    s.sheet = {QStringLiteral("%1").arg(i % 500, 32, 16, QLatin1Char('0')).toUpper(),
               QStringLiteral("账套%1").arg(i % 500), QStringLiteral("%1").arg(i % 500),
               QStringLiteral("文件")};
    return s;
}

OperationEnd endOf(int i) {
    OperationEnd e;
    e.ok = i % 13 != 0;
    e.exitStatus = e.ok ? 0 : 3;
    e.reason = e.ok ? QString() : QStringLiteral("备份文件夹“/mnt/nas/备份”不存在。");
    e.details = e.ok ? QStringLiteral("/srv/备份/岱衡软件数据备份文件_账套_20260301-020000.ztk")
                     : QString();
    return e;
}

// The statements one logged operation runs, through the C API, prepared once.
class RawLog {
  public:
    explicit RawLog(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 15000);
        prep(&m_last, "SELECT id, hash FROM opLog ORDER BY id DESC LIMIT 1");
        prep(&m_insert,
             "INSERT INTO opLog (id, opId, phase, atUtc, atLocal, account, computer, pid, source, "
             "operation, sheetGuid, sheetName, sheetCode, sheetStorage, result, reason, "
             "exitStatus, details, prevHash, hash) VALUES "
             "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        prep(&m_open, "INSERT INTO opOpen (opId, computer, pid) VALUES (?,?,?)");
        prep(&m_started,
             "SELECT source, operation, sheetGuid, sheetName, sheetCode, sheetStorage FROM opLog "
             "WHERE id = ? AND phase = 0");
        prep(&m_close, "DELETE FROM opOpen WHERE opId = ?");
    }
    ~RawLog() {
        for (sqlite3_stmt* s : {m_last, m_insert, m_open, m_started, m_close}) sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    sqlite3* db() { return m_db; }

    void operation(int i) {
        const QByteArray op = startOf(i).operation.toUtf8();
        exec("BEGIN IMMEDIATE");
        const qint64 id = last() + 1;
        insert(id, id, 0, op, "");
        run(m_open, {id});
        exec("COMMIT");
        exec("BEGIN IMMEDIATE");
        sqlite3_bind_int64(m_started, 1, id);
        sqlite3_step(m_started);
        sqlite3_reset(m_started);
        run(m_close, {id});
        insert(last() + 1, id, 1, op, "成功");
        exec("COMMIT");
    }

  private:
    void prep(sqlite3_stmt** s, const char* sql) { sqlite3_prepare_v2(m_db, sql, -1, s, nullptr); }
    void exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    void run(sqlite3_stmt* s, std::initializer_list<qint64> values) {
        int i = 1;
        for (qint64 v : values) sqlite3_bind_int64(s, i++, v);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    qint64 last() {
        qint64 id = 0;
        if (sqlite3_step(m_last) == SQLITE_ROW) id = sqlite3_column_int64(m_last, 0);
        sqlite3_reset(m_last);
        return id;
    }
    void insert(qint64 id, qint64 opId, int phase, const QByteArray& op, const char* result) {
        const char* texts[] = {"2026-03-01 02:00:00", "2026-03-01 10:00:00 +08:00", "admin",
                               "office-pc"};
        sqlite3_bind_int64(m_insert, 1, id);
        sqlite3_bind_int64(m_insert, 2, opId);
        sqlite3_bind_int(m_insert, 3, phase);
        for (int k = 0; k < 4; ++k) sqlite3_bind_text(m_insert, 4 + k, texts[k], -1, SQLITE_STATIC);
        sqlite3_bind_int64(m_insert, 8, 4242);
        sqlite3_bind_text(m_insert, 9, "命令行", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 10, op.constData(), op.size(), SQLITE_STATIC);
        for (int k = 11; k <= 14; ++k) sqlite3_bind_text(m_insert, k, "x", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 15, result, -1, SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 16, "", -1, SQLITE_STATIC);
        sqlite3_bind_int(m_insert, 17, 0);
        sqlite3_bind_text(m_insert, 18, "", -1, SQLITE_STATIC);
        static const QByteArray h(64, '0');
        sqlite3_bind_text(m_insert, 19, h.constData(), 64, SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 20, h.constData(), 64, SQLITE_STATIC);
        sqlite3_step(m_insert);
        sqlite3_reset(m_insert);
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt *m_last = nullptr, *m_insert = nullptr, *m_open = nullptr, *m_started = nullptr,
                 *m_close = nullptr;
};

// The filter's statement through the C API, every column of every row read.
double rawQuery(sqlite3* db, const QString& where, const QStringList& params, int limit) {
    QString sql =
        QStringLiteral(
            "SELECT s.id, s.atUtc, s.atLocal, f.atUtc, s.account, s.computer, s.source, "
            "s.operation, s.sheetGuid, s.sheetName, s.sheetCode, s.sheetStorage, f.sheetGuid, "
            "f.sheetName, f.sheetCode, f.sheetStorage, f.result, f.reason, f.exitStatus, "
            "s.details, "
            "f.details FROM opLog s LEFT JOIN opLog f ON f.opId = s.id AND f.phase = 1 "
            "WHERE s.phase = 0") +
        where;
    if (limit > 0)
        sql = QStringLiteral("SELECT * FROM (") + sql +
              QStringLiteral(" ORDER BY s.id DESC LIMIT %1) ORDER BY 1").arg(limit);
    else
        sql += QStringLiteral(" ORDER BY s.id");
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_prepare_v2(db, utf8.constData(), -1, &s, nullptr);
    std::vector<QByteArray> keep;
    for (int i = 0; i < params.size(); ++i) {
        keep.push_back(params[i].toUtf8());
        sqlite3_bind_text(s, i + 1, keep.back().constData(), -1, SQLITE_STATIC);
    }
    qint64 bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        for (int c = 0; c < 21; ++c)
            bytes +=
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))).size();
    sqlite3_finalize(s);
    return t.nsecsElapsed() / 1e6 + (bytes < 0 ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int appends = argc > 2 ? std::atoi(argv[2]) : 200;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("OperationLog.ztl"));
    const QString refPath = dir.filePath(QStringLiteral("reference.ztl"));

    QElapsedTimer t;
    t.start();
    {
        OperationLog log(path);
        constexpr int kBatch = 10000;
        for (int i = 0; i < n; i += kBatch) {
            std::vector<std::pair<OperationStart, OperationEnd>> ops;
            for (int k = i; k < std::min(n, i + kBatch); ++k)
                ops.emplace_back(startOf(k), endOf(k));
            log.appendFinished(ops);
        }
    }
    std::printf("log of %d operations written in %.1f s (%.1f MB)\n", n, t.elapsed() / 1000.0,
                QFile(path).size() / 1048576.0);
    QFile::copy(path, refPath);

    OperationLog log(path);
    RawLog raw(refPath);
    std::vector<double> ours, ref;
    for (int i = 0; i < appends; ++i) {
        // Alternating, so a busy moment of the machine hits both.
        t.restart();
        const qint64 id = log.started(startOf(i));
        log.finished(id, endOf(i));
        ours.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        raw.operation(i);
        ref.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("\n%-40s %13s %13s\n", "median of each", "log", "SQLite alone");
    line("append one operation (2 commits)", median(ours), median(ref));

    struct Query {
        const char* what;
        LogFilter filter;
        QString where;
        QStringList params;
    };
    const QString sheet = startOf(17).sheet.guid;
    LogFilter bySheet, byOp, byResult, newest, byDates;
    bySheet.sheetGuid = sheet;
    byOp.operation = QStringLiteral("清空数据");
    byOp.limit = 5000;
    byResult.result = resultFailed();
    newest.limit = 5000;
    const QDate today = QDate::currentDate();
    byDates.since = today;
    byDates.until = today;
    byDates.limit = 5000;
    const std::vector<Query> queries = {
        {"filter: one sheet (all its entries)",
         bySheet,
         QStringLiteral(" AND s.id IN (SELECT opId FROM opLog WHERE sheetGuid = ?)"),
         {sheet}},
        {"filter: operation, newest 5000",
         byOp,
         QStringLiteral(" AND s.operation = ?"),
         {QStringLiteral("清空数据")}},
        {"filter: failed (all)",
         byResult,
         QStringLiteral(" AND s.id IN (SELECT opId FROM opLog WHERE result = ? AND phase = 1)"),
         {resultFailed()}},
        {"filter: one day, newest 5000",
         byDates,
         QStringLiteral(" AND s.atLocal >= ? AND s.atLocal < ?"),
         {today.toString(Qt::ISODate), today.addDays(1).toString(Qt::ISODate)}},
        {"the window's first look: newest 5000", newest, QString(), {}},
    };
    for (const Query& q : queries) {
        std::vector<double> a, b;
        size_t rows = 0;
        for (int r = 0; r < 5; ++r) {
            t.restart();
            rows = log.entries(q.filter).size();
            a.push_back(t.nsecsElapsed() / 1e6);
            b.push_back(rawQuery(raw.db(), q.where, q.params, q.filter.limit));
        }
        char what[96];
        std::snprintf(what, sizeof what, "%s [%zu]", q.what, rows);
        line(what, median(a), median(b));
    }

    t.restart();
    QFile csv(dir.filePath(QStringLiteral("log.csv")));
    csv.open(QIODevice::WriteOnly);
    const qint64 rows = writeLogCsv(log, {}, csv);
    csv.close();
    const double csvMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const double rawAll = rawQuery(raw.db(), QString(), {}, 0);
    line("CSV export of everything (vs. reading it)", csvMs, rawAll);
    std::printf("  %lld entries, %.1f MB of CSV\n", static_cast<long long>(rows),
                csv.size() / 1048576.0);

    t.restart();
    const ChainCheck check = log.verify();
    std::printf("log verify: %.1f s, %s\n", t.elapsed() / 1000.0,
                check.text().toUtf8().constData());
    return 0;
}
