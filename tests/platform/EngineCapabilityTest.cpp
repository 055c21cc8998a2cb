// What differs between the engines, asked of each through the same calls: busy timeout, attach,
// compaction, online backup, integrity check, callbacks during long statements and bulk copy.
// One table of engines; the server half skips when no PostgreSQL test server is reachable.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ErrorCodes.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "platform/db/TableDigest.h"
#include "platform/db/pg/PgServer.h"
#include "support/PgTestServer.h"

using namespace ds;
using namespace ds::db;
using ds::test::PgTestDatabase;

namespace {

const char* kTable =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, n REAL, data BLOB)";

enum class Side { File, Server };

std::string sideName(const ::testing::TestParamInfo<Side>& p) {
    return p.param == Side::File ? "File" : "Server";
}

// A long statement on either engine: the sum of the first `n` whole numbers.
QString longStatement(int n) {
    return QStringLiteral(
               "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE "
               "x < %1) SELECT SUM(x) FROM c")
        .arg(n);
}

// Databases of one engine for one test: files in a temporary folder, or databases of their own
// on the test server (dropped at the end).
class Databases {
  public:
    explicit Databases(Side side) : m_side(side) {}
    std::unique_ptr<Connection> make(const QString& name) {
        if (m_side == Side::File) return Connection::openUnchecked(m_dir.filePath(name), true);
        m_server.push_back(std::make_unique<PgTestDatabase>());
        return m_server.back()->open();
    }
    QString file(const QString& name) const { return m_dir.filePath(name); }

  private:
    Side m_side;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<PgTestDatabase>> m_server;
};

void fill(Connection& c, int rows) {
    c.executeScript(QString::fromLatin1(kTable));
    Transaction t(c);
    for (int i = 1; i <= rows; ++i)
        c.execute(QStringLiteral("INSERT INTO t (id, name, n, data) VALUES (?, ?, ?, ?)"),
                  {i, QStringLiteral("名称\t%1\\").arg(i), i / 8.0,
                   i % 3 ? QVariant(QByteArray(1, static_cast<char>(i))) : QVariant()});
    t.commit();
}

TableDigest digestOf(Connection& c) {
    return digestTable(c, QStringLiteral("t"),
                       {QStringLiteral("data"), QStringLiteral("id"), QStringLiteral("n"),
                        QStringLiteral("name")});
}

void expectNotSupported(const std::function<void()>& fn, const QString& text) {
    try {
        fn();
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::NotSupported);
        EXPECT_EQ(e.description(), text);
    }
}

class EngineCapability : public ::testing::TestWithParam<Side> {
  protected:
    void SetUp() override {
        if (server()) DS_REQUIRE_PG_SERVER();
    }
    bool server() const { return GetParam() == Side::Server; }
};

}  // namespace

TEST_P(EngineCapability, CompactionAndOnlineBackupOfAFileOrNamedRefusalOnAServer) {
    Databases dbs(GetParam());
    auto c = dbs.make(QStringLiteral("a.db"));
    fill(*c, 300);
    const TableDigest before = digestOf(*c);
    const QString compacted = dbs.file(QStringLiteral("compacted.db"));
    const QString copy = dbs.file(QStringLiteral("copy.db"));
    if (server()) {
        const QString text = QStringLiteral("服务器账套不支持此操作。");
        expectNotSupported([&] { compactInto(*c, compacted); }, text);
        expectNotSupported([&] { backupInto(*c, copy); }, text);
        EXPECT_FALSE(QFile::exists(compacted));
        EXPECT_FALSE(QFile::exists(copy));
        return;
    }
    compactInto(*c, compacted);
    EXPECT_EQ(integrityCheck(compacted), QStringLiteral("ok"));
    EXPECT_EQ(digestOf(*Connection::openUnchecked(compacted, false, true)), before);

    // A throwing progress listener ends the backup; the engine's backup is finished with it, so
    // the source stays writable and the next backup is whole.
    EXPECT_THROW(backupInto(*c, dbs.file(QStringLiteral("broken.db")),
                            [](int, int) { throw AppError(ErrNo::CommandError, "t", "stop"); }),
                 AppError);
    c->execute(QStringLiteral("UPDATE t SET name = 'changed' WHERE id = 1"));
    const TableDigest changed = digestOf(*c);
    int lastRemaining = -1;
    backupInto(*c, copy, [&](int remaining, int) { lastRemaining = remaining; });
    EXPECT_EQ(lastRemaining, 0);
    EXPECT_EQ(digestOf(*Connection::openUnchecked(copy, false, true)), changed);
}

TEST_P(EngineCapability, IntegrityCheckOfTheConnectionsDatabase) {
    Databases dbs(GetParam());
    auto c = dbs.make(QStringLiteral("a.db"));
    fill(*c, 50);
    c->executeScript(QStringLiteral("CREATE INDEX ix_name ON t (name)"));
    int ticks = 0;
    EXPECT_EQ(integrityCheck(*c, [&] { ++ticks; }), QStringLiteral("ok"));
    // The server reports from table to table; a file's check is one engine step.
    if (server()) EXPECT_GE(ticks, 2);
}

