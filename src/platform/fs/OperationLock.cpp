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

bool OperationLock::acquire(const QString& lockFile, const QString& key, bool exclusive) {
    release();
    UniqueFd fd(
        ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd) return false;
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byteOf(key);
    fl.l_len = 1;
    // Locks of the open file description: closing another descriptor of the same file in this
    // process (as the database engine does) does not drop them.
    if (::fcntl(fd.get(), F_OFD_SETLK, &fl) != 0) return false;
    m_fd = std::move(fd);
    return true;
}

void OperationLock::release() { m_fd.reset(); }

}  // namespace ds
