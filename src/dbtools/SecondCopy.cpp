#include "dbtools/SecondCopy.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include "dbtools/BackupRetention.h"
#include "dbtools/EncryptedBackup.h"
#include "platform/AppError.h"
#include "platform/Blake2b.h"
#include "platform/Settings.h"
#include "platform/UserHost.h"
#include "platform/fs/FileModes.h"
#include "platform/fs/FileOps.h"

namespace ds {
namespace {

const QString kSection = QStringLiteral("BackupSchedule");
const QString kCls = QStringLiteral("SecondCopy");

QString get(const char* key, const QString& fallback = QString()) {
    return Settings::get(kSection, QString::fromLatin1(key), fallback);
}
void set(const char* key, const QString& value) {
    Settings::set(kSection, QString::fromLatin1(key), value);
}

QString q(const QString& s) { return QStringLiteral("“") + s + QStringLiteral("”"); }

QString mountRootOf(const QString& folder) {
    QStorageInfo disk(folder);
    disk.refresh();
    return disk.isValid() ? disk.rootPath() : QString();
}

QByteArray digestOfFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(ErrNo::FileAccessDenied, kCls, QStringLiteral("无法读取文件") + q(path));
    Blake2b d;
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(buf.data(), buf.size());
        if (n < 0)
            throw AppError(ErrNo::DiskIoError, kCls, QStringLiteral("无法读取文件") + q(path));
        if (n == 0) break;
        d.addData(QByteArrayView(buf.constData(), n));
    }
    return d.result();
}

// Why the folder cannot take the copy now; empty when it can.
QString unavailable(const SecondCopyConfig& c) {
    const QString folder = c.folder.trimmed();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("第二备份位置") + q(folder) +
               QStringLiteral("不存在或无法访问（移动硬盘或网络共享未连接？）");
    if (!c.mountRoot.isEmpty() && mountRootOf(folder) != c.mountRoot)
        return QStringLiteral("第二备份位置") + q(folder) + QStringLiteral("所在的磁盘") +
               q(c.mountRoot) +
               QStringLiteral("未挂载（移动硬盘或网络共享未连接？），没有写入其他磁盘");
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("没有写入第二备份位置") + q(folder) + QStringLiteral("的权限");
    return QString();
}

// Writes the copy into `tmp` and reads it back: the backup's bytes, or what the encrypted copy
// decrypts to, must hash the same as the backup.
void writeAndCheck(const QString& backup, FileOps::TempFile& tmp, const SecondCopyConfig& c) {
    QByteArray passphrase;
    if (c.encrypt) passphrase = SecondCopy::ReadPassphraseFile(c.passphraseFile);
    const QByteArray expected = digestOfFile(backup);
    QByteArray actual;
    try {
        if (c.encrypt) {
            EncryptedBackup::Encrypt(backup, tmp.path(), passphrase);
            tmp.sync();
            Blake2b d;
            EncryptedBackup::Decrypt(tmp.path(), passphrase, [&](const char* data, qint64 n) {
                d.addData(QByteArrayView(data, n));
            });
            actual = d.result();
        } else {
            tmp.fill(backup);
            tmp.sync();
            actual = digestOfFile(tmp.path());
        }
    } catch (const AppError& e) {
        sodium_memzero(passphrase.data(), static_cast<size_t>(passphrase.size()));
        if (e.number() == ErrNo::FileMissingOrNotDb || e.number() == ErrNo::AuthFailed)
            throw AppError(ErrNo::DiskIoError, kCls,
                           QStringLiteral("复制后读回的内容与备份不一致：") + e.description());
        throw;
    }
    sodium_memzero(passphrase.data(), static_cast<size_t>(passphrase.size()));
    if (actual != expected)
        throw AppError(ErrNo::DiskIoError, kCls,
                       QStringLiteral("复制后读回的内容与备份不一致（校验和不同）"));
}

}  // namespace

SecondCopyConfig SecondCopyConfig::Load() {
    SecondCopyConfig c;
    c.folder = get("SecondFolder");
    bool ok = false;
    const int keep = get("SecondKeep", QStringLiteral("14")).toInt(&ok);
    if (ok && keep >= 1) c.keep = keep;
    c.encrypt = get("SecondEncrypt", QStringLiteral("0")) == QLatin1String("1");
    c.passphraseFile = get("SecondPassphraseFile");
    c.mountRoot = get("SecondMountRoot");
    return c;
}

