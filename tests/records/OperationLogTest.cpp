#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "platform/UserHost.h"
#include "platform/db/Connection.h"
#include "platform/fs/UniqueFd.h"
#include "records/LogExport.h"
#include "records/OperationLog.h"
#include "records/OperationRecord.h"
#include "support/PgTestServer.h"
#include "support/TempProgramFolder.h"

namespace ds::records {
namespace {

// Where the log under test lives: a file, or a database on the test server (as on a server
// installation). Every test of this fixture runs on both.
enum class Place { File, Server };

class OperationLogTest : public ::testing::TestWithParam<Place> {
  protected:
    void SetUp() override {
        if (GetParam() == Place::Server) {
            DS_REQUIRE_PG_SERVER();
            static int counter = 0;
            m_database = QStringLiteral("ds_test_oplog_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(++counter);
            dropDatabase();
        }
    }
    void TearDown() override {
        if (!m_database.isEmpty()) dropDatabase();
    }

    // The log's location: what OperationLog and OperationRecord are given.
    QString path() const {
        return m_database.isEmpty() ? m_dir.filePath(QStringLiteral("OperationLog.ztl"))
                                    : test::PgTestServer::address(m_database);
    }
    QString anchorFile() const { return m_dir.filePath(QStringLiteral("OperationLog.anchor")); }

    // A connection that may rewrite the log as someone with the owner's rights could: the
    // append-only guard on the server is switched off first.
    std::unique_ptr<db::Connection> tamper() const {
        if (m_database.isEmpty()) return db::Connection::openUnchecked(path(), false);
        auto c = db::Connection::openServer(path(), test::PgTestServer::login());
        c->execute(QStringLiteral("ALTER TABLE oplog DISABLE TRIGGER USER"));
        return c;
    }
    // Starts again with no log.
    void removeLog() {
        if (!m_database.isEmpty()) return dropDatabase();
        QFile::remove(path());
        QFile::remove(anchorFile());
    }

    // The anchor as it is now, and putting it back later (a crash before it followed an
    // append, or someone putting an old one back).
    QByteArray saveAnchor() const {
        if (m_database.isEmpty()) {
            QFile f(anchorFile());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
        const auto r =
            tamper()->queryOne(QStringLiteral("SELECT lastId, lastHash FROM oplog_anchor"));
        return r ? (QString::number(r->integer(QStringLiteral("lastId"))) + QLatin1Char(' ') +
                    r->text(QStringLiteral("lastHash")))
                       .toLatin1()
                 : QByteArray();
    }
    void putAnchor(const QByteArray& saved) const {
        if (m_database.isEmpty()) {
            QFile f(anchorFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(saved);
            return;
        }
        const QList<QByteArray> parts = saved.split(' ');
        tamper()->execute(QStringLiteral("UPDATE oplog_anchor SET lastId = ?, lastHash = ?"),
                          {parts[0].toLongLong(), QString::fromLatin1(parts[1])});
    }
    void removeAnchor() const {
        if (m_database.isEmpty())
            QFile::remove(anchorFile());
        else
            tamper()->execute(QStringLiteral("DELETE FROM oplog_anchor"));
    }

    // Six operations, each a started and a finished record: records 1..12.
    void writeSix() {
        OperationLog log(path());
        std::vector<std::pair<OperationStart, OperationEnd>> ops;
        for (int i = 0; i < 6; ++i) {
            OperationStart s;
            s.source = OperationSource::CommandLine;
            s.operation = i % 2 ? QStringLiteral("备份") : QStringLiteral("删除");
            s.sheet = {QStringLiteral("G%1").arg(i), QStringLiteral("账套%1").arg(i),
                       QStringLiteral("%1").arg(i), QStringLiteral("文件")};
            OperationEnd e;
            e.ok = i != 3;
            e.reason = e.ok ? QString() : QStringLiteral("文件正在使用中");
            e.exitStatus = e.ok ? 0 : 5;
            ops.emplace_back(s, e);
        }
        log.appendFinished(ops);
    }

    QTemporaryDir m_dir;
    QString m_database;

  private:
    void dropDatabase() {
        auto c = db::Connection::openServer(test::PgTestServer::address(QStringLiteral("postgres")),
                                            test::PgTestServer::login());
        c->execute(QStringLiteral("DROP DATABASE IF EXISTS \"") + m_database +
                   QStringLiteral("\" WITH (FORCE)"));
    }
};

INSTANTIATE_TEST_SUITE_P(Places, OperationLogTest, ::testing::Values(Place::File, Place::Server),
                         [](const auto& info) {
                             return info.param == Place::File ? std::string("File")
                                                              : std::string("Server");
                         });

// Each way of rewriting the file by hand, and the record verify names.
TEST_P(OperationLogTest, VerifyNamesTheFirstChangedRemovedOrInsertedRecord) {
    struct Case {
        const char* what;
        QStringList sql;
        ChainCheck::Problem problem;
        qint64 recordNo;
    };
    const QString copyOf5 = QStringLiteral(
        "INSERT INTO opLog SELECT 100, opId, phase, atUtc, atLocal, account, computer, pid, "
        "source, operation, sheetGuid, sheetName, sheetCode, sheetStorage, result, reason, "
        "exitStatus, details, prevHash, hash FROM opLog WHERE id = 5");
    // Moves records 6.. one number up, so that a record can be put in as number 6.
    const QStringList makeRoom = {QStringLiteral("UPDATE opLog SET id = id + 1000 WHERE id > 5"),
                                  QStringLiteral("UPDATE opLog SET id = id - 999 WHERE id > 1000")};
    const std::vector<Case> cases = {
        {"a result rewritten",
         {QStringLiteral("UPDATE opLog SET result = '成功', reason = '' WHERE id = 8")},
         ChainCheck::Problem::Changed,
         8},
        {"a time moved",
         {QStringLiteral("UPDATE opLog SET atUtc = '2020-01-01 00:00:00' WHERE id = 1")},
         ChainCheck::Problem::Changed,
         1},
        {"a record removed",
         {QStringLiteral("DELETE FROM opLog WHERE id = 7")},
         ChainCheck::Problem::Removed,
         8},
        {"the first record removed",
         {QStringLiteral("DELETE FROM opLog WHERE id = 1")},
         ChainCheck::Problem::Removed,
         2},
        {"a removal hidden by renumbering",
         {QStringLiteral("DELETE FROM opLog WHERE id = 7"),
          QStringLiteral("UPDATE opLog SET id = id - 1 WHERE id > 7")},
         ChainCheck::Problem::Removed,
         7},
        {"a made-up record put in between",
         makeRoom + QStringList{copyOf5, QStringLiteral("UPDATE opLog SET id = 6, "
                                                        "operation = '修复' WHERE id = 100")},
         ChainCheck::Problem::Inserted, 6},
        {"a copy of a sound record put in after it",
         makeRoom + QStringList{copyOf5, QStringLiteral("UPDATE opLog SET id = 6 WHERE id = 100")},
         ChainCheck::Problem::Inserted, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        removeLog();
        writeSix();
        {
            OperationLog log(path());
            const ChainCheck sound = log.verify();
            ASSERT_TRUE(sound.intact()) << sound.text().toStdString();
            EXPECT_EQ(sound.records, 12);
        }
        {
            auto conn = tamper();
            for (const QString& s : c.sql) conn->execute(s);
        }
        OperationLog log(path());
        const ChainCheck check = log.verify();
        EXPECT_EQ(check.problem, c.problem) << check.text().toStdString();
        EXPECT_EQ(check.recordNo, c.recordNo) << check.text().toStdString();
        EXPECT_TRUE(check.text().contains(QStringLiteral("第 %1 条").arg(c.recordNo)))
            << check.text().toStdString();
    }
}

// A host that answers every question with the safe answer and keeps what it was told.
struct QuietHost : UserHost {
    MsgAnswer messageBox(const QString&, MsgIcon, MsgButtons b, const QString&) override {
        return b == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::No;
    }
    MsgBoxResult taskDialog(const TaskDialogRequest&) override {
        MsgBoxResult r;
        r.clickedMsgButtonID = TaskButton::Cancel;
        return r;
    }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString chooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    void showErrorReport(const AppError&) override {}
    void setBusy(bool) override {}
    void processEvents() override {}
    void revealInFileManager(const QString&, bool) override {}
};

// What an entry point learns from the user host becomes the entry's result and reason; a
// record dropped without finishing is a failure; an operation whose process died is closed as
// interrupted by the next record, and only then.
TEST_P(OperationLogTest, RecordsWriteTheirPairWithTheOutcomeTheHostSaw) {
    QuietHost quiet;
    installUserHost(&quiet);
    const SheetRef sheet{QStringLiteral("{G}"), QStringLiteral("主账套"), QStringLiteral("01"),
                         QStringLiteral("文件")};
    {
        OperationRecord r(OperationSource::Window, QStringLiteral("修复"), sheet, path());
        host().noteFailure(ErrNo::PermissionDenied);
        host().messageBox(QStringLiteral("文件正在使用中。"), MsgIcon::Critical, MsgButtons::Ok,
                          QStringLiteral("修复"));
        r.finishFromHost();
    }
    {
        OperationRecord r(OperationSource::Window, QStringLiteral("删除"), sheet, path());
        host().messageBox(QStringLiteral("确实要删除吗？"), MsgIcon::Question, MsgButtons::YesNo,
                          QString());
        r.finishFromHost();
    }
    {
        OperationRecord r(OperationSource::Window, QStringLiteral("删除"), sheet, path());
        TaskDialogRequest q;
        q.mainInstruction = QStringLiteral("删除账套吗？");
        q.content =
            QStringLiteral("确定要删除账套文件“主账套”吗？\r\n\r\n说明：放入回收站后，可以还原。");
        q.mainIcon = TaskIcon::Warning;
        q.commonButtons = TaskButton::Ok | TaskButton::Cancel;
        host().taskDialog(q);
        r.finishFromHost();
    }
    {
        OperationRecord r(OperationSource::Schedule, QStringLiteral("备份"), {}, path());
        r.addDetail(QStringLiteral("/backup/a.ztb"));
        host().messageBox(QStringLiteral("备份完成。\r\n大小：1 MB"), MsgIcon::Information,
                          MsgButtons::Ok, QString());
        r.setSheet(sheet);
        r.finishFromHost();
    }
    {
        OperationRecord r(OperationSource::CommandLine, QStringLiteral("清空数据"), sheet, path());
        host().showErrorReport(
            AppError(ErrNo::DiskFull, QStringLiteral("x"), QStringLiteral("磁盘已满。")));
        // Left without finish(), as when an exception goes through.
    }
    EXPECT_EQ(installedUserHost(), &quiet) << "the watch gave the host back";
    qint64 openId = 0;
    {
        OperationLog log(path());
        openId = log.started({OperationSource::CommandLine, QStringLiteral("恢复覆盖"), sheet, {}});
        // Still running in this process: not closed.
        EXPECT_EQ(log.closeInterrupted(), 0);
    }
    // The process that started it is gone.
    tamper()->execute(QStringLiteral("UPDATE opOpen SET pid = 999999999"));
    {
        OperationRecord r(OperationSource::CommandLine, QStringLiteral("列出账套"), {}, path());
        r.finish(true);
    }
    installUserHost(nullptr);

    OperationLog log(path());
    const auto all = log.entries({});
    ASSERT_EQ(all.size(), 7u);
    struct Want {
        QString operation, source, result, reason, guid, details;
    };
    const std::vector<Want> want = {
        {"修复", "窗口", "失败", "文件正在使用中。", "{G}", ""},
        {"删除", "窗口", "失败", "已取消", "{G}", ""},
        {"删除", "窗口", "失败", "已取消：删除账套吗？", "{G}", ""},
        {"备份", "计划任务", "成功", "", "{G}", "/backup/a.ztb\n备份完成。\n大小：1 MB"},
        {"清空数据", "命令行", "失败", "磁盘已满。", "{G}", ""},
        {"恢复覆盖", "命令行", "中断", "", "{G}", ""},
        {"列出账套", "命令行", "成功", "", "", ""},
    };
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].operation.toStdString());
        EXPECT_EQ(all[i].operation, want[i].operation);
        EXPECT_EQ(all[i].source, want[i].source);
        EXPECT_EQ(all[i].result, want[i].result);
        if (!want[i].reason.isEmpty()) EXPECT_EQ(all[i].reason, want[i].reason);
        EXPECT_EQ(all[i].sheet.guid, want[i].guid);
        EXPECT_EQ(all[i].details, want[i].details);
        EXPECT_FALSE(all[i].account.isEmpty());
        EXPECT_FALSE(all[i].computer.isEmpty());
    }
    EXPECT_EQ(all[5].id, openId);
    EXPECT_TRUE(all[5].reason.contains(QStringLiteral("中断"))) << all[5].reason.toStdString();
    EXPECT_TRUE(log.verify().intact()) << log.verify().text().toStdString();
}

// Filters select on dates, sheet (named by either record), operation, account and result; the
// CSV carries a byte-order mark, a header and one line per entry, quoted where needed.
TEST_P(OperationLogTest, FiltersAndCsvExport) {
    Clock::Override clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    OperationLog log(path());
    auto op = [&](const QString& operation, const QString& guid, bool ok) {
        OperationStart s{OperationSource::CommandLine, operation, {guid, "名,称", "", "文件"}, {}};
        OperationEnd e;
        e.ok = ok;
        e.reason = ok ? QString() : QStringLiteral("原因 \"引号\"");
        log.appendFinished({{s, e}});
    };
    op(QStringLiteral("备份"), QStringLiteral("A"), true);
    clock.advance(86400);
    op(QStringLiteral("删除"), QStringLiteral("B"), false);
    clock.advance(86400);
    op(QStringLiteral("备份"), QStringLiteral("B"), true);
    // Created: the GUID is known only to the finished record.
    const qint64 created = log.started({OperationSource::Window, QStringLiteral("创建"), {}, {}});
    OperationEnd done;
    done.ok = true;
    done.sheet = {QStringLiteral("C"), QStringLiteral("新"), QStringLiteral("9"),
                  QStringLiteral("文件")};
    log.finished(created, done);

    auto ids = [&](const LogFilter& f) {
        QList<qint64> out;
        for (const LogEntry& e : log.entries(f)) out << e.id;
        return out;
    };
    const QDate d1(2026, 3, 1), d2(2026, 3, 2);
    LogFilter f;
    EXPECT_EQ(ids(f), (QList<qint64>{1, 3, 5, 7}));
    f.since = d2;
    EXPECT_EQ(ids(f), (QList<qint64>{3, 5, 7}));
    f.until = d2;
    EXPECT_EQ(ids(f), (QList<qint64>{3}));
    f = {};
    f.until = d1;
    EXPECT_EQ(ids(f), (QList<qint64>{1}));
    f = {};
    f.sheetGuid = QStringLiteral("B");
    EXPECT_EQ(ids(f), (QList<qint64>{3, 5}));
    f.sheetGuid = QStringLiteral("C");
    EXPECT_EQ(ids(f), (QList<qint64>{7}));
    f = {};
    f.operation = QStringLiteral("备份");
    EXPECT_EQ(ids(f), (QList<qint64>{1, 5}));
    f = {};
    f.result = resultFailed();
    EXPECT_EQ(ids(f), (QList<qint64>{3}));
    f = {};
    f.account = currentAccount();
    EXPECT_EQ(ids(f).size(), 4);
    f.account = QStringLiteral("nobody-else");
    EXPECT_TRUE(ids(f).isEmpty());
    f = {};
    f.limit = 2;
    EXPECT_EQ(ids(f), (QList<qint64>{5, 7}));

    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    f = {};
    f.sheetGuid = QStringLiteral("B");
    EXPECT_EQ(writeLogCsv(log, f, buf), 2);
    const QByteArray csv = buf.data();
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines =
        QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], logCsvHeader().join(QLatin1Char(',')));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",\"名,称\",")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",失败,\"原因 \"\"引号\"\"\",")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("2026-03-02 ")));
}

