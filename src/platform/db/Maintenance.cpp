#include "platform/db/Maintenance.h"

#include <QFile>
#include <QFileInfo>

#include "platform/UserHost.h"
#include "platform/db/Connection.h"
#include "platform/db/EngineAccess.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/InUseLock.h"

namespace ds::db {

void compactInto(Connection& c, const QString& target) {
    detail::EngineAccess::of(c).compactInto(target);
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
    detail::EngineAccess::of(c).backupInto(target, progress);
}

QString integrityCheck(Connection& c, const std::function<void()>& tick) {
    return detail::EngineAccess::of(c).integrityCheck(tick);
}

QString integrityCheck(const QString& file, const std::function<void()>& tick) {
    try {
        auto c = Connection::openUnchecked(file, false, true);
        return integrityCheck(*c, tick);
    } catch (const AppError& e) {
        return e.description();
    }
}

StatementTicker::StatementTicker(Connection& c, std::function<void()> tick) {
    if (c.isOpen()) m_scope = detail::EngineAccess::of(c).tickDuring(std::move(tick));
}

StatementTicker::~StatementTicker() = default;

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
