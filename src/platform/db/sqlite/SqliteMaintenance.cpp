// The SQLite engine's copies and checks of a whole database: compaction (VACUUM INTO), the
// online backup, the integrity check, and callbacks during long statements.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include "platform/UserHost.h"
#include "platform/db/sqlite/SqliteEngine.h"
#include "platform/db/sqlite/SqliteErrors.h"
#include "platform/db/sqlite/SqliteGuards.h"

namespace ds::db::detail {
namespace {

// The compacted copy grows as the engine writes it: its size against the original's gives the
// fraction done. The engine calls back every few thousand instructions; the file is looked at
// at most every 100 ms.
struct CompactWatch {
    ProgressScope* scope = nullptr;
    QString target;
    QElapsedTimer clock;
    qint64 lastLook = -1;
};

int onCompactProgress(void* data) {
    auto* w = static_cast<CompactWatch*>(data);
    try {
        const qint64 now = w->clock.elapsed();
        if (w->lastLook >= 0 && now - w->lastLook < 100) return 0;
        w->lastLook = now;
        const qint64 total = w->scope->total();
        const qint64 done = QFileInfo(w->target).size();
        w->scope->step(total > 0 ? qMin(done, total - 1) : 0);
    } catch (...) {
        // Showing progress must never break the copy.
    }
    return 0;
}

int onTick(void* data) {
    try {
        (*static_cast<std::function<void()>*>(data))();
    } catch (...) {
        // The statement goes on whatever the listener did.
    }
    return 0;
}

class TickScope final : public EngineScope {
  public:
    TickScope(sqlite3* db, std::function<void()> tick)
        : m_tick(std::move(tick)), m_handler(db, 20000, &onTick, &m_tick) {}

  private:
    std::function<void()> m_tick;
    ProgressHandlerGuard m_handler;
};

}  // namespace

void SqliteEngine::compactInto(const QString& target) {
    const char* file = sqlite3_db_filename(m_db, "main");
    const qint64 size = file ? QFileInfo(QString::fromUtf8(file)).size() : 0;
    ProgressScope progress(QStringLiteral("正在压缩整理数据库文件..."), size);
    CompactWatch watch;
    watch.scope = &progress;
    watch.target = target;
    watch.clock.start();
    {
        ProgressHandlerGuard handler(m_db, 4000, &onCompactProgress, &watch);
        m_owner.execute(QStringLiteral("VACUUM INTO ?"), {target});
    }
    progress.step(size);
}

void SqliteEngine::backupInto(const QString& target,
                              const std::function<void(int, int)>& progress) {
    SqliteHandle dst(openHandle(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    BackupGuard b(dst.get(), m_db);
    if (!b.get()) throw sqliteError(dst.get(), sqlite3_errcode(dst.get()), target);
    // Pages are copied in small steps so progress can be shown; a write by another connection
    // makes the copy start over. On a data sheet that is written all the time that could go on
    // for ever, so after a bounded number of steps the rest is copied in one step, under one
    // read transaction.
    int rc = SQLITE_OK;
    int steps = 0;
    int waits = 0;
    do {
        const int total = sqlite3_backup_pagecount(b.get());
        const bool lastStep = steps > 4 * (total / 256 + 1) + 16;
        rc = sqlite3_backup_step(b.get(), lastStep ? -1 : 256);
        ++steps;
        if (progress)
            progress(sqlite3_backup_remaining(b.get()), sqlite3_backup_pagecount(b.get()));
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++waits > 600) break;
            sqlite3_sleep(50);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    b.finish();
    if (rc != SQLITE_DONE) throw sqliteError(dst.get(), rc, target);
}

QString SqliteEngine::integrityCheck(const std::function<void()>& tick) {
    std::unique_ptr<EngineScope> ticking;
    if (tick) ticking = tickDuring(tick);
    QStringList problems;
    for (const auto& r : m_owner.query(QStringLiteral("PRAGMA integrity_check")))
        problems << r.value(0).toString();
    return problems.join(QLatin1Char('\n'));
}

std::unique_ptr<EngineScope> SqliteEngine::tickDuring(std::function<void()> tick) {
    return std::make_unique<TickScope>(m_db, std::move(tick));
}

}  // namespace ds::db::detail