// The newest records taken out leave a chain that is sound in itself: the anchor kept outside
// the records tells. What an append finds wrong stays found; an anchor left behind by a crash
// between an append and its anchor is no alarm.
TEST_P(OperationLogTest, TheAnchorFindsTheNewestRecordsRemoved) {
    auto oneMore = [this] {
        OperationStart s{OperationSource::Window, QStringLiteral("编辑"), {}, {}};
        OperationEnd e;
        e.ok = true;
        OperationLog(path()).appendFinished({{s, e}});
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        ChainCheck::Problem problem;
        qint64 records, recordNo, removed;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"the newest two records removed",
         [&] { tamper()->execute(QStringLiteral("DELETE FROM opLog WHERE id > 10")); },
         ChainCheck::Problem::RemovedAtEnd, 10, 12, 2, "原来最后的 2 条记录被删除"},
        {"removed, then an operation written after them",
         [&] {
             tamper()->execute(QStringLiteral("DELETE FROM opLog WHERE id > 8"));
             oneMore();
         },
         ChainCheck::Problem::RemovedAtEnd, 10, 12, 4, "原来最后的 4 条记录被删除"},
        {"the anchor one append behind, as a crash leaves it",
         [&] {
             const QByteArray at12 = saveAnchor();
             oneMore();
             putAnchor(at12);
         },
         ChainCheck::Problem::None, 14, 0, 0, "共 14 条记录"},
        {"an old anchor put back after a crash, then another append",
         [&] {
             const QByteArray at12 = saveAnchor();
             oneMore();
             putAnchor(at12);
             oneMore();
         },
         ChainCheck::Problem::None, 16, 0, 0, "共 16 条记录"},
        {"the newest record rewritten, its hash and all",
         [&] {
             const QByteArray at12 = saveAnchor();
             tamper()->execute(QStringLiteral("DELETE FROM opLog WHERE id > 10"));
             // Written again as the program would, then the anchor put back.
             removeAnchor();
             oneMore();
             putAnchor(at12);
         },
         ChainCheck::Problem::EndRewritten, 12, 12, 0, "第 12 条记录与日志末尾的核对值不符"},
        {"the anchor taken away", [&] { removeAnchor(); }, ChainCheck::Problem::EndUnknown, 12, 0,
         0, "核对值不见了"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        removeLog();
        writeSix();
        c.change();
        const ChainCheck check = OperationLog(path()).verify();
        EXPECT_EQ(check.problem, c.problem) << check.text().toStdString();
        EXPECT_EQ(check.records, c.records);
        EXPECT_EQ(check.recordNo, c.recordNo);
        EXPECT_EQ(check.removed, c.removed);
        EXPECT_TRUE(check.text().contains(QString::fromUtf8(c.says))) << check.text().toStdString();
    }
}

