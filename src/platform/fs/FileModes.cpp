#include "platform/fs/FileModes.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "platform/AppError.h"

namespace ds::FileModes {

void restrictToOwner() { ::umask(077); }

void apply(bool groupShared) { ::umask(groupShared ? 007 : 077); }

unsigned currentMask() {
    const mode_t m = ::umask(077);
    ::umask(m);
    return static_cast<unsigned>(m);
}

unsigned dataFileMode() { return (currentMask() & 070) == 0 ? 0660u : 0600u; }

void setDataFileMode(const QString& path) {
    if (::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(dataFileMode())) == 0)
        return;
    const int err = errno;
    AppError e(ErrNo::PermissionDenied, QStringLiteral("FileModes"),
               QStringLiteral("无法设置文件的权限：") + path);
    e.setEngineText(QString::fromLocal8Bit(std::strerror(err)));
    throw e;
}

}  // namespace ds::FileModes
