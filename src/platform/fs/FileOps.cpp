#include "platform/fs/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/AppError.h"
#include "platform/PlainFailure.h"

namespace ds::FileOps {
namespace {

const QString kJournal = QStringLiteral("-journal");

AppError withSystemText(AppError e, int err) {
    e.setEngineText(QString::fromLocal8Bit(std::strerror(err)));
    return e;
}

AppError fileError(int err, const QString& what) {
    int32_t n = ErrNo::PermissionDenied;
    QString text = QStringLiteral("没有权限");
    switch (err) {
        case ENOSPC:
        case EDQUOT:
            return withSystemText(
                AppError(ErrNo::DiskFull, QStringLiteral("FileOps"), diskFullText(what)), err);
        case EIO:
            return withSystemText(
                AppError(ErrNo::DiskIoError, QStringLiteral("FileOps"), diskIoText(what)), err);
        case ENOENT:
            n = ErrNo::FileNotFound;
            text = QStringLiteral("文件未找到");
            break;
        case EXDEV:
            n = ErrNo::CrossDevice;
            text = QStringLiteral("不能跨文件系统重命名");
            break;
        case ENAMETOOLONG:
            text = QStringLiteral("文件名太长");
            break;
        default:
            break;
    }
    return withSystemText(
        AppError(n, QStringLiteral("FileOps"), text + QStringLiteral(": ") + what), err);
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// Syncs the folders a rename changed: the target's, and the source's when it is another one.
void syncFoldersOf(const QString& source, const QString& target) {
    syncFolder(folderOf(target));
    if (folderOf(source) != folderOf(target)) syncFolder(folderOf(source));
}

bool sameFile(int fd, const QString& path) {
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::lstat(native(path).constData(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void unlinkIfThere(const QString& path) {
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT) throw fileError(errno, path);
}

}  // namespace

// ---------------------------------------------------------------- names

QString siblingTempPath(const QString& target) {
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QLatin1Char('.') +
           QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".tmp");
}

bool isProgramTempName(const QString& fileName) {
    static const QRegularExpression re(QStringLiteral("^\\..+\\.[0-9a-f]{12}\\.tmp(-journal)?$"));
    return re.match(fileName).hasMatch();
}

// ---------------------------------------------------------------- durability

void syncFile(const QString& path) {
    const UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw fileError(errno, path);
    if (::fsync(fd.get()) != 0) throw fileError(errno, path);
}

void syncFolder(const QString& folder) {
    const UniqueFd fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) throw fileError(errno, folder);
    // Some file systems cannot sync a folder at all; there is nothing more to be done there.
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) throw fileError(errno, folder);
}

QString fileId(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(native(path).constData(), &st) != 0) return QString();
    return QStringLiteral("%1:%2")
        .arg(static_cast<qulonglong>(st.st_dev))
        .arg(static_cast<qulonglong>(st.st_ino));
}

// ---------------------------------------------------------------- temporary files

TempFile::TempFile(const QString& target, const QString& exactPath) {
    // A fresh name each try: a name the recovery of another process removed in the instant
    // between creating and locking it is simply not used.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = exactPath.isEmpty() ? siblingTempPath(target) : exactPath;
        UniqueFd fd(::open(native(path).constData(),
                           O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fd) {
            if (errno == EEXIST && exactPath.isEmpty()) continue;
            throw fileError(errno, path);
        }
        if (::flock(fd.get(), LOCK_EX) == 0 && sameFile(fd.get(), path)) {
            m_fd = std::move(fd);
            m_path = path;
            return;
        }
        if (!exactPath.isEmpty()) break;
    }
    throw fileError(EEXIST, target);
}

TempFile::~TempFile() {
    try {
        discard();
    } catch (const AppError&) {
    }
}

void TempFile::fill(const QString& source) {
    const UniqueFd in(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!in) throw fileError(errno, source);
    if (::ftruncate(m_fd.get(), 0) != 0 || ::lseek(m_fd.get(), 0, SEEK_SET) != 0)
        throw fileError(errno, m_path);
    // The kernel copies without passing the bytes through this process (or shares the blocks
    // where the file system can); where it cannot copy between these files at all, the plain
    // loop below does.
    for (bool first = true;; first = false) {
        const ssize_t n =
            ::copy_file_range(in.get(), nullptr, m_fd.get(), nullptr, size_t{1} << 30, 0);
        if (n > 0) continue;
        if (n == 0 && !first) return;
        if (n == 0) break;  // nothing at all: an empty file, or one the kernel will not copy
        if (errno == EINTR) continue;
        if (first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                      errno == EBADF))
            break;
        throw fileError(errno, errno == ENOSPC || errno == EDQUOT ? m_path : source);
    }
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in.get(), buf.data(), static_cast<size_t>(buf.size()));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fileError(errno, source);
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::write(m_fd.get(), buf.constData() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                throw fileError(errno, m_path);
            }
            done += w;
        }
    }
}