// Computers sharing a server log append side by side into one chain with one sequence; nobody
// but the owner may connect to the log's database, and even the owner's statements cannot
// rewrite an entry unless the guard is first switched off.
TEST(OperationLogServer, OneChainForEveryComputerAndClosedToOthers) {
    DS_REQUIRE_PG_SERVER();
    const ServerSettings s = test::PgTestServer::installation();
    const QString name =
        QStringLiteral("ds_test_oplog_shared_%1").arg(QCoreApplication::applicationPid());
    const QString address = test::PgTestServer::address(name);
    auto admin = db::Connection::openServer(test::PgTestServer::address(QStringLiteral("postgres")),
                                            test::PgTestServer::login());
    auto drop = [&] {
        admin->execute(QStringLiteral("DROP DATABASE IF EXISTS \"") + name +
                       QStringLiteral("\" WITH (FORCE)"));
    };
    drop();
    constexpr int kWriters = 3, kEach = 15;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            try {
                OperationLog log(address);
                for (int i = 0; i < kEach; ++i) {
                    const qint64 id = log.started(
                        {OperationSource::CommandLine,
                         QStringLiteral("备份"),
                         {QStringLiteral("W%1").arg(w), {}, {}, QStringLiteral("服务器")},
                         {}});
                    OperationEnd e;
                    e.ok = true;
                    log.finished(id, e);
                }
            } catch (const AppError& e) {
                ADD_FAILURE() << e.description().toStdString();
                ++failures;
            }
        });
    for (auto& t : writers) t.join();
    ASSERT_EQ(failures, 0);
    {
        OperationLog log(address);
        const ChainCheck check = log.verify();
        EXPECT_TRUE(check.intact()) << check.text().toStdString();
        EXPECT_EQ(check.records, 2 * kWriters * kEach);
        const auto all = log.entries({});
        ASSERT_EQ(all.size(), size_t(kWriters * kEach));
        for (const LogEntry& e : all) EXPECT_EQ(e.result, resultOk());
    }
    auto owner = db::Connection::openServer(address, test::PgTestServer::login());
    for (const QString& role : {s.group, QStringLiteral("public")}) {
        SCOPED_TRACE(role.toStdString());
        EXPECT_EQ(owner
                      ->scalar(QStringLiteral("SELECT has_database_privilege(?, ?, 'CONNECT')"),
                               {role, name})
                      .toLongLong(),
                  0);
    }
    EXPECT_EQ(owner
                  ->scalar(QStringLiteral("SELECT has_table_privilege(?, 'oplog', "
                                          "'SELECT,INSERT,UPDATE,DELETE,TRUNCATE')"),
                           {s.group})
                  .toLongLong(),
              0);
    for (const char* sql : {"DELETE FROM opLog WHERE id = 1", "UPDATE opLog SET result = '成功'",
                            "TRUNCATE TABLE opLog"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(owner->execute(QString::fromUtf8(sql)), AppError);
    }
    owner.reset();
    drop();
}

