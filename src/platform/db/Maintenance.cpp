#include "platform/db/Maintenance.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "platform/FileOps.h"
#include "platform/InUseLock.h"
#include "platform/db/Connection.h"

namespace ds::db {

void compactInto(Connection& c, const QString& target) {
    c.execute(QStringLiteral("VACUUM INTO ?"), {target});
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

QString integrityCheck(const QString& file) {
    try {
        auto c = Connection::openUnchecked(file, false, true);
        QStringList problems;
        for (const auto& r : c->query(QStringLiteral("PRAGMA integrity_check")))
            problems << r.value(0).toString();
        return problems.join(QLatin1Char('\n'));
    } catch (const AppError& e) {
        return e.description();
    }
}

}  // namespace ds::db
