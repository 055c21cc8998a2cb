// Compressed archives of data sheets: written beside their target and checked, unpacked into a
// private copy equal to the sheet, and refused with a clear message when damaged.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "databook/dataBookCtler.h"
#include "dbtools/SheetArchive.h"
#include "dbtools/ZstdFile.h"
#include "platform/Settings.h"
#include "platform/fs/FileOps.h"
#include "support/FakeUserHost.h"
#include "support/SheetCompare.h"
#include "support/TempProgramFolder.h"

using namespace ds;

namespace {

QByteArray bytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

class SheetArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        p.install();
        dataBookCtler ctl;
        sheet = p.file("sheets/学习账套.zth");
        QDir().mkpath(p.file("sheets"));
        QDir().mkpath(p.file("out"));
        ASSERT_TRUE(QFile::copy(ctl.DBSampleTmplFileDefaultPath(), sheet));
        QFile::setPermissions(sheet, QFile::permissions(sheet) | QFileDevice::WriteOwner);
    }

    QStringList outEntries() const {
        return QDir(p.file("out")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    test::TempProgramFolder p;
    test::FakeUserHost host;
    QString sheet;
};

TEST_F(SheetArchiveTest, ArchiveIsSmallerNamedLikeABackupAndUnpacksToEveryRow) {
    const auto w = SheetArchive::Write(sheet, p.file("out"));
    EXPECT_TRUE(QFileInfo(w.path).isFile());
    EXPECT_EQ(outEntries(), QStringList{QFileInfo(w.path).fileName()});  // nothing else left
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^岱衡软件数据备份文件_.+_DB[0-9.]+_压缩_"
                                                  "\\d{8}-\\d{6}\\.ztk$"))
                    .match(QFileInfo(w.path).fileName())
                    .hasMatch())
        << w.path.toStdString();
    EXPECT_EQ(w.sheetBytes, QFileInfo(sheet).size());
    EXPECT_EQ(w.archiveBytes, QFileInfo(w.path).size());
    EXPECT_LT(w.archiveBytes * 3, w.sheetBytes);
    EXPECT_TRUE(SheetArchive::IsArchive(w.path));
    EXPECT_FALSE(SheetArchive::IsArchive(sheet));

    QString unpackedPath;
    {
        const auto u = SheetArchive::Unpack(w.path);
        unpackedPath = u->path();
        // A temporary file of the program's naming in the data-sheet folder (the recovery
        // removes it after a kill), which nobody but this user can read.
        EXPECT_EQ(QFileInfo(unpackedPath).absolutePath(),
                  QFileInfo(dataBookCtler().DBFilesFolder()).absoluteFilePath());
        EXPECT_TRUE(FileOps::isProgramTempName(QFileInfo(unpackedPath).fileName()));
        EXPECT_TRUE(QFileInfo(unpackedPath)
                        .fileName()
                        .startsWith(QLatin1Char('.') + QFileInfo(w.path).fileName()));
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_EQ(QFileInfo(unpackedPath).permissions() & others, 0);
        EXPECT_EQ(test::dumpTables(unpackedPath), test::dumpTables(sheet));
        EXPECT_TRUE(dataBookCtler().IsEftDataSheetFile(unpackedPath));
    }
    EXPECT_FALSE(QFileInfo::exists(unpackedPath));  // the private copy goes with its holder

    // A second archive in the same second gets a name of its own.
    const auto again = SheetArchive::Write(sheet, p.file("out"));
    EXPECT_NE(again.path, w.path);
    EXPECT_EQ(outEntries().size(), 2);
}

