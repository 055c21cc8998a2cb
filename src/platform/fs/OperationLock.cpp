#include "platform/fs/OperationLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <cstring>

namespace ds {
namespace {

// 62 bits of the key's hash: far apart for different keys, and a valid offset for a lock.
off_t byteOf(const QString& key) {
    const QByteArray h = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    quint64 v = 0;
    std::memcpy(&v, h.constData(), sizeof v);
    return static_cast<off_t>(v >> 2);
}

}  // namespace

OperationLock::~OperationLock() { release(); }

OperationLock::OperationLock(OperationLock&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }

OperationLock& OperationLock::operator=(OperationLock&& o) noexcept {
    if (this != &o) {
        release();
        m_fd = o.m_fd;
        o.m_fd = -1;
    }
    return *this;
}

bool OperationLock::acquire(const QString& lockFile, const QString& key, bool exclusive) {
    release();
    const int fd =
        ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byteOf(key);
    fl.l_len = 1;
    // Locks of the open file description: closing another descriptor of the same file in this
    // process (as the database engine does) does not drop them.
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void OperationLock::release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace ds
