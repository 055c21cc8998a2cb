// The recovery step on its own, and the reproductions of the reported losses that are not a kill
// at a file-system step: what the recovery removes and what it must leave, operations a running
// process holds, names at the length limit, and backups made in the same second.
#include <gtest/gtest.h>
#include <utime.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include "Scene.h"
#include "creation/DataSheetCreator.h"
#include "databook/ops/PendingFileOps.h"
#include "databook/ops/SheetFileOperation.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/OperationLock.h"

namespace ds::test::crash {
namespace {

const QString kCompany = QStringLiteral("华东医疗器械有限公司");

void write(const QString& path, const QByteArray& bytes = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

std::unique_ptr<db::Connection> book(const Scene& s) {
    return db::Connection::openUnchecked(s.prog() + QStringLiteral("/DataBook/DataBook.ztb"),
                                         false);
}

// A create that died after its working file was renamed into place, before it was registered.
PendingFileOp deadCreate(const Scene& s, const QString& name) {
    PendingFileOp op;
    op.token = QUuid::createUuid().toString(QUuid::Id128);
    op.lockKey = SheetFileOperation::sheetKey(QStringLiteral("DEADBEEF"));
    op.sheetGuid = QStringLiteral("DEADBEEF");
    op.kind = QStringLiteral("create");
    op.name = name;
    op.code = QStringLiteral("9") + name.right(1);
    op.newFile = s.saveFolder() + QLatin1Char('/') + name + QStringLiteral(".zth");
    op.tempFile = FileOps::siblingTempPath(op.newFile);
    write(op.newFile);
    write(op.tempFile);
    op.fileId = FileOps::fileId(op.newFile);
    auto b = book(s);
    PendingFileOps::insert(*b, op);
    return op;
}

TEST(Recovery, RemovesOnlyWhatDeadOperationsAndEarlierRunsLeft) {
    Scene& s = sharedScene();
    s.reset();
    // Leftovers of earlier versions: a temporary copy with its journal, a journal whose data
    // sheet is gone, an old working folder.
    const QString staleTemp = s.saveFolder() + QStringLiteral("/.总店.zth.0123456789ab.tmp");
    write(staleTemp);
    write(staleTemp + QStringLiteral("-journal"));
    write(s.saveFolder() + QStringLiteral("/早已删除.zth-journal"));
    const QString oldWorking = s.tmp() + QStringLiteral("/dsnew-Ab12Cd");
    QDir().mkpath(oldWorking);
    write(oldWorking + QStringLiteral("/总店.zth"));
    const QByteArray old = QFile::encodeName(oldWorking);
    struct utimbuf t {};
    t.actime = t.modtime = QDateTime::currentDateTime().addDays(-1).toSecsSinceEpoch();
    ::utime(old.constData(), &t);
    // A dead operation's record, and one of an operation that still runs (its lock is held).
    const PendingFileOp dead = deadCreate(s, QStringLiteral("半成品1"));
    const PendingFileOp running = deadCreate(s, QStringLiteral("半成品2"));
    OperationLock alive;
    ASSERT_TRUE(alive.acquire(s.prog() + QStringLiteral("/DataBook/SheetOperations.lck"),
                              SheetFileOperation::tokenKey(running.token), true));
    // A temporary file another process is writing right now.
    FileOps::TempFile held(s.saveFolder() + QStringLiteral("/分店.zth"));

    const AdminRun r = s.admin({QStringLiteral("list")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    for (const QString& gone : {staleTemp, staleTemp + QStringLiteral("-journal"),
                                s.saveFolder() + QStringLiteral("/早已删除.zth-journal"),
                                oldWorking, dead.newFile, dead.tempFile})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    for (const QString& kept : {running.newFile, running.tempFile, held.path()})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    auto b = book(s);
    EXPECT_EQ(PendingFileOps::all(*b).size(), 1u);

    // Once that operation has ended, the next command settles its record too.
    alive.release();
    ASSERT_EQ(s.admin({QStringLiteral("list")}).code, 0);
    EXPECT_FALSE(QFileInfo::exists(running.newFile));
    EXPECT_TRUE(PendingFileOps::all(*book(s)).empty());
}

// A dead operation's places outside every folder the recovery sweeps (a folder the user named
// with --to, the target folder of a move): its temporary file and journal, the engine's
// super-journal beside a backup it wrote through, the empty probe of a name. All go; a file
// someone has put at the probe's name since stays, and so does the backup itself.
TEST(Recovery, RemovesWhatADeadOperationLeftAtItsRecordedPlaces) {
    Scene& s = sharedScene();
    s.reset();
    const QString backup = s.backupFile();
    const QString temp = FileOps::siblingTempPath(s.backups() + QStringLiteral("/清空前.ztk"));
    const QString superJournal = backup + QStringLiteral("-mj0A1B2C3D");
    const QString probe = s.elsewhere() + QStringLiteral("/总店");
    const QString taken = s.elsewhere() + QStringLiteral("/分店");
    write(temp);
    write(temp + QStringLiteral("-journal"));
    write(superJournal, QByteArray());
    write(probe, QByteArray());
    write(taken, "a user's notes");
    const QByteArray backupBytes = [&] {
        QFile f(backup);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    PendingFileOp op;
    op.token = QUuid::createUuid().toString(QUuid::Id128);
    op.lockKey = SheetFileOperation::sheetKey(s.listedA);
    op.sheetGuid = s.listedA;
    op.kind = QStringLiteral("clear");
    op.places = {QStringLiteral("temp:") + temp, QStringLiteral("mj:") + backup,
                 QStringLiteral("probe:") + probe, QStringLiteral("probe:") + taken};
    PendingFileOps::insert(*book(s), op);

    const AdminRun r = s.admin({QStringLiteral("list")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (const QString& gone : {temp, temp + QStringLiteral("-journal"), superJournal, probe})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    EXPECT_TRUE(QFileInfo::exists(taken));
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), backupBytes);
    QFile::remove(taken);
    EXPECT_TRUE(s.violations().isEmpty()) << s.violations().join('\n').toStdString();
}

// A move interrupted after its rename, then the folders copied back in place (same paths, new
// inode numbers): the moved file is still the sheet's (its registration table carries the GUID)
// and goes back to the registered place; nothing is lost or left unregistered.
TEST(Recovery, FindsAMovedSheetByItsGuidWhenItsInodeChanged) {
    Scene& s = sharedScene();
    s.reset();
    const QString oldFile = s.saveFolder() + QStringLiteral("/总店.zth");
    const QString newFile = s.elsewhere() + QStringLiteral("/总店.zth");
    PendingFileOp op;
    op.token = QUuid::createUuid().toString(QUuid::Id128);
    op.lockKey = SheetFileOperation::sheetKey(s.listedA);
    op.sheetGuid = s.listedA;
    op.kind = QStringLiteral("edit");
    op.oldFile = oldFile;
    op.newFile = newFile;
    op.fileId = FileOps::fileId(oldFile);
    PendingFileOps::insert(*book(s), op);
    ASSERT_TRUE(QFile::rename(oldFile, newFile));
    // Copied back: a new file of the same content at the same path.
    ASSERT_TRUE(QFile::copy(newFile, newFile + QStringLiteral(".copy")));
    ASSERT_TRUE(QFile::remove(newFile));
    ASSERT_TRUE(QFile::rename(newFile + QStringLiteral(".copy"), newFile));
    ASSERT_NE(FileOps::fileId(newFile), op.fileId);

    const AdminRun r = s.admin({QStringLiteral("verify"), s.listedA});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(oldFile).isFile());
    EXPECT_FALSE(QFileInfo::exists(newFile));
    EXPECT_TRUE(s.violations().isEmpty()) << s.violations().join('\n').toStdString();

    // A file at the new place that is not the sheet's stays where it is, and so does the record
    // of the move's old place when the sheet is there.
    s.reset();
    write(newFile, "not a data sheet");
    op.fileId = QStringLiteral("1:1");
    PendingFileOps::insert(*book(s), op);
    ASSERT_EQ(s.admin({QStringLiteral("list")}).code, 0);
    EXPECT_TRUE(QFileInfo(oldFile).isFile());
    EXPECT_TRUE(QFileInfo(newFile).isFile());
}

// The registered sheets' folders are remembered between commands; a sheet registered in a
// folder of its own since then has that folder swept as well, and one remembered stays swept.
TEST(Recovery, AFolderRegisteredSinceTheLastCommandIsSweptToo) {
    Scene& s = sharedScene();
    s.reset();
    ASSERT_EQ(s.admin({QStringLiteral("list")}).code, 0);
    const QString elsewhere = s.tmp() + QStringLiteral("/别处");
    QDir().mkpath(elsewhere);
    book(s)->execute(
        QStringLiteral("INSERT INTO System_DataSheet (GUID, Code, Name, Path, SheetType, "
                       "DateCreated) VALUES ('0123456789ABCDEF0123456789ABCDEF', '077', '别处', ?, "
                       "'工作账套', '2026-05-01 10:00:00')"),
        {elsewhere + QStringLiteral("/别处.zth")});
    const QString stale = elsewhere + QStringLiteral("/.别处.zth.0123456789ab.tmp");
    for (int run = 0; run < 2; ++run) {
        write(stale);
        const AdminRun r = s.admin({QStringLiteral("list")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(stale)) << run;
    }
}

// A data book made before the record of file operations existed gets it at the first command.
TEST(Recovery, OlderDataBookGetsTheRecordTable) {
    Scene& s = sharedScene();
    s.reset();
    book(s)->executeScript(QStringLiteral("DROP TABLE System_PendingFileOp"));
    ASSERT_EQ(s.admin({QStringLiteral("list")}).code, 0);
    EXPECT_TRUE(book(s)->tableExists(QStringLiteral("System_PendingFileOp")));
    const AdminRun r = s.admin({QStringLiteral("--yes"), QStringLiteral("delete"), s.listedA,
                                QStringLiteral("--recycle")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(s.violations().isEmpty()) << s.violations().join('\n').toStdString();
}

// The longest name that fits is created and backed up; one character more is refused at once,
// and so are names with control characters (they would break the list's lines).
TEST(Names, TheLongestNameIsBackedUpAndLongerOnesAreRefusedUpFront) {
    Scene& s = sharedScene();
    s.reset();
    const QString longest(MaxSheetNameBytes() / 3, QChar(u'店'));
    const AdminRun made = s.admin({QStringLiteral("create"), QStringLiteral("--blank"),
                                   QStringLiteral("--name"), longest, QStringLiteral("--code"),
                                   QStringLiteral("301"), QStringLiteral("--company"), kCompany});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const AdminRun backup = s.admin(
        {QStringLiteral("backup"), made.out.trimmed(), QStringLiteral("--to"), s.backups()});
    EXPECT_EQ(backup.code, 0) << backup.err.toStdString();
    for (const QString& bad :
         {longest + QStringLiteral("店"), QStringLiteral("总\n店"), QStringLiteral("总\t店")}) {
        const AdminRun r = s.admin({QStringLiteral("create"), QStringLiteral("--blank"),
                                    QStringLiteral("--name"), bad, QStringLiteral("--code"),
                                    QStringLiteral("302"), QStringLiteral("--company"), kCompany});
        EXPECT_EQ(r.code, 4) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("账套名称不合法："))) << r.err.toStdString();
    }
    EXPECT_TRUE(s.violations().isEmpty()) << s.violations().join('\n').toStdString();
}

// Ten backups of one sheet at once: ten files, ten different paths printed, none overwritten.
TEST(Backups, ParallelBackupsOfOneSheetEachGetAFile) {
    Scene& s = sharedScene();
    s.reset();
    const int before = QDir(s.backups()).entryList({QStringLiteral("*.ztk")}, QDir::Files).size();
    std::vector<std::unique_ptr<Scene::Running>> running;
    for (int i = 0; i < 10; ++i)
        running.push_back(
            s.start({QStringLiteral("backup"), s.listedA, QStringLiteral("--to"), s.backups()}));
    QSet<QString> printed;
    for (auto& r : running) {
        const AdminRun done = r->wait();
        EXPECT_EQ(done.code, 0) << done.err.toStdString();
        printed.insert(done.out.trimmed());
    }
    EXPECT_EQ(printed.size(), 10);
    EXPECT_EQ(QDir(s.backups()).entryList({QStringLiteral("*.ztk")}, QDir::Files).size(),
              before + 10);
    EXPECT_TRUE(s.violations().isEmpty()) << s.violations().join('\n').toStdString();
}

}  // namespace
}  // namespace ds::test::crash