TEST_F(SheetArchiveTest, DamagedArchivesAreRefusedWithTheReason) {
    const QByteArray good = bytes(SheetArchive::Write(sheet, p.file("out")).path);
    QByteArray flipped = good;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);
    // A well-formed archive whose content is no database.
    const QString text = p.file("note.txt");
    writeBytes(text, QByteArray("这不是账套。").repeated(100));
    const QString textArchive = p.file("text.zst");
    ZstdFile::compress(text, textArchive, 3);

    struct Case {
        const char* label;
        QByteArray content;
        const char* reason;
    } cases[] = {
        {"one byte changed", flipped, ""},
        {"cut short", good.left(good.size() * 2 / 3), "文件不完整"},
        {"cut in the header", good.left(4), "文件不完整"},
        {"garbage after the frame", good + QByteArray("tail"), "完整的压缩数据之后还有多余的内容"},
        {"no database inside", bytes(textArchive), "压缩文件中的内容不是账套文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = p.file("damaged.ztk");
        writeBytes(archive, c.content);
        ASSERT_TRUE(SheetArchive::IsArchive(archive));
        try {
            SheetArchive::Unpack(archive);
            ADD_FAILURE() << "unpacked";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::FileMissingOrNotDb);
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.reason)))
                << e.description().toStdString();
        }
        host.clear();
        int32_t error = 0;
        EXPECT_EQ(SheetArchive::RestoreSource(archive, &error), QString());
        EXPECT_EQ(error, ErrNo::FileMissingOrNotDb);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("压缩备份文件“") + archive +
                                                QStringLiteral("”已损坏，无法用于恢复。")))
            << host.last().text.toStdString();
        EXPECT_EQ(host.last().icon, MsgIcon::Critical);
    }
    // A plain file is its own restore source; nothing is said.
    host.clear();
    EXPECT_EQ(SheetArchive::RestoreSource(sheet), sheet);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SheetArchiveTest, TheCommandAsksForTheFolderOnceAndShowsTheSizes) {
    host.folderAnswers = {p.file("out")};
    const auto w = SheetArchive::ZipDataSheet(sheet, QStringLiteral(" 学习账套 "));
    ASSERT_FALSE(w.path.isEmpty()) << host.texts().join('\n').toStdString();
    EXPECT_EQ(Settings::get("dbCfg", "BackupDeftPath"), p.file("out"));
    EXPECT_EQ(host.last().title, QStringLiteral("系统提示"));
    EXPECT_EQ(host.last().text,
              QStringLiteral("账套“学习账套”已压缩到文件：\r\n\r\n") + w.path +
                  QStringLiteral("\r\n\r\n压缩前 ") + SheetArchive::SizeText(w.sheetBytes) +
                  QStringLiteral("，压缩后 ") + SheetArchive::SizeText(w.archiveBytes) +
                  QStringLiteral("（原大小的 ") +
                  QString::number(100.0 * w.archiveBytes / w.sheetBytes, 'f', 1) +
                  QStringLiteral("%）。恢复时在“备份恢复...”中选择此文件即可。"));

    // The remembered folder is used without asking; a missing sheet is a failure, told as one.
    host.clear();
    const auto missing = SheetArchive::ZipDataSheet(p.file("sheets/无.zth"), QStringLiteral("无"));
    EXPECT_TRUE(missing.path.isEmpty());
    EXPECT_EQ(missing.errorNumber, ErrNo::FileNotFound);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("压缩账套“无”失败。\r\n\r\n原因：")));
    EXPECT_EQ(outEntries().size(), 1);
}

TEST(SheetArchiveNames, StampedNamesTakeTheNextCounterWhenTaken) {
    QTemporaryDir dir;
    const QDateTime t(QDate(2026, 3, 1), QTime(9, 5, 7));
    const QString built = QStringLiteral("岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2.ztk");
    const QString first = SheetArchive::StampedName(built, QStringLiteral("_压缩"), t, dir.path());
    EXPECT_EQ(first,
              QStringLiteral("岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2_压缩_20260301-090507.ztk"));
    writeBytes(dir.filePath(first), "x");
    EXPECT_EQ(
        SheetArchive::StampedName(built, QStringLiteral("_压缩"), t, dir.path()),
        QStringLiteral("岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2_压缩_20260301-090507-2.ztk"));
    EXPECT_EQ(SheetArchive::SizeText(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(SheetArchive::SizeText(3 * 1024 * 1024 + 1024 * 1024 / 4), QStringLiteral("3.25 MB"));
}

}  // namespace