void SecondCopyConfig::Save() const {
    set("SecondFolder", folder.trimmed());
    set("SecondKeep", QString::number(keep));
    set("SecondEncrypt", encrypt ? QStringLiteral("1") : QStringLiteral("0"));
    set("SecondPassphraseFile", passphraseFile.trimmed());
    set("SecondMountRoot", enabled() ? mountRootOf(folder.trimmed()) : QString());
}

QString SecondCopyConfig::Validate() const {
    if (!enabled()) return QString();
    if (!QFileInfo(folder.trimmed()).isDir())
        return QStringLiteral("第二备份位置") + q(folder.trimmed()) + QStringLiteral("不存在。");
    if (keep < 1) return QStringLiteral("第二备份位置保留的备份份数至少为 1。");
    if (encrypt) {
        if (passphraseFile.trimmed().isEmpty()) return QStringLiteral("请选择口令文件。");
        try {
            QByteArray p = SecondCopy::ReadPassphraseFile(passphraseFile.trimmed());
            sodium_memzero(p.data(), static_cast<size_t>(p.size()));
        } catch (const AppError& e) {
            return e.description();
        }
    }
    return QString();
}

QString SecondCopyResult::Text() const {
    switch (state) {
        case State::Done:
            return QStringLiteral("已复制到第二备份位置：") + path;
        case State::Failed:
            return QStringLiteral("复制到第二备份位置失败：") + reason;
        case State::None:
            break;
    }
    return QString();
}

namespace SecondCopy {

QByteArray ReadPassphraseFile(const QString& path) {
    QFile f(path);
    if (!QFileInfo(path).isFile())
        throw AppError(ErrNo::FileNotFound, kCls,
                       QStringLiteral("口令文件") + q(path) + QStringLiteral("不存在。"));
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(ErrNo::FileAccessDenied, kCls,
                       QStringLiteral("无法读取口令文件") + q(path) + QStringLiteral("。"));
    QByteArray line = f.read(4096);
    const qsizetype end = line.indexOf('\n');
    if (end >= 0) {
        sodium_memzero(line.data() + end, static_cast<size_t>(line.size() - end));
        line.truncate(end);
    }
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty())
        throw AppError(ErrNo::InvalidCall, kCls,
                       QStringLiteral("口令文件") + q(path) + QStringLiteral("是空的。"));
    return line;
}

QString BuilderNameOf(const QString& fileName) {
    static const QRegularExpression re(
        QStringLiteral("^(.*)_\\d{8}-\\d{6}(?:-[1-9]\\d{0,5})?(\\.[^.]+)$"));
    const auto m = re.match(fileName);
    return m.hasMatch() ? m.captured(1) + m.captured(2) : QString();
}

SecondCopyResult Make(const QString& backup, const SecondCopyConfig& c) {
    SecondCopyResult r;
    if (!c.enabled()) return r;
    r.state = SecondCopyResult::State::Failed;
    r.reason = unavailable(c);
    if (!r.reason.isEmpty()) return r;
    const QString folder = QFileInfo(c.folder.trimmed()).absoluteFilePath();
    // What a copy cut short by a crash or a pulled disk left there goes first (none of the
    // program's recoveries looks into this folder); one a running copy holds stays.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (FileOps::isProgramTempName(name))
            FileOps::removeUnheldTemp(QDir(folder).filePath(name));
    const QString fileName = QFileInfo(backup).fileName();
    const QString target = QDir(folder).filePath(fileName);
    try {
        ProgressScope progress(QStringLiteral("正在复制到第二备份位置..."), 0);
        FileOps::TempFile tmp(target);
        writeAndCheck(backup, tmp, c);
        FileModes::setDataFileMode(tmp.path());
        tmp.placeAt(target, true);
    } catch (const AppError& e) {
        r.reason = e.description();
        return r;
    }
    r.state = SecondCopyResult::State::Done;
    r.path = target;
    const QString builder = BuilderNameOf(fileName);
    if (!builder.isEmpty()) r.pruned = PruneStampedBackups(folder, builder, c.keep, &r.notPruned);
    return r;
}

}  // namespace SecondCopy
}  // namespace ds