// On a server installation the log is the installation's database on its server; a server that
// does not answer refuses the operation in bounded time, with a message naming the server.
TEST(OperationLogServer, AServerInstallationWritesThereOrRefuses) {
    DS_REQUIRE_PG_SERVER();
    test::TempProgramFolder folder;
    setProgramFolder(folder.path());
    ServerSettings s = test::PgTestServer::installation();
    WriteServerInstallation(folder.path(), s);
    EXPECT_EQ(OperationLog::defaultLocation(), s.addressOf(s.user + QStringLiteral("_oplog")));
    {
        OperationRecord r(OperationSource::CommandLine, QStringLiteral("列出账套"));
        r.finish(true);
    }
    EXPECT_FALSE(QFileInfo::exists(OperationLog::defaultPath()));
    {
        OperationLog log;
        ASSERT_FALSE(log.entries({}).empty());
        EXPECT_EQ(log.entries({}).back().operation, QStringLiteral("列出账套"));
    }
    // A server that takes the connection (the kernel does, from the backlog) and never answers.
    const UniqueFd silent(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&at), len), 0);
    ASSERT_EQ(::listen(silent.get(), 4), 0);
    ASSERT_EQ(::getsockname(silent.get(), reinterpret_cast<sockaddr*>(&at), &len), 0);
    s.host = QStringLiteral("127.0.0.1");
    s.port = ntohs(at.sin_port);
    WriteServerInstallation(folder.path(), s);
    QElapsedTimer took;
    took.start();
    try {
        OperationRecord r(OperationSource::Window, QStringLiteral("备份"));
        ADD_FAILURE() << "the record was written";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), StoreError::Unreachable);
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("无法打开操作日志（服务器 ") +
                                               s.host + QLatin1Char(':') + QString::number(s.port) +
                                               QStringLiteral(" 上")))
            << e.description().toStdString();
    }
    // Given up after the connect timeout, not left waiting.
    EXPECT_LT(took.elapsed(), 15000);
    s = test::PgTestServer::installation();
    setProgramFolder(QString());
    auto admin = db::Connection::openServer(test::PgTestServer::address(QStringLiteral("postgres")),
                                            test::PgTestServer::login());
    admin->execute(QStringLiteral("DROP DATABASE IF EXISTS \"") + s.user +
                   QStringLiteral("_oplog\" WITH (FORCE)"));
}

}  // namespace
}  // namespace ds::records
