#include "dbtools/EncryptedBackup.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>

#include "platform/AppError.h"
#include "platform/PlainFailure.h"
#include "platform/fs/UniqueFd.h"

namespace ds::EncryptedBackup {
namespace {

const QString kCls = QStringLiteral("EncryptedBackup");
constexpr char kMagic[8] = {'D', 'S', 'E', 'N', 'C', 'B', 'A', 'K'};
constexpr quint16 kVersion = 1;
constexpr int kSaltAt = 24;
constexpr int kHeaderCheckAt = 40;
constexpr int kKeyCheckAt = 56;
constexpr int kStreamHeaderAt = 72;
constexpr int kCheckBytes = 16;
constexpr int kKeyBytes = crypto_secretstream_xchacha20poly1305_KEYBYTES;
// Bounds a stored cost must keep: a file cannot make the reader spend more than this.
constexpr quint32 kMaxOps = 64;
constexpr quint64 kMaxMem = quint64(1) << 30;

static_assert(kStreamHeaderAt + crypto_secretstream_xchacha20poly1305_HEADERBYTES == kHeaderSize);
static_assert(crypto_pwhash_SALTBYTES == kHeaderCheckAt - kSaltAt);

void ensureSodium() {
    static const int ok = sodium_init();
    if (ok < 0) throw AppError(ErrNo::InvalidCall, kCls, QStringLiteral("加密库无法初始化。"));
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

AppError ioError(int err, const QString& path, bool reading) {
    AppError e = [&] {
        switch (err) {
            case ENOSPC:
            case EDQUOT:
                return AppError(ErrNo::DiskFull, kCls, diskFullText(path));
            case EIO:
                return AppError(ErrNo::DiskIoError, kCls, diskIoText(path));
            case ENOENT:
                return AppError(ErrNo::FileNotFound, kCls, QStringLiteral("文件未找到：") + path);
            default:
                return AppError(reading ? ErrNo::FileAccessDenied : ErrNo::PermissionDenied, kCls,
                                (reading ? QStringLiteral("无法读取文件：")
                                         : QStringLiteral("无法写入文件：")) +
                                    path);
        }
    }();
    e.setEngineText(QString::fromLocal8Bit(std::strerror(err)));
    return e;
}

AppError changed(const QString& why) {
    return AppError(ErrNo::FileMissingOrNotDb, kCls,
                    QStringLiteral("文件已被改动或损坏（") + why + QStringLiteral("）"));
}

// Reads up to `size` bytes, fewer only at the end of the file.
qint64 readFull(int fd, char* buf, qint64 size, const QString& path) {
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf + got, static_cast<size_t>(size - got));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ioError(errno, path, true);
        }
        got += n;
    }
    return got;
}

void writeFull(int fd, const unsigned char* buf, qint64 size, const QString& path) {
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(fd, buf + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ioError(errno, path, false);
        }
        done += n;
    }
}

// The 64 bytes Argon2id makes of the passphrase: stream key, then check key. Wiped with it.
struct Keys {
    unsigned char bytes[2 * kKeyBytes];
    ~Keys() { sodium_memzero(bytes, sizeof bytes); }
    const unsigned char* stream() const { return bytes; }
    const unsigned char* check() const { return bytes + kKeyBytes; }
};

void derive(Keys& keys, const QByteArray& passphrase, const unsigned char* salt, Limits limits) {
    if (crypto_pwhash(keys.bytes, sizeof keys.bytes, passphrase.constData(),
                      static_cast<unsigned long long>(passphrase.size()), salt, limits.opslimit,
                      static_cast<size_t>(limits.memlimit), crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppError(ErrNo::InvalidCall, kCls, QStringLiteral("内存不足，无法由口令计算密钥。"));
}

void headerCheck(const unsigned char* header, unsigned char* out) {
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, kCheckBytes);
    crypto_generichash_update(&st, header, kHeaderCheckAt);
    crypto_generichash_update(&st, header + kKeyCheckAt, kHeaderSize - kKeyCheckAt);
    crypto_generichash_final(&st, out, kCheckBytes);
}

void keyCheck(const unsigned char* header, const Keys& keys, unsigned char* out) {
    crypto_generichash(out, kCheckBytes, header, kHeaderCheckAt, keys.check(), kKeyBytes);
}

}  // namespace

Limits DefaultLimits() {
    return {static_cast<quint32>(crypto_pwhash_OPSLIMIT_INTERACTIVE),
            static_cast<quint64>(crypto_pwhash_MEMLIMIT_INTERACTIVE)};
}

bool HasMagic(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.read(sizeof kMagic) == QByteArray(kMagic, sizeof kMagic);
}

