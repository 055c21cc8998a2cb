// Unpacking into a folder without room says so, naming the folder (it said "无法写入文件").
#include <gtest/gtest.h>

#include <QFile>

#include "dbtools/ZstdFile.h"
#include "platform/AppError.h"
#include "support/SmallDisk.h"
#include "support/TempProgramFolder.h"

using namespace ds;

TEST(ZstdFile, UnpackingIntoAFullFolderIsADiskFullNamingIt) {
    test::SmallDisk disk(256 * 1024);
    if (!disk.ready()) GTEST_SKIP() << "mounting a small disk needs root";
    test::TempProgramFolder p;
    const QString plain = p.file(QStringLiteral("plain.bin"));
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 1024; ++i) f.write(QByteArray::number(i).repeated(400));
    }
    const QString packed = p.file(QStringLiteral("plain.zst"));
    ZstdFile::compress(plain, packed, 3);
    // A little room left: the first write goes through in part, and Qt reports the rest as a
    // plain write error rather than a full disk.
    {
        QFile filler(disk.file(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        filler.write(QByteArray(248 * 1024, 'f'));
    }
    const QString target = disk.file(QStringLiteral("unpacked.bin"));
    try {
        ZstdFile::decompress(packed, target);
        ADD_FAILURE() << "unpacked into a full disk";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::DiskFull);
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("磁盘已满")))
            << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(disk.path())) << e.description().toStdString();
        EXPECT_FALSE(e.engineText().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(target));  // nothing half-written stays
}
