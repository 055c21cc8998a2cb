// SQLite failures are told by the engine's result codes, in Chinese, with the engine's English
// kept as the error's engine text for the report.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QRegularExpression>
#include <cerrno>

#include "platform/PlainFailure.h"
#include "platform/db/Connection.h"
#include "platform/db/sqlite/SqliteErrors.h"
#include "platform/fs/FileOps.h"
#include "support/SmallDisk.h"
#include "support/TempProgramFolder.h"

using namespace ds;
using namespace ds::db;

namespace {

// No English word of the engine's may reach the description: what is left after the names it
// quotes (files, folders, tables) are taken out is Chinese and punctuation.
void expectChinese(const QString& text) {
    static const QRegularExpression names(QStringLiteral("“[^”]*”"));
    const QString rest = QString(text).remove(names);
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    EXPECT_FALSE(word.match(rest).hasMatch()) << text.toStdString();
}

AppError failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return AppError(0, {}, {});
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QString makeSheet(const QString& path, int rows) {
    auto c = Connection::openUnchecked(path, true);
    c->executeScript(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT UNIQUE);"
                       "CREATE INDEX tv ON t (v)"));
    c->executeScript(QStringLiteral("BEGIN"));
    for (int i = 0; i < rows; ++i)
        c->execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"),
                   {QString(200, QLatin1Char('a' + i % 26)) + QString::number(i)});
    c->executeScript(QStringLiteral("COMMIT"));
    return path;
}

}  // namespace

TEST(SqliteErrors, EachResultCodeHasItsNumberAndChineseText) {
    const QString file = QStringLiteral("/srv/账套/总店.zth");
    struct Case {
        int code;
        int systemErrno;
        int32_t number;
        const char* text;  // a part of the text
    };
    const Case cases[] = {
        {SQLITE_NOTADB, 0, ErrNo::FileMissingOrNotDb, "不是数据库文件"},
        {SQLITE_CORRUPT, 0, ErrNo::FileMissingOrNotDb, "已损坏"},
        {SQLITE_CORRUPT_INDEX, 0, ErrNo::FileMissingOrNotDb, "已损坏"},
        {SQLITE_IOERR_SHORT_READ, 0, ErrNo::FileMissingOrNotDb, "已损坏"},
        {SQLITE_CANTOPEN, 0, ErrNo::FileMissingOrNotDb, "无法打开数据文件"},
        {SQLITE_FULL, 0, ErrNo::DiskFull, "磁盘已满"},
        {SQLITE_IOERR_FSYNC, ENOSPC, ErrNo::DiskFull, "磁盘已满"},
        {SQLITE_IOERR_WRITE, EIO, ErrNo::DiskIoError, "磁盘出错"},
        {SQLITE_IOERR_READ, 0, ErrNo::DiskIoError, "磁盘出错"},
        {SQLITE_BUSY, 0, ErrNo::ExclusivelyLocked, "独占方式打开"},
        {SQLITE_LOCKED_SHAREDCACHE, 0, ErrNo::ExclusivelyLocked, "独占方式打开"},
        {SQLITE_READONLY, 0, ErrNo::NotWritable, "只读"},
        {SQLITE_READONLY_DIRECTORY, 0, ErrNo::NotWritable, "所在的文件夹"},
        {SQLITE_PERM, 0, ErrNo::PermissionDenied, "没有权限"},
        {SQLITE_CONSTRAINT_UNIQUE, 0, ErrNo::DuplicateValue, "重复值"},
        {SQLITE_CONSTRAINT_PRIMARYKEY, 0, ErrNo::DuplicateValue, "重复值"},
        {SQLITE_CONSTRAINT_TRIGGER, 0, ErrNo::FileMissingOrNotDb, "触发器"},
        {SQLITE_CONSTRAINT_NOTNULL, 0, ErrNo::CommandError, "约束"},
        {SQLITE_ERROR, 0, ErrNo::CommandError, "出错"},
    };
    for (const auto& c : cases) {
        const auto f = detail::sqliteFailure(c.code, file, c.systemErrno);
        EXPECT_EQ(f.number, c.number) << c.code;
        EXPECT_TRUE(f.text.contains(QString::fromUtf8(c.text))) << c.code << f.text.toStdString();
        expectChinese(f.text);
    }
    // Where the file matters, it is named; a full disk names the folder.
    EXPECT_TRUE(detail::sqliteFailure(SQLITE_CORRUPT, file).text.contains(file));
    EXPECT_TRUE(
        detail::sqliteFailure(SQLITE_FULL, file).text.contains(QStringLiteral("/srv/账套")));
}

