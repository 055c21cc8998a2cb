#pragma once
// Encrypted backup files: a backup sealed with a passphrase for the second copy (SecondCopy.h),
// which may lie on a USB stick or a NAS others can read.
//
// Format, version 1. All numbers little-endian; offsets in bytes.
//
//   0  8   magic "DSENCBAK"
//   8  2   format version (1)
//  10  2   header size (96): the first ciphertext chunk starts here
//  12  4   Argon2id opslimit (crypto_pwhash, ALG_ARGON2ID13)
//  16  8   Argon2id memlimit in bytes
//  24 16   salt (crypto_pwhash_SALTBYTES)
//  40 16   header check: BLAKE2b-128, no key, over bytes 0..39 and 56..95
//  56 16   key check: BLAKE2b-128 keyed with the check key, over bytes 0..39
//  72 24   crypto_secretstream_xchacha20poly1305 header
//  96 ...  chunks: each at most 64 KiB of the backup, sealed by the secretstream (17 bytes
//          more each); every chunk but the last is tagged MESSAGE, the last FINAL.
//
// Argon2id turns the passphrase and the salt into 64 bytes: the first 32 are the stream's key,
// the last 32 the check key. Reading checks in this order, so each failure is told by name: the
// magic (not an encrypted backup), the version, the header check (a changed header: "文件已被改动
// 或损坏"), the parameters' bounds, the key check (a wrong passphrase: "口令不正确"), then every
// chunk (a changed, removed or added byte anywhere after the header, or a file cut short:
// "文件已被改动或损坏"). The passphrase itself is kept nowhere but in the caller's memory.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace ds::EncryptedBackup {

constexpr int kHeaderSize = 96;
constexpr int kChunkSize = 64 * 1024;

struct Limits {
    quint32 opslimit = 0;
    quint64 memlimit = 0;
};

// The cost used for new files: libsodium's interactive limits (64 MiB, two passes).
Limits DefaultLimits();

// True when the file begins with the magic.
bool HasMagic(const QString& path);

// Encrypts the file `source` into `target` (created or replaced, not synced). Raises AppError:
// 53 / 75 when the source cannot be read, 61 / 57 / 70 when the target cannot be written.
void Encrypt(const QString& source, const QString& target, const QByteArray& passphrase,
             Limits limits = DefaultLimits());

// Decrypts the file `source`, handing every piece of the backup to `sink` in order. Raises
// AppError: ErrNo::AuthFailed for a wrong passphrase, ErrNo::FileMissingOrNotDb (the reason in the
// user's words as description) for a changed, cut or foreign file, 53 / 75 when it cannot be read;
// whatever `sink` raises passes through. The sink has had all of the backup only when this
// returns normally.
void Decrypt(const QString& source, const QByteArray& passphrase,
             const std::function<void(const char* data, qint64 size)>& sink);

}  // namespace ds::EncryptedBackup
