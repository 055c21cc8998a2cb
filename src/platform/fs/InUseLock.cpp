#include "platform/fs/InUseLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

namespace ds {

bool InUseLock::acquire(const QString& path, bool exclusive) {
    release();
    const QByteArray p = QFile::encodeName(path);
    UniqueFd fd(::open(p.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd || ::flock(fd.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return false;
    m_fd = std::move(fd);
    return true;
}

void InUseLock::release() {
    if (m_fd) ::flock(m_fd.get(), LOCK_UN);
    m_fd.reset();
}

bool InUseLock::isInUse(const QString& path) {
    InUseLock probe;
    if (!QFile::exists(path)) return false;
    if (probe.acquire(path, true)) return false;
    // Could not lock exclusively: either someone holds it, or the file cannot be opened at all.
    const QByteArray p = QFile::encodeName(path);
    return UniqueFd(::open(p.constData(), O_RDONLY | O_CLOEXEC)).valid();
}

}  // namespace ds