TEST_P(EngineCapability, TicksDuringLongStatementsOnlyWhileTheScopeLives) {
    Databases dbs(GetParam());
    auto c = dbs.make(QStringLiteral("a.db"));
    const QVariant expected = QVariant(qlonglong(200000) * 200001 / 2);
    int ticks = 0;
    {
        // What the listener raises never reaches the statement.
        StatementTicker ticker(*c, [&] {
            ++ticks;
            throw AppError(ErrNo::CommandError, "t", "ignored");
        });
        EXPECT_EQ(c->scalar(longStatement(200000)).toLongLong(), expected.toLongLong());
    }
    if (server())
        EXPECT_EQ(ticks, 0);  // the statement ran on the server: nothing to call back from
    else
        EXPECT_GT(ticks, 0);
    // The scope left on a failure resets the callback too.
    try {
        StatementTicker ticker(*c, [&] { ++ticks; });
        c->execute(QStringLiteral("SELECT * FROM no_such_table"));
        ADD_FAILURE();
    } catch (const AppError&) {
    }
    const int after = ticks;
    EXPECT_EQ(c->scalar(longStatement(200000)).toLongLong(), expected.toLongLong());
    EXPECT_EQ(ticks, after);
}

TEST_P(EngineCapability, AttachAndBusyTimeout) {
    Databases dbs(GetParam());
    auto c = dbs.make(QStringLiteral("a.db"));
    fill(*c, 3);
    const QString other = dbs.file(QStringLiteral("other.db"));
    Connection::openUnchecked(other, true)->executeScript(QString::fromLatin1(kTable));
    if (server()) {
        expectNotSupported([&] { c->attach(other, QStringLiteral("x")); },
                           QStringLiteral("服务器账套不能附加数据库文件。"));
        EXPECT_THROW(Attachment(*c, other, QStringLiteral("x")), AppError);
        EXPECT_EQ(c->attachedFile(QStringLiteral("x")), QString());
        // A server waits for its locks on its own terms: the call changes nothing there.
        c->setBusyTimeout(50);
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 3);
        return;
    }
    // The guard detaches on a failure inside its scope, and detach() says when it cannot.
    try {
        Attachment a(*c, other, QStringLiteral("x"));
        EXPECT_FALSE(c->attachedFile(QStringLiteral("x")).isEmpty());
        c->execute(QStringLiteral("INSERT INTO x.t (id) VALUES (1)"));
        c->execute(QStringLiteral("INSERT INTO x.t (id) VALUES (1)"));
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::DuplicateValue);
    }
    EXPECT_EQ(c->attachedFile(QStringLiteral("x")), QString());
    {
        Attachment a(*c, other, QStringLiteral("x"));
        c->beginTrans();
        c->execute(QStringLiteral("INSERT INTO x.t (id) VALUES (2)"));
        EXPECT_THROW(a.detach(), AppError);  // not inside a transaction
        c->rollbackTrans();
    }
    EXPECT_EQ(c->attachedFile(QStringLiteral("x")), QString());

    // A second connection holds the write lock: a write waits for the set time, then 3356.
    auto holder = Connection::openUnchecked(dbs.file(QStringLiteral("a.db")), false);
    holder->beginTrans();
    c->setBusyTimeout(100);
    QElapsedTimer waited;
    waited.start();
    try {
        c->execute(QStringLiteral("UPDATE t SET n = 1"));
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::ExclusivelyLocked);
    }
    EXPECT_GE(waited.elapsed(), 90);
    EXPECT_LT(waited.elapsed(), 1500);
    holder->rollbackTrans();
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineCapability, ::testing::Values(Side::File, Side::Server),
                         sideName);

// Bulk copy between every pair of engines, the same rows arriving whatever the pair; a copy that
// fails on the target leaves the source's connection usable.
TEST(EngineBulkCopy, EveryPairOfEnginesCopiesTheSameRows) {
    const bool haveServer = ds::test::PgTestServer::unavailable().isEmpty();
    if (!haveServer && ds::test::PgTestServer::required()) DS_REQUIRE_PG_SERVER();
    for (const Side from : {Side::File, Side::Server}) {
        for (const Side to : {Side::File, Side::Server}) {
            if ((from == Side::Server || to == Side::Server) && !haveServer) continue;
            const std::string pair = std::string(from == Side::File ? "file" : "server") + " -> " +
                                     (to == Side::File ? "file" : "server");
            Databases a(from), b(to);
            auto source = a.make(QStringLiteral("source.db"));
            fill(*source, 12000);
            auto target = b.make(QStringLiteral("target.db"));
            target->executeScript(QString::fromLatin1(kTable));
            int ticks = 0;
            {
                Transaction t(*target);
                EXPECT_EQ(copyTableRows(*source, *target, QStringLiteral("t"), [&] { ++ticks; }),
                          12000)
                    << pair;
                t.commit();
            }
            EXPECT_EQ(ticks, 2) << pair;
            EXPECT_EQ(digestOf(*target), digestOf(*source)) << pair;

            // A row the target has already: the copy fails, and both connections still answer.
            auto clash = b.make(QStringLiteral("clash.db"));
            clash->executeScript(QString::fromLatin1(kTable));
            clash->execute(QStringLiteral("INSERT INTO t (id) VALUES (11000)"));
            {
                Transaction t(*clash);
                EXPECT_THROW(copyTableRows(*source, *clash, QStringLiteral("t")), AppError) << pair;
            }
            EXPECT_EQ(source->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 12000)
                << pair;
            EXPECT_EQ(clash->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1) << pair;
        }
    }
}