void TempFile::sync() {
    if (::fsync(m_fd.get()) != 0) throw fileError(errno, m_path);
}

bool TempFile::placeAt(const QString& target, bool replace, bool keepLock) {
    sync();
    if (replace) {
        replaceFile(m_path, target);
    } else if (!renameNoReplace(m_path, target)) {
        return false;
    }
    // The file is the target's now: nothing of it is removed when this object goes, and its lock
    // goes at once (a lock on the target would read as "in use").
    m_path.clear();
    if (keepLock) return true;  // closed (and unlocked) by discard() when this object goes
    m_fd.reset();
    return true;
}

void TempFile::discard() {
    if (!m_fd) return;
    // Taken out of the object first: whatever the removal raises, the descriptor and its lock go.
    const UniqueFd fd = std::move(m_fd);
    const QString path = std::exchange(m_path, QString());
    if (!path.isEmpty() && sameFile(fd.get(), path)) {
        unlinkIfThere(path);
        unlinkIfThere(path + kJournal);
    }
}

bool isHeld(const QString& path) {
    const UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

bool removeUnheldTemp(const QString& path) {
    UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno != ENOENT) return false;
        unlinkIfThere(path + kJournal);
        return true;
    }
    // Locked, and still the file of that name: nobody can be working on it any more.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !sameFile(fd.get(), path)) return false;
    unlinkIfThere(path + kJournal);
    unlinkIfThere(path);
    fd.reset();
    syncFolder(folderOf(path));
    return true;
}

// ---------------------------------------------------------------- placing and removing

void replaceFile(const QString& source, const QString& target) {
    if (std::rename(native(source).constData(), native(target).constData()) != 0)
        throw fileError(errno, target);
    syncFoldersOf(source, target);
}

bool renameNoReplace(const QString& source, const QString& target) {
    const QByteArray s = native(source);
    const QByteArray t = native(target);
    if (::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return false;
        if (errno != EINVAL && errno != ENOSYS) throw fileError(errno, source);
        // A file system without that kind of rename: a second link fails on an existing name.
        if (::link(s.constData(), t.constData()) == 0) {
            syncFolder(folderOf(target));
            unlinkIfThere(source);
        } else if (errno == EEXIST) {
            return false;
        } else if (errno == EXDEV || QFileInfo::exists(target)) {
            throw fileError(errno == EXDEV ? EXDEV : EEXIST, source);
        } else if (std::rename(s.constData(), t.constData()) != 0) {
            throw fileError(errno, source);
        }
    }
    syncFoldersOf(source, target);
    return true;
}

void copyFileSafely(const QString& source, const QString& target) {
    if (!QFileInfo::exists(source)) throw fileError(ENOENT, source);
    TempFile tmp(target);
    tmp.fill(source);
    tmp.placeAt(target, true);
}

Linked linkNoReplace(const QString& source, const QString& target) {
    if (::link(native(source).constData(), native(target).constData()) != 0) {
        switch (errno) {
            case EEXIST:
                return Linked::TargetExists;
            case EXDEV:
            case EPERM:
            case ENOTSUP:
            case EMLINK:
                return Linked::NotHere;
            default:
                throw fileError(errno, target);
        }
    }
    syncFolder(QFileInfo(target).absolutePath());
    return Linked::Done;
}

bool sameFileSystem(const QString& source, const QString& folder) {
    struct stat a {};
    struct stat b {};
    return ::stat(native(source).constData(), &a) == 0 &&
           ::stat(native(folder).constData(), &b) == 0 && a.st_dev == b.st_dev;
}

Moved moveNoReplace(const QString& source, const QString& target, TempFile* temp) {
    if (!temp) return renameNoReplace(source, target) ? Moved::Renamed : Moved::TargetExists;
    temp->fill(source);
    return temp->placeAt(target, false) ? Moved::Copied : Moved::TargetExists;
}

void removeFile(const QString& path) {
    if (::unlink(native(path).constData()) != 0) {
        if (errno == ENOENT) return;
        throw fileError(errno, path);
    }
    syncFolder(folderOf(path));
}

QStringList namesEndingIn(const QString& folder, const QList<QByteArray>& endings) {
    QStringList out;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()),
                                                  ::closedir);
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir.get())) {
        const QByteArrayView name(e->d_name);
        for (const QByteArray& ending : endings)
            if (name.size() > ending.size() && name.endsWith(ending)) {
                out << QFile::decodeName(e->d_name);
                break;
            }
    }
    return out;
}

QStringList namesStartingWith(const QString& folder, const QByteArray& prefix) {
    QStringList out;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()),
                                                  ::closedir);
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir.get())) {
        const QByteArrayView name(e->d_name);
        if (name.size() > prefix.size() && name.startsWith(prefix))
            out << QFile::decodeName(e->d_name);
    }
    return out;
}

}  // namespace ds::FileOps