void Encrypt(const QString& source, const QString& target, const QByteArray& passphrase,
             Limits limits) {
    ensureSodium();
    if (passphrase.isEmpty())
        throw AppError(ErrNo::InvalidCall, kCls, QStringLiteral("口令不能为空。"));
    const UniqueFd in(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) throw ioError(errno, source, true);
    const UniqueFd out(
        ::open(native(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.valid()) throw ioError(errno, target, false);

    unsigned char header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    qToLittleEndian<quint16>(kVersion, header + 8);
    qToLittleEndian<quint16>(kHeaderSize, header + 10);
    qToLittleEndian<quint32>(limits.opslimit, header + 12);
    qToLittleEndian<quint64>(limits.memlimit, header + 16);
    randombytes_buf(header + kSaltAt, crypto_pwhash_SALTBYTES);
    Keys keys;
    derive(keys, passphrase, header + kSaltAt, limits);
    keyCheck(header, keys, header + kKeyCheckAt);
    crypto_secretstream_xchacha20poly1305_state st;
    crypto_secretstream_xchacha20poly1305_init_push(&st, header + kStreamHeaderAt, keys.stream());
    headerCheck(header, header + kHeaderCheckAt);
    writeFull(out.get(), header, kHeaderSize, target);

    // One chunk read ahead, so the last one is known when it is sealed.
    QByteArray plain[2] = {QByteArray(kChunkSize, Qt::Uninitialized),
                           QByteArray(kChunkSize, Qt::Uninitialized)};
    QByteArray sealed(kChunkSize + crypto_secretstream_xchacha20poly1305_ABYTES, Qt::Uninitialized);
    int cur = 0;
    qint64 have = readFull(in.get(), plain[cur].data(), kChunkSize, source);
    for (;;) {
        const qint64 next =
            have < kChunkSize ? 0 : readFull(in.get(), plain[1 - cur].data(), kChunkSize, source);
        const bool last = next == 0;
        unsigned long long sealedLen = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &st, reinterpret_cast<unsigned char*>(sealed.data()), &sealedLen,
            reinterpret_cast<const unsigned char*>(plain[cur].constData()),
            static_cast<unsigned long long>(have), nullptr, 0,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                 : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        writeFull(out.get(), reinterpret_cast<const unsigned char*>(sealed.constData()),
                  static_cast<qint64>(sealedLen), target);
        if (last) break;
        cur = 1 - cur;
        have = next;
    }
    for (QByteArray& p : plain) sodium_memzero(p.data(), static_cast<size_t>(p.size()));
}

void Decrypt(const QString& source, const QByteArray& passphrase,
             const std::function<void(const char*, qint64)>& sink) {
    ensureSodium();
    const UniqueFd in(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) throw ioError(errno, source, true);
    unsigned char header[kHeaderSize];
    const qint64 got = readFull(in.get(), reinterpret_cast<char*>(header), kHeaderSize, source);
    if (got < static_cast<qint64>(sizeof kMagic) || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        throw AppError(ErrNo::FileMissingOrNotDb, kCls, QStringLiteral("不是加密的备份文件"));
    if (got < kHeaderSize) throw changed(QStringLiteral("文件头不完整"));
    const quint16 version = qFromLittleEndian<quint16>(header + 8);
    unsigned char check[kCheckBytes];
    headerCheck(header, check);
    if (sodium_memcmp(check, header + kHeaderCheckAt, kCheckBytes) != 0) {
        // A newer program's file has a header this one cannot judge: said as such.
        if (version > kVersion)
            throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                           QStringLiteral("加密格式版本 ") + QString::number(version) +
                               QStringLiteral(" 不受本程序支持，请用新版本的程序恢复"));
        throw changed(QStringLiteral("文件头校验未通过"));
    }
    if (version != kVersion || qFromLittleEndian<quint16>(header + 10) != kHeaderSize)
        throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                       QStringLiteral("加密格式版本 ") + QString::number(version) +
                           QStringLiteral(" 不受本程序支持，请用新版本的程序恢复"));
    Limits limits{qFromLittleEndian<quint32>(header + 12), qFromLittleEndian<quint64>(header + 16)};
    if (limits.opslimit < crypto_pwhash_OPSLIMIT_MIN || limits.opslimit > kMaxOps ||
        limits.memlimit < crypto_pwhash_MEMLIMIT_MIN || limits.memlimit > kMaxMem)
        throw changed(QStringLiteral("文件头中的密钥参数超出范围"));

    Keys keys;
    derive(keys, passphrase, header + kSaltAt, limits);
    keyCheck(header, keys, check);
    if (sodium_memcmp(check, header + kKeyCheckAt, kCheckBytes) != 0)
        throw AppError(ErrNo::AuthFailed, kCls, QStringLiteral("口令不正确"));
    crypto_secretstream_xchacha20poly1305_state st;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&st, header + kStreamHeaderAt,
                                                        keys.stream()) != 0)
        throw changed(QStringLiteral("文件头校验未通过"));

    QByteArray sealed(kChunkSize + crypto_secretstream_xchacha20poly1305_ABYTES, Qt::Uninitialized);
    QByteArray plain(kChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = readFull(in.get(), sealed.data(), sealed.size(), source);
        if (n == 0) throw changed(QStringLiteral("文件不完整，可能在复制时被截断"));
        unsigned long long plainLen = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(
                &st, reinterpret_cast<unsigned char*>(plain.data()), &plainLen, &tag,
                reinterpret_cast<const unsigned char*>(sealed.constData()),
                static_cast<unsigned long long>(n), nullptr, 0) != 0)
            throw changed(QStringLiteral("内容校验未通过"));
        sink(plain.constData(), static_cast<qint64>(plainLen));
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
            char extra;
            if (readFull(in.get(), &extra, 1, source) != 0)
                throw changed(QStringLiteral("加密内容之后还有多余的数据"));
            break;
        }
        if (n < sealed.size()) throw changed(QStringLiteral("文件不完整，可能在复制时被截断"));
    }
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
}

}  // namespace ds::EncryptedBackup
