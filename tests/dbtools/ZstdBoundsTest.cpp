// Unpacking an archive within bounds: the declared size is read before anything is written, the
// output never passes the limit, and content that is no data sheet stops at its first bytes.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "dbtools/ZstdFile.h"
#include "platform/AppError.h"
#include "platform/db/sqlite/SqliteFileHeader.h"

using namespace ds;

namespace {

// `size` bytes (a sparse file) that start with `head`.
QString makeFile(const QString& path, const QByteArray& head, qint64 size) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(head);
    EXPECT_TRUE(f.resize(size));
    return path;
}

ZstdFile::UnpackBounds sheetBounds(qint64 limit) {
    ZstdFile::UnpackBounds b;
    b.limit = limit;
    b.headSize = db::kFileMagicSize;
    b.headOk = db::hasFileMagic;
    b.headRefusal = QStringLiteral("压缩文件中的内容不是账套文件");
    return b;
}

}  // namespace

TEST(ZstdBounds, ArchivesAreRefusedBeforeTheyPassTheirBounds) {
    QTemporaryDir dir;
    const QByteArray magic("SQLite format 3\0", 16);
    const qint64 mb = 1 << 20;
    struct Case {
        const char* label;
        QByteArray head;
        qint64 size;
        bool declared;
        qint64 limit;
        int32_t error;      // 0: unpacked
        qint64 maxWritten;  // what the target may hold afterwards
    } cases[] = {
        {"fits", magic, 4 * mb, true, 8 * mb, 0, 4 * mb},
        {"declares more than the room", magic, 16 * mb, true, 2 * mb, ErrNo::DiskFull, 0},
        {"no size declared, runs past the room", magic, 16 * mb, false, 2 * mb, ErrNo::DiskFull,
         2 * mb},
        {"no data sheet inside", QByteArray("not a sheet at all"), 16 * mb, true, 64 * mb,
         ErrNo::FileMissingOrNotDb, 0},
        {"shorter than a header", QByteArray("SQLite"), 6, true, 64 * mb, ErrNo::FileMissingOrNotDb,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString plain = makeFile(dir.filePath("plain"), c.head, c.size);
        const QString packed = dir.filePath("packed.zst");
        QFile::remove(packed);
        ZstdFile::compress(plain, packed, 1);
        if (!c.declared) {
            // As a stream whose size nobody knew in advance: the frame's content-size field
            // taken out (a frame with a window descriptor decodes the same without it).
            QFile p(packed);
            ASSERT_TRUE(p.open(QIODevice::ReadWrite));
            QByteArray frame = p.readAll();
            const unsigned char fhd = static_cast<unsigned char>(frame[4]);
            ASSERT_EQ(fhd & 0x20, 0) << "expected a frame with a window descriptor";
            const int fcsBytes = (fhd >> 6) == 0 ? 0 : 1 << (fhd >> 6);
            const int at = 4 + 1 + 1 + ((fhd & 3) == 0 ? 0 : 1 << ((fhd & 3) - 1));
            frame.remove(at, fcsBytes);
            frame[4] = static_cast<char>(fhd & 0x3F);
            ASSERT_TRUE(p.resize(0));
            p.write(frame);
        }
        QFile::remove(plain);
        const QString target = dir.filePath("target");
        QFile::remove(target);
        QFile(target).open(QIODevice::WriteOnly);
        try {
            ZstdFile::unpackBounded(packed, target, sheetBounds(c.limit));
            EXPECT_EQ(c.error, 0);
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), c.error) << e.description().toStdString();
            if (c.error == ErrNo::DiskFull) {
                EXPECT_TRUE(e.description().startsWith(QStringLiteral("磁盘已满")));
            }
        }
        EXPECT_LE(QFileInfo(target).size(), c.maxWritten);
        if (c.error == 0) {
            EXPECT_EQ(QFileInfo(target).size(), c.size);
        }
    }
}
