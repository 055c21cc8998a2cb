#include "platform/FileOps.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>

#include "platform/AppError.h"

namespace ds::FileOps {
namespace {

AppError fileError(int err, const QString& what) {
    const int32_t n = (err == ENOENT)   ? ErrNo::FileNotFound
                      : (err == ENOSPC) ? ErrNo::DiskFull
                                        : ErrNo::PermissionDenied;
    const QString text = (n == ErrNo::FileNotFound) ? QStringLiteral("文件未找到")
                         : (n == ErrNo::DiskFull)   ? QStringLiteral("磁盘已满")
                                                    : QStringLiteral("没有权限");
    return AppError(n, QStringLiteral("FileOps"), text + QStringLiteral(": ") + what);
}

}  // namespace

QString siblingTempPath(const QString& target) {
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QLatin1Char('.') +
           QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".tmp");
}

void replaceFile(const QString& source, const QString& target) {
    const QByteArray s = QFile::encodeName(source);
    const QByteArray t = QFile::encodeName(target);
    if (std::rename(s.constData(), t.constData()) != 0) throw fileError(errno, target);
}

void copyFileSafely(const QString& source, const QString& target) {
    if (!QFileInfo::exists(source)) throw fileError(ENOENT, source);
    const QString tmp = siblingTempPath(target);
    QFile in(source);
    QFile out(tmp);
    if (!in.open(QIODevice::ReadOnly)) throw fileError(EACCES, source);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw fileError(errno ? errno : EACCES, target);
    QByteArray buf;
    while (!(buf = in.read(1 << 20)).isEmpty()) {
        if (out.write(buf) != buf.size()) {
            const int err = errno;
            out.close();
            QFile::remove(tmp);
            throw fileError(err ? err : ENOSPC, target);
        }
    }
    out.flush();
    ::fsync(out.handle());
    out.close();
    try {
        replaceFile(tmp, target);
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
}

void moveFile(const QString& source, const QString& target) {
    const QByteArray s = QFile::encodeName(source);
    const QByteArray t = QFile::encodeName(target);
    if (std::rename(s.constData(), t.constData()) == 0) return;
    if (errno != EXDEV) throw fileError(errno, source);
    copyFileSafely(source, target);
    if (!QFile::remove(source)) throw fileError(EACCES, source);
}

}  // namespace ds::FileOps
