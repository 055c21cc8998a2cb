// clear and archive through the executable: the confirmation, the backup that restores the old
// sheet, the archive that restores every row, damaged archives, and a kill at every file-system
// step of a clear.
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "AdminFixture.h"
#include "creation/DataSheetClear.h"
#include "databook/dataBookCtler.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "support/SheetCompare.h"

namespace ds::test {
namespace {

class AdminClearTest : public AdminCliTest {
  protected:
    void SetUp() override {
        AdminCliTest::SetUp();
        const AdminRun r =
            run({"create", "--sample", "--name", QStringLiteral("学习账套"), "--code", "001",
                 "--company", QStringLiteral("华东医疗器械有限公司")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        guid = r.out.trimmed();
        sheet = folder.file(QStringLiteral("DataBook/DataSheets/学习账套.zth"));
        pristine = folder.file("pristine.zth");
        ASSERT_TRUE(QFile::copy(sheet, pristine));
        backups = backupFolder();
    }

    QStringList keptTables() {
        QStringList kept;
        for (const QString& t : db::Connection::openUnchecked(pristine, false, true)->tables())
            if (!DataSheetClear::BusinessTables().contains(t, Qt::CaseInsensitive) &&
                t.compare("MAX_ID", Qt::CaseInsensitive) != 0)
                kept << t;
        return kept;
    }

    // True when the sheet is the cleared form of the pristine one.
    bool isCleared() {
        if (dumpTables(sheet, keptTables()) != dumpTables(pristine, keptTables())) return false;
        auto c = db::Connection::openUnchecked(sheet, false, true);
        for (const QString& t : DataSheetClear::BusinessTables())
            if (!t.startsWith("productEnterRecord") &&
                c->scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(t)).toInt() != 0)
                return false;
        return c->scalar(
                    "SELECT COUNT(*) FROM productEnterRecord WHERE productEnterRecordID "
                    "NOT IN (1,2)")
                       .toInt() == 0 &&
               c->scalar("SELECT COUNT(*) FROM productEnterRecord").toInt() == 2;
    }

    QString registeredPath() {
        auto book =
            db::Connection::openUnchecked(folder.file("DataBook/DataBook.ztb"), false, true);
        return book->scalar("SELECT Path FROM System_DataSheet WHERE GUID=?", {guid}).toString();
    }

    QString guid, sheet, pristine, backups;
};

TEST_F(AdminClearTest, ClearNeedsYesThenWritesABackupThatRestoresTheOldSheet) {
    const AdminRun no = run({"clear", guid, "--to", backups});
    EXPECT_EQ(no.code, 7) << no.err.toStdString();
    EXPECT_TRUE(no.err.contains(QStringLiteral("确定要清空账套“学习账套”的全部业务数据吗？")));
    EXPECT_EQ(dumpTables(sheet), dumpTables(pristine));
    EXPECT_TRUE(QDir(backups).isEmpty());

    const AdminRun r = run({"--yes", "clear", guid, "--to", backups});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString backup = r.out.trimmed();
    EXPECT_TRUE(QFileInfo(backup).isFile());
    EXPECT_TRUE(r.err.contains(QStringLiteral("的业务数据已清空")));
    EXPECT_TRUE(isCleared());
    EXPECT_EQ(run({"verify", guid}).code, 0);
    EXPECT_EQ(registeredPath(), sheet);

    // The backup, restored under another name, is the old sheet row for row.
    const AdminRun restored =
        run({"restore", backup, "--name", QStringLiteral("清空前"), "--code", "002"});
    ASSERT_EQ(restored.code, 0) << restored.err.toStdString();
    const QString path = folder.file(QStringLiteral("DataBook/DataSheets/清空前.zth"));
    QStringList compared;
    for (const QString& t : db::Connection::openUnchecked(pristine, false, true)->tables())
        if (t != QLatin1String("System_DataSheet") && t != QLatin1String("CompanyInfo"))
            compared << t;
    EXPECT_EQ(dumpTables(path, compared), dumpTables(pristine, compared));

    // Without opening stock no bill is left.
    ASSERT_EQ(run({"--yes", "clear", guid, "--to", backups, "--no-opening-stock"}).code, 0);
    EXPECT_EQ(db::Connection::openUnchecked(sheet, false, true)
                  ->scalar("SELECT COUNT(*) FROM productEnterRecord")
                  .toInt(),
              0);
}

TEST_F(AdminClearTest, RefusalsHaveTheirExitStatus) {
    EXPECT_EQ(run({"--yes", "clear", guid}).code, 2);  // no backup folder known
    EXPECT_EQ(run({"--yes", "clear", guid, "--to", folder.file("none")}).code, 3);
    EXPECT_EQ(run({"--yes", "clear", "0123456789ABCDEF0123456789ABCDEF", "--to", backups}).code, 3);
    ASSERT_EQ(run({"--yes", "delete", guid, "--recycle"}).code, 0);
    const AdminRun recycled = run({"--yes", "clear", guid, "--to", backups});
    EXPECT_EQ(recycled.code, 4);
    EXPECT_TRUE(recycled.err.contains(QStringLiteral("在回收站中，不能清空数据")));
    EXPECT_EQ(run({"archive", guid, "--to", backups}).code, 4);
    EXPECT_TRUE(QDir(backups).isEmpty());
}

TEST_F(AdminClearTest, ArchiveRestoresEveryRowAndADamagedOneIsRefused) {
    const AdminRun a = run({"archive", guid, "--to", backups});
    ASSERT_EQ(a.code, 0) << a.err.toStdString();
    const QString archive = a.out.trimmed();
    EXPECT_TRUE(archive.contains(QStringLiteral("_压缩_")));
    EXPECT_LT(QFileInfo(archive).size() * 3, QFileInfo(sheet).size());
    const AdminRun v = run({"verify", archive});
    EXPECT_EQ(v.code, 0) << v.out.toStdString() << v.err.toStdString();
    EXPECT_TRUE(v.out.startsWith(QStringLiteral("正常\t") + archive));

    // Restored while the original is still registered: a new name and code.
    const AdminRun r =
        run({"restore", archive, "--name", QStringLiteral("压缩恢复"), "--code", "009"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString restored = folder.file(QStringLiteral("DataBook/DataSheets/压缩恢复.zth"));
    QStringList compared;
    for (const QString& t : db::Connection::openUnchecked(sheet, false, true)->tables())
        if (t != QLatin1String("System_DataSheet") && t != QLatin1String("CompanyInfo"))
            compared << t;
    EXPECT_GT(compared.size(), 20);
    EXPECT_EQ(dumpTables(restored, compared), dumpTables(sheet, compared));
    EXPECT_TRUE(QFileInfo::exists(archive));

    // One changed byte: verify says damaged, restore refuses with the reason and registers nothing.
    const QString bad = folder.file("backups/bad.ztk");
    ASSERT_TRUE(QFile::copy(archive, bad));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(f.size() / 2);
        const char c = f.peek(1).at(0);
        f.write(QByteArray(1, static_cast<char>(c ^ 0x21)));
    }
    const AdminRun vb = run({"verify", bad});
    EXPECT_EQ(vb.code, 6);
    EXPECT_TRUE(vb.out.startsWith(QStringLiteral("损坏\t") + bad)) << vb.out.toStdString();
    const AdminRun rb =
        run({"--yes", "restore", bad, "--name", QStringLiteral("坏"), "--code", "010"});
    EXPECT_EQ(rb.code, 6);
    EXPECT_TRUE(rb.err.contains(QStringLiteral("压缩备份文件“") + bad +
                                QStringLiteral("”已损坏，无法用于恢复。")))
        << rb.err.toStdString();
    EXPECT_EQ(listJson({"--recycler", "--hidden"}).size(), 2);
}

// strace kills the command at the n-th call of one system call, for every n the command reaches;
// after each kill the sheet is the old one or the cleared one, registered and intact.
TEST_F(AdminClearTest, AKillAtEveryFileSystemStepLeavesTheOldOrTheClearedSheet) {
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    int kills = 0, old = 0, cleared = 0, leftovers = 0;
    const TableDump before = dumpTables(pristine);
    QStringList perCall;
    for (const char* call : {"rename", "fsync", "fdatasync", "unlink"}) {
        int points = 0;
        for (int n = 1; n < 400; ++n) {
            QFile::remove(sheet);
            ASSERT_TRUE(QFile::copy(pristine, sheet));
            QProcess p;
            p.setProgram(strace);
            p.setArguments({"-f", "-o", "/dev/null", "-e",
                            QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(call).arg(n),
                            QStringLiteral(DS_ADMIN_EXE), "--program-folder", folder.path(),
                            "--settings", settings, "--yes", "clear", guid, "--to", backups});
            p.setChildProcessModifier([] { ::close(0); });
            p.start();
            ASSERT_TRUE(p.waitForFinished(120000));
            const bool killed = p.exitStatus() == QProcess::CrashExit || p.exitCode() > 128;
            if (!killed) {
                ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
                EXPECT_TRUE(isCleared());
                break;
            }
            ++points;
            SCOPED_TRACE(QStringLiteral("%1 #%2").arg(call).arg(n).toStdString());
            // The next program to use the data book rolls back what the kill cut short there
            // (the backup's record, say) before anything reads it.
            ASSERT_EQ(run({"list"}).code, 0);
            EXPECT_EQ(registeredPath(), sheet);
            EXPECT_EQ(db::integrityCheck(sheet), QStringLiteral("ok"));
            EXPECT_TRUE(dataBookCtler().IsEftDataSheetFile(sheet));
            if (dumpTables(sheet) == before)
                ++old;
            else if (isCleared())
                ++cleared;
            else
                ADD_FAILURE() << "neither the old nor the cleared sheet";
            // What a kill leaves is the program's own: hidden copies beside the sheet and backups.
            const QDir sheets(QFileInfo(sheet).absolutePath());
            for (const QString& f : sheets.entryList(QDir::Files | QDir::Hidden)) {
                if (f == QFileInfo(sheet).fileName()) continue;
                EXPECT_TRUE(f.startsWith(".学习账套.zth.")) << f.toStdString();
                ++leftovers;
                QFile::remove(sheets.filePath(f));
            }
        }
        kills += points;
        perCall << QStringLiteral("%1 %2").arg(call).arg(points);
    }
    std::printf("clear kill points: %s (%d old, %d cleared, %d leftovers removed)\n",
                perCall.join(", ").toUtf8().constData(), old, cleared, leftovers);
    EXPECT_GE(kills, 2);
    EXPECT_GT(old, 0);
    EXPECT_GT(cleared, 0);
}

}  // namespace
}  // namespace ds::test
