#include "platform/DurableFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

#include "platform/AppError.h"

namespace ds::DurableFile {
namespace {

AppError syncError(int err, const QString& what) {
    const int32_t n = (err == ENOENT)                    ? ErrNo::FileNotFound
                      : (err == ENOSPC || err == EDQUOT) ? ErrNo::DiskFull
                                                         : ErrNo::PermissionDenied;
    const QString text = (n == ErrNo::FileNotFound) ? QStringLiteral("文件未找到")
                         : (n == ErrNo::DiskFull)   ? QStringLiteral("磁盘已满")
                                                    : QStringLiteral("无法写入磁盘");
    return AppError(n, QStringLiteral("DurableFile"), text + QStringLiteral(": ") + what);
}

void syncPath(const QString& path, int flags) {
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), flags | O_CLOEXEC);
    if (fd < 0) throw syncError(errno, path);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw syncError(err, path);
}

}  // namespace

void syncFile(const QString& path) { syncPath(path, O_RDONLY); }

void syncFolder(const QString& folder) { syncPath(folder, O_RDONLY | O_DIRECTORY); }

void renameIntoPlace(const QString& finished, const QString& target) {
    syncFile(finished);
    const QByteArray s = QFile::encodeName(finished);
    const QByteArray t = QFile::encodeName(target);
    if (std::rename(s.constData(), t.constData()) != 0) throw syncError(errno, target);
    syncFolder(QFileInfo(target).absolutePath());
}

bool renameIntoFreeName(const QString& finished, const QString& target) {
    syncFile(finished);
    const QByteArray s = QFile::encodeName(finished);
    const QByteArray t = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return false;
        if (errno != EINVAL && errno != ENOSYS) throw syncError(errno, target);
        // A file system without the no-replace rename: a hard link fails the same way.
        if (::link(s.constData(), t.constData()) != 0) {
            if (errno == EEXIST) return false;
            throw syncError(errno, target);
        }
        ::unlink(s.constData());
    }
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}

}  // namespace ds::DurableFile
