#include "platform/fs/InUseLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

namespace ds {

InUseLock::~InUseLock() { release(); }

InUseLock::InUseLock(InUseLock&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }

InUseLock& InUseLock::operator=(InUseLock&& o) noexcept {
    if (this != &o) {
        release();
        m_fd = o.m_fd;
        o.m_fd = -1;
    }
    return *this;
}

bool InUseLock::acquire(const QString& path, bool exclusive) {
    release();
    const QByteArray p = QFile::encodeName(path);
    int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void InUseLock::release() {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

bool InUseLock::isInUse(const QString& path) {
    InUseLock probe;
    if (!QFile::exists(path)) return false;
    if (probe.acquire(path, true)) return false;
    // Could not lock exclusively: either someone holds it, or the file cannot be opened at all.
    const QByteArray p = QFile::encodeName(path);
    int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace ds
