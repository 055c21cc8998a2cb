#include "platform/db/Maintenance.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "platform/UserHost.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/InUseLock.h"

namespace ds::db {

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

// The copies here are SQLite's own; a server database is compacted and backed up with the
// server's tools, so a server connection is refused here rather than handed to SQLite.
void requireFile(const Connection& c) {
    if (!c.handle())
        throw AppError(ErrNo::NotSupported, QStringLiteral("Maintenance"),
                       QStringLiteral("服务器账套不支持此操作。"));
}

}  // namespace

void compactInto(Connection& c, const QString& target) {
    requireFile(c);
    const char* file = sqlite3_db_filename(c.handle(), "main");
    const qint64 size = file ? QFileInfo(QString::fromUtf8(file)).size() : 0;
    ProgressScope progress(QStringLiteral("正在压缩整理数据库文件..."), size);
    CompactWatch watch;
    watch.scope = &progress;
    watch.target = target;
    watch.clock.start();
    sqlite3_progress_handler(c.handle(), 4000, &onCompactProgress, &watch);
    try {
        c.execute(QStringLiteral("VACUUM INTO ?"), {target});
    } catch (...) {
        sqlite3_progress_handler(c.handle(), 0, nullptr, nullptr);
        throw;
    }
    sqlite3_progress_handler(c.handle(), 0, nullptr, nullptr);
    progress.step(size);
}

void compactInPlace(const QString& path, const Credentials& cred, const QString& preferredTemp,
                    const std::function<void(const QString&)>& onTempFile) {
    InUseLock lock;
    if (!lock.acquire(path, true)) {
        if (!QFileInfo::exists(path))
            throw AppError(ErrNo::FileNotFound, QStringLiteral("SQLite"),
                           QStringLiteral("文件未找到: ") + path);
        throw AppError(ErrNo::ExclusivelyLocked, QStringLiteral("SQLite"),
                       QStringLiteral("文件已被其他用户以独占方式打开。"));
    }
    auto c = Connection::open(path, cred);
    const QFileInfo target(path);
    const QFileInfo given(preferredTemp.trimmed());
    const bool useGiven = !preferredTemp.trimmed().isEmpty() && !given.exists() &&
                          given.absolutePath() == target.absolutePath();
    // Held while it is written, removed on any failure: the original stays as it was.
    const QString tmpPath = useGiven ? given.absoluteFilePath() : FileOps::siblingTempPath(path);
    if (onTempFile) onTempFile(tmpPath);
    FileOps::TempFile tmp(path, tmpPath);
    compactInto(*c, tmp.path());
    c.reset();
    QFile::setPermissions(tmp.path(), QFile::permissions(path));
    tmp.placeAt(path, true);
}

void backupInto(Connection& c, const QString& target,
                const std::function<void(int, int)>& progress) {
    requireFile(c);
    auto dst = Connection::openUnchecked(target, true);
    sqlite3_backup* b = sqlite3_backup_init(dst->handle(), "main", c.handle(), "main");
    if (!b) dst->raise(sqlite3_errcode(dst->handle()), target);
    // Pages are copied in small steps so progress can be shown; a write by another connection
    // makes the copy start over. On a data sheet that is written all the time that could go on
    // for ever, so after a bounded number of steps the rest is copied in one step, under one
    // read transaction.
    int rc = SQLITE_OK;
    int steps = 0;
    int waits = 0;
    do {
        const int total = sqlite3_backup_pagecount(b);
        const bool lastStep = steps > 4 * (total / 256 + 1) + 16;
        rc = sqlite3_backup_step(b, lastStep ? -1 : 256);
        ++steps;
        if (progress) progress(sqlite3_backup_remaining(b), sqlite3_backup_pagecount(b));
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++waits > 600) break;
            sqlite3_sleep(50);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) dst->raise(rc, target);
}

QString integrityCheck(const QString& file, const std::function<void()>& tick) {
    try {
        auto c = Connection::openUnchecked(file, false, true);
        std::optional<StatementTicker> ticker;
        if (tick) ticker.emplace(*c, tick);
        QStringList problems;
        for (const auto& r : c->query(QStringLiteral("PRAGMA integrity_check")))
            problems << r.value(0).toString();
        return problems.join(QLatin1Char('\n'));
    } catch (const AppError& e) {
        return e.description();
    }
}

namespace {
int onTick(void* data) {
    try {
        (*static_cast<std::function<void()>*>(data))();
    } catch (...) {
        // The statement goes on whatever the listener did.
    }
    return 0;
}
}  // namespace

StatementTicker::StatementTicker(Connection& c, std::function<void()> tick)
    : m_connection(c), m_tick(std::move(tick)) {
    if (m_connection.handle())
        sqlite3_progress_handler(m_connection.handle(), 20000, &onTick, &m_tick);
}

StatementTicker::~StatementTicker() {
    if (m_connection.handle()) sqlite3_progress_handler(m_connection.handle(), 0, nullptr, nullptr);
}

}  // namespace ds::db

namespace ds::db {

bool hasJournal(const QString& file) {
    return QFileInfo(file + QStringLiteral("-journal")).size() > 0;
}

void recoverJournal(const QString& file) {
    // Any read through a read-write connection finds the hot journal and rolls it back.
    auto c = Connection::openUnchecked(file, false);
    c->scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
}

}  // namespace ds::db
