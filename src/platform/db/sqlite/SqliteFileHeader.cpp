#include "platform/db/sqlite/SqliteFileHeader.h"

#include <QFile>

#include "platform/AppError.h"

namespace ds::db {
namespace {

const QByteArray kMagic("SQLite format 3\0", kFileMagicSize);

quint32 bigEndian(const QByteArray& b, int at, int size) {
    quint32 v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

}  // namespace

bool hasFileMagic(const QByteArray& head) { return head.startsWith(kMagic); }

FileHeader readFileHeader(const QString& path) {
    FileHeader h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return h;
    h.fileBytes = f.size();
    const QByteArray b = f.read(100);
    if (b.size() < 100 || !hasFileMagic(b)) return h;
    h.magic = true;
    // Bytes 16..17: the page size, 1 standing for 65536; a power of two from 512.
    const quint32 raw = bigEndian(b, 16, 2);
    const int size = raw == 1 ? 65536 : static_cast<int>(raw);
    if (size >= 512 && size <= 65536 && (size & (size - 1)) == 0) h.pageSize = size;
    h.wal = b[18] == 2 && b[19] == 2;
    // The size in pages counts only when the header was written by a version that keeps it
    // (its "valid for" counter at 92 equals the change counter at 24).
    if (bigEndian(b, 92, 4) == bigEndian(b, 24, 4)) h.pages = bigEndian(b, 28, 4);
    return h;
}

void setRollbackJournal(const QString& path) {
    QFile f(path);
    const char rollback[2] = {1, 1};
    if (!f.open(QIODevice::ReadWrite) || !f.seek(18) || f.write(rollback, 2) != 2 || !f.flush())
        throw AppError(ErrNo::PermissionDenied, QStringLiteral("SQLite"),
                       QStringLiteral("无法写入文件: ") + path);
}

}  // namespace ds::db
