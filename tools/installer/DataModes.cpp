// The modes of the data folders and the files in them: owner only, or owner and the
// installation's group with the group passed on to everything made later (setgid folders).
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "installer/Installer.h"
#include "platform/AppError.h"

namespace ds::install {
namespace {

const char* const kDataFolders[] = {"DataBook", "DataBook/DataSheets", "DataBook/DataSheetTmpls",
                                    "DataBook/Recycler", "data"};

void change(const QString& path, gid_t gid, mode_t mode) {
    const QByteArray p = QFile::encodeName(path);
    if ((gid != static_cast<gid_t>(-1) &&
         ::chown(p.constData(), static_cast<uid_t>(-1), gid) != 0) ||
        ::chmod(p.constData(), mode) != 0)
        throw AppError(ErrNo::PermissionDenied, QStringLiteral("Installer.applyDataModes"),
                       QStringLiteral("无法设置“") + path + QStringLiteral("”的属组或权限。"));
}

}  // namespace

void applyDataModes(const QString& programFolder, const QString& group) {
    gid_t gid = static_cast<gid_t>(-1);
    if (!group.trimmed().isEmpty()) {
        const QByteArray name = group.trimmed().toLocal8Bit();
        const struct group* g = ::getgrnam(name.constData());
        if (!g)
            throw AppError(ErrNo::ItemNotFound, QStringLiteral("Installer.applyDataModes"),
                           QStringLiteral("系统中没有名为“") + group.trimmed() +
                               QStringLiteral("”的用户组。"));
        gid = g->gr_gid;
    }
    const bool shared = gid != static_cast<gid_t>(-1);
    for (const char* f : kDataFolders) {
        const QString dir = programFolder + QLatin1Char('/') + QLatin1String(f);
        if (!QFileInfo(dir).isDir()) continue;
        change(dir, gid, shared ? 02770 : 0700);
        for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (fi.isSymLink()) continue;
            // Owner's bits kept; group's read and write with a group, nothing for others.
            const mode_t own =
                static_cast<mode_t>(fi.permissions() & QFileDevice::ReadOwner ? S_IRUSR : 0) |
                static_cast<mode_t>(fi.permissions() & QFileDevice::WriteOwner ? S_IWUSR : 0);
            change(fi.absoluteFilePath(), gid, own | (shared ? S_IRGRP | S_IWGRP : 0));
        }
    }
}

}  // namespace ds::install
