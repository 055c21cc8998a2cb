// Temporary files of the program, renames that never replace, and the operation locks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "platform/AppError.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/OperationLock.h"

namespace ds {
namespace {

QByteArray read(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

int openDescriptors() {
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)
        .size();
}

TEST(FileOps, OnlyTheProgramsOwnTemporaryNamesMatch) {
    struct Case {
        const char* name;
        bool ours;
    } cases[] = {
        {".总店.zth.0123456789ab.tmp", true},  {".总店.zth.0123456789ab.tmp-journal", true},
        {".a.ztk.abcdefabcdef.tmp", true},     {".备注.tmp", false},
        {"总店.zth.0123456789ab.tmp", false},   // not hidden
        {".总店.zth.0123456789AB.tmp", false},  // upper case is not ours
        {".总店.zth.0123456789a.tmp", false},  {".总店.zth.0123456789ab.tmp.bak", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileOps::isProgramTempName(QString::fromUtf8(c.name)), c.ours) << c.name;
}

TEST(FileOps, TempFileIsHeldWhileItLivesAndGoesWithItsJournal) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("总店.zth"));
    QString path;
    {
        FileOps::TempFile tmp(target);
        path = tmp.path();
        EXPECT_TRUE(FileOps::isProgramTempName(QFileInfo(path).fileName()));
        EXPECT_EQ(QFileInfo(path).absolutePath(), dir.path());
        write(path + QStringLiteral("-journal"), "j");
        EXPECT_TRUE(FileOps::isHeld(path));
        // Another process's recovery leaves it alone.
        EXPECT_FALSE(FileOps::removeUnheldTemp(path));
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
    EXPECT_FALSE(QFileInfo::exists(target));

    // One nobody holds any more is removed, journal and all.
    const QString stale = FileOps::siblingTempPath(target);
    write(stale, "s");
    write(stale + QStringLiteral("-journal"), "j");
    EXPECT_FALSE(FileOps::isHeld(stale));
    EXPECT_TRUE(FileOps::removeUnheldTemp(stale));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A removal that fails half-way (the journal's name taken by a folder, which unlink refuses)
// raises; the descriptor and the exclusive lock taken on the file go all the same, so the file is
// free for the next recovery and no descriptor is left open.
TEST(FileOps, AFailedRemovalLeavesNoDescriptorAndNoLock) {
    struct Case {
        const char* what;
        std::function<void(const QString& target, QString& path)> run;
    } cases[] = {
        {"TempFile::discard",
         [](const QString& target, QString& path) {
             FileOps::TempFile tmp(target);
             path = tmp.path();
             QDir().mkdir(path + QStringLiteral("-journal"));
             tmp.discard();
         }},
        {"removeUnheldTemp",
         [](const QString& target, QString& path) {
             path = FileOps::siblingTempPath(target);
             write(path, "s");
             QDir().mkdir(path + QStringLiteral("-journal"));
             FileOps::removeUnheldTemp(path);
         }},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("总店.zth"));
        const int before = openDescriptors();
        QString path;
        EXPECT_THROW(c.run(target, path), AppError) << c.what;
        EXPECT_EQ(openDescriptors(), before) << c.what;
        ASSERT_FALSE(path.isEmpty()) << c.what;
        EXPECT_FALSE(FileOps::isHeld(path)) << c.what;
        // The recovery can finish the job once the folder is out of the way.
        QDir().rmdir(path + QStringLiteral("-journal"));
        EXPECT_TRUE(FileOps::removeUnheldTemp(path)) << c.what;
        EXPECT_TRUE(QDir(dir.path())
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty())
            << c.what;
    }
}

TEST(FileOps, PlacingWithoutReplaceNeverTouchesAnExistingFile) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("源.zth"));
    const QString target = dir.filePath(QStringLiteral("目标.zth"));
    write(source, "new");
    write(target, "theirs");
    {
        FileOps::TempFile tmp(target);
        tmp.fill(source);
        EXPECT_FALSE(tmp.placeAt(target, false));
        EXPECT_EQ(read(target), "theirs");
        EXPECT_TRUE(QFileInfo::exists(tmp.path()));
    }
    EXPECT_FALSE(FileOps::renameNoReplace(source, target));
    EXPECT_EQ(read(source), "new");
    EXPECT_EQ(read(target), "theirs");

    QFile::remove(target);
    const QString id = FileOps::fileId(source);
    EXPECT_TRUE(FileOps::renameNoReplace(source, target));
    EXPECT_EQ(FileOps::fileId(target), id);  // the same file, under its new name
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(FileOps::moveNoReplace(target, source, nullptr), FileOps::Moved::Renamed);
    EXPECT_EQ(read(source), "new");

    FileOps::TempFile copy(target);
    EXPECT_EQ(FileOps::moveNoReplace(source, target, &copy), FileOps::Moved::Copied);
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(read(source), "new");  // a copy leaves the source for its owner to remove
}

TEST(OperationLock, OneExclusiveHolderOrManySharedOnesPerKey) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("locks.lck"));
    OperationLock a, b, c;
    ASSERT_TRUE(a.acquire(file, QStringLiteral("sheet:A"), true));
    EXPECT_FALSE(b.acquire(file, QStringLiteral("sheet:A"), true));
    EXPECT_FALSE(b.acquire(file, QStringLiteral("sheet:A"), false));
    EXPECT_TRUE(c.acquire(file, QStringLiteral("sheet:B"), true));  // another key is free
    a.release();
    EXPECT_TRUE(a.acquire(file, QStringLiteral("sheet:A"), false));
    EXPECT_TRUE(b.acquire(file, QStringLiteral("sheet:A"), false));
    OperationLock d;
    EXPECT_FALSE(d.acquire(file, QStringLiteral("sheet:A"), true));
}

}  // namespace
}  // namespace ds