TEST(SqliteErrors, RealFailuresAreToldInChineseWithTheEnginesWordsKept) {
    test::TempProgramFolder p;
    struct Case {
        const char* name;
        std::function<QString()> make;  // returns the file
        std::function<void(const QString&)> act;
        int32_t number;
        const char* text;
        const char* engineText;
    };
    const auto query = [](const QString& f) {
        auto c = Connection::openUnchecked(f, false);
        c->query(QStringLiteral("SELECT count(*) FROM t WHERE v > ''"));
    };
    const Case cases[] = {
        {"not a database",
         [&] {
             const QString f = p.file(QStringLiteral("text.zth"));
             writeFile(f, QByteArray(4096, 'z'));
             return f;
         },
         query, ErrNo::FileMissingOrNotDb, "不是数据库文件", "file is not a database"},
        {"pages overwritten",
         [&] {
             const QString f = makeSheet(p.file(QStringLiteral("broken.zth")), 300);
             QFile file(f);
             EXPECT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(4096);  // the second page on: tables' and indexes' pages
             file.write(QByteArray(3 * 4096, '\x07'));
             return f;
         },
         query, ErrNo::FileMissingOrNotDb, "已损坏", "malformed"},
        {"a foreign trigger refuses",
         [&] {
             const QString f = makeSheet(p.file(QStringLiteral("trigger.zth")), 1);
             auto c = Connection::openUnchecked(f, false);
             c->executeScript(QStringLiteral(
                 "CREATE TRIGGER no BEFORE INSERT ON t BEGIN SELECT RAISE(ABORT, 'nope'); END"));
             return f;
         },
         [](const QString& f) {
             auto c = Connection::openUnchecked(f, false);
             c->execute(QStringLiteral("INSERT INTO t (v) VALUES ('x')"));
         },
         ErrNo::FileMissingOrNotDb, "触发器", "nope"},
        {"missing table", [&] { return makeSheet(p.file(QStringLiteral("plain.zth")), 1); },
         [](const QString& f) {
             auto c = Connection::openUnchecked(f, false);
             c->query(QStringLiteral("SELECT * FROM t INNER JOIN [s_Gone] ON t.id = s_Gone.id"));
         },
         ErrNo::TableNotFound, "找不到输入表或查询“s_Gone”", "no such table"},
        {"transaction inside a transaction",
         [&] { return makeSheet(p.file(QStringLiteral("tx.zth")), 1); },
         [](const QString& f) {
             auto c = Connection::openUnchecked(f, false);
             c->executeScript(QStringLiteral("BEGIN"));
             c->executeScript(QStringLiteral("BEGIN"));
         },
         ErrNo::InTransaction, "事务", "within a transaction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString f = c.make();
        const AppError e = failureOf([&] { c.act(f); });
        EXPECT_EQ(e.number(), c.number);
        EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.text)))
            << e.description().toStdString();
        expectChinese(e.description());
        EXPECT_TRUE(e.engineText().contains(QString::fromUtf8(c.engineText)))
            << e.engineText().toStdString();
        EXPECT_TRUE(e.reportDescription().contains(e.engineText()));
    }
}

TEST(SqliteErrors, AFullDiskIsSaidWithItsFolder) {
    test::SmallDisk disk(256 * 1024);
    if (!disk.ready()) GTEST_SKIP() << "mounting a small disk needs root";
    const QString f = disk.file(QStringLiteral("grows.zth"));
    makeSheet(f, 1);
    const AppError e = failureOf([&] {
        auto c = Connection::openUnchecked(f, false);
        for (int i = 0; i < 10000; ++i)
            c->execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"),
                       {QString(1000, QLatin1Char('q')) + QString::number(i)});
    });
    EXPECT_EQ(e.number(), ErrNo::DiskFull);
    EXPECT_TRUE(e.description().contains(QStringLiteral("磁盘已满")))
        << e.description().toStdString();
    EXPECT_TRUE(e.description().contains(disk.path())) << e.description().toStdString();
    expectChinese(e.description());
    EXPECT_EQ(plainFailureTitle(e), QStringLiteral("磁盘已满"));

    // The file routine says the same of a copy that does not fit.
    test::TempProgramFolder p;
    const QString big = p.file(QStringLiteral("big.bin"));
    writeFile(big, QByteArray(512 * 1024, 'b'));
    const AppError copy = failureOf([&] {
        FileOps::TempFile t(disk.file(QStringLiteral("copy.bin")));
        t.fill(big);
    });
    EXPECT_EQ(copy.number(), ErrNo::DiskFull);
    EXPECT_TRUE(copy.description().contains(disk.path())) << copy.description().toStdString();
    EXPECT_FALSE(copy.engineText().isEmpty());
}
