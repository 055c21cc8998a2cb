// datasheet-admin migrate: a data sheet moved from a file into a database on the server and back,
// against the throwaway PostgreSQL cluster, with data made by the benchmarks' source generator at
// a small scale; and the refusals, which leave everything as it was.
#include <QElapsedTimer>
#include <QSettings>
#include <QUuid>
#include <functional>
#include <iostream>

#include "AdminFixture.h"
#include "BigSource.h"
#include "app/ServerInstallation.h"
#include "databook/store/SheetStore.h"
#include "platform/fs/InUseLock.h"
#include "support/PgTestServer.h"
#include "support/SheetCompare.h"

namespace ds::test {
namespace {

const QString kCompany = QStringLiteral("华东医疗器械有限公司");

class AdminMigrateTest : public AdminCliTest {
  public:
    // The cases of the refusal table prepare their scene through these.
    using AdminCliTest::createBlank;
    using AdminCliTest::entry;
    using AdminCliTest::folder;
    using AdminCliTest::listJson;
    using AdminCliTest::run;

    void SetUp() override {
        AdminCliTest::SetUp();
        if (!PgTestServer::unavailable().isEmpty()) return;  // the test body skips or fails
        const ServerSettings s = PgTestServer::installation();
        WriteServerInstallation(folder.path(), s);
        sfx = QUuid::createUuid().toString(QUuid::Id128).left(8);
    }
    void TearDown() override {
        if (!PgTestServer::unavailable().isEmpty()) return;
        try {
            const QString tag = ServerTempPrefix(folder.path()).mid(6);
            for (const QString& d : server().databases(QString()))
                if (d.endsWith(sfx) || d.startsWith(QStringLiteral("dstmp_") + tag) ||
                    d.startsWith(QStringLiteral("dsrecycle_") + tag))
                    server().drop(d);
        } catch (const AppError&) {
        }
    }

    db::PgServer server() const {
        return db::PgServer(PgTestServer::host(), PgTestServer::port(), PgTestServer::login());
    }
    QString sheetsFolder() const { return folder.file(QStringLiteral("DataBook/DataSheets")); }
    QString recyclerFolder() const { return folder.file(QStringLiteral("DataBook/Recycler")); }
    QString pathOf(const QString& guid) {
        return entry(guid).value(QStringLiteral("path")).toString();
    }
    // A file sheet in the installation's data-sheet folder.
    QString fileSheet(const QString& name, const QString& code, const QStringList& extra = {}) {
        return createBlank(name, code,
                           QStringList{QStringLiteral("--folder"), sheetsFolder()} + extra);
    }
    AdminRun migrate(const QString& guid, const QStringList& how) {
        return run(QStringList{QStringLiteral("migrate"), guid} + how);
    }
    int pendingOperations() {
        auto book = db::Connection::openUnchecked(
            folder.file(QStringLiteral("DataBook/DataBook.ztb")), false, true);
        return book->scalar(QStringLiteral("SELECT COUNT(*) FROM System_PendingFileOp")).toInt();
    }
    QStringList temporaryDatabases() const {
        return server().databases(ServerTempPrefix(folder.path()));
    }

    QString sfx;
    // Something a case holds for the length of its command (a lock, a session).
    std::shared_ptr<void> held;
};

// Every table's rows, sorted (a copy may give them back in another order), with the sheet's own
// registration left out (its Path is meant to change).
TableDump sortedContent(const QString& file) {
    TableDump d = dumpTables(file);
    d.remove(QStringLiteral("system_datasheet"));
    for (auto it = d.begin(); it != d.end(); ++it) it->sort();
    return d;
}

qint64 count(db::Connection& c, const QString& table) {
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM [") + table + QLatin1Char(']'))
        .toLongLong();
}

TEST_F(AdminMigrateTest, BenchmarkSourceGoesToTheServerAndBackUnchanged) {
    DS_REQUIRE_PG_SERVER();
    const double scale = qEnvironmentVariableIsSet("DS_MIGRATE_SCALE")
                             ? qEnvironmentVariable("DS_MIGRATE_SCALE").toDouble()
                             : 0.01;
    const QString source = folder.file(QStringLiteral("source.zth"));
    bench::generateSource(source, bench::SourceSize{}.scaled(scale));
    const QString name = QStringLiteral("迁移") + sfx;
    const QString guid = fileSheet(name, QStringLiteral("801"),
                                   {QStringLiteral("--import-from"), source,
                                    QStringLiteral("--import"), QStringLiteral("all")});
    ASSERT_FALSE(guid.isEmpty());
    const QString file = pathOf(guid);
    ASSERT_EQ(file, sheetsFolder() + QLatin1Char('/') + name + QStringLiteral(".zth"));
    // Values whose text differs between the engines unless both sides read them alike.
    {
        auto c = db::Connection::openUnchecked(file, false);
        c->execute(QStringLiteral(
            "INSERT INTO productDes (productDesID, productCode, productName, productSpec, inPrice, "
            "outPrice) VALUES (9000001, 'T1', '制表符\t换行\n反斜杠\\ 引号''', NULL, 0.1, "
            "123456789.125), (9000002, 'T2', 'Ünïcødé 𝄞', '', -0.0, 1e-7), (9000003, 'T3', "
            "'整数价', ' 前后空格 ', 12.0, 1e20)"));
    }
    const TableDump original = sortedContent(file);
    ASSERT_GT(original.value(QStringLiteral("productdes")).size(), 1000);
    ASSERT_FALSE(original.value(QStringLiteral("productenterrecorddet")).isEmpty());

    QElapsedTimer t;
    t.start();
    AdminRun r = migrate(guid, {QStringLiteral("--to-server")});
    const qint64 toServerMs = t.elapsed();
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), server().address(name));
    EXPECT_EQ(pathOf(guid), server().address(name));
    EXPECT_TRUE(r.err.contains(QStringLiteral("行数和校验和全部一致"))) << r.err.toStdString();
    // Every table holds as many rows on the server as in the file; the sheet's own record names
    // its new place.
    {
        auto s = server().open(name);
        for (const QString& table : original.keys())
            EXPECT_EQ(count(*s, table), original.value(table).size()) << table.toStdString();
        EXPECT_EQ(s->scalar(QStringLiteral("SELECT Path FROM System_DataSheet")).toString(),
                  server().address(name));
    }
    // The old file is kept in the recycler folder, recognisably named, not in the sheets folder.
    EXPECT_FALSE(QFileInfo::exists(file));
    const QStringList kept =
        QDir(recyclerFolder()).entryList({name + QStringLiteral("_迁移到服务器前_*.zth")});
    ASSERT_EQ(kept.size(), 1) << QDir(recyclerFolder()).entryList().join(' ').toStdString();
    EXPECT_EQ(sortedContent(recyclerFolder() + QLatin1Char('/') + kept.first()), original);
    r = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("正常"))) << r.out.toStdString();

    t.restart();
    const AdminRun back = migrate(guid, {QStringLiteral("--to-file")});
    const qint64 toFileMs = t.elapsed();
    ASSERT_EQ(back.code, 0) << back.err.toStdString();
    EXPECT_EQ(back.out.trimmed(), file);
    EXPECT_EQ(pathOf(guid), file);
    // Back in a file: the very same rows in every table.
    EXPECT_EQ(sortedContent(file), original);
    {
        auto c = db::Connection::openUnchecked(file, false, true);
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT Path FROM System_DataSheet")).toString(), file);
    }
    r = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    // The old database is renamed aside as the recycler does, taking no connections.
    EXPECT_FALSE(server().exists(name));
    const QStringList aside =
        server().databases(QStringLiteral("dsrecycle_") + ServerTempPrefix(folder.path()).mid(6));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_FALSE(server().allowsConnections(aside.first()));
    EXPECT_TRUE(back.err.contains(aside.first())) << back.err.toStdString();
    EXPECT_TRUE(temporaryDatabases().isEmpty());
    EXPECT_EQ(pendingOperations(), 0);
    qint64 rows = 0;
    for (const QStringList& table : original) rows += table.size();
    std::cout << "[migrate] scale " << scale << ": " << original.size() << " tables, " << rows
              << " rows (" << original.value("productdes").size() << " products): to the server "
              << toServerMs << " ms, back to a file " << toFileMs << " ms" << std::endl;
}

// The database a migration to a file keeps is a recycled sheet of its own: listed in the recycler
// under the migrated sheet's name and code, with its own GUID in its own record; undo brings it
// back under its old name taking connections again, a permanent delete drops it.
TEST_F(AdminMigrateTest, KeptDatabaseIsInTheRecycler) {
    DS_REQUIRE_PG_SERVER();
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "delete --permanent");
        const QString name = (undo ? QStringLiteral("撤消") : QStringLiteral("清除")) + sfx;
        const QString guid =
            createBlank(name, undo ? QStringLiteral("821") : QStringLiteral("831"));
        ASSERT_TRUE(SheetStore::isServer(pathOf(guid)));
        const AdminRun r = migrate(guid, {QStringLiteral("--to-file")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        QJsonObject kept;
        for (const auto& v : listJson({QStringLiteral("--recycler")}))
            if (v.toObject().value(QStringLiteral("name")).toString() ==
                    name + QStringLiteral("（迁移前）") &&
                v.toObject().value(QStringLiteral("recycled")).toBool())
                kept = v.toObject();
        ASSERT_FALSE(kept.isEmpty()) << r.err.toStdString();
        const QString keptGuid = kept.value(QStringLiteral("guid")).toString();
        EXPECT_NE(keptGuid, guid);
        // Names and codes are one per sheet: the migrated sheet can still be edited.
        EXPECT_NE(kept.value(QStringLiteral("code")), entry(guid).value(QStringLiteral("code")));
        const AdminRun edit = run(
            {QStringLiteral("edit"), guid, QStringLiteral("--remark"), QStringLiteral("迁移后")});
        EXPECT_EQ(edit.code, 0) << edit.err.toStdString();
        const QString aside =
            db::ServerAddress::parse(kept.value(QStringLiteral("path")).toString())->database;
        ASSERT_TRUE(aside.startsWith(QStringLiteral("dsrecycle_"))) << aside.toStdString();
        EXPECT_TRUE(r.err.contains(aside)) << r.err.toStdString();
        EXPECT_FALSE(server().allowsConnections(aside));
        EXPECT_EQ(pendingOperations(), 0);

        if (undo) {
            const AdminRun back = run({QStringLiteral("undo"), keptGuid});
            ASSERT_EQ(back.code, 0) << back.err.toStdString();
            EXPECT_FALSE(server().exists(aside));
            ASSERT_TRUE(server().allowsConnections(name));
            EXPECT_EQ(pathOf(keptGuid), server().address(name));
            {
                auto c = server().open(name);
                const auto own =
                    c->queryOne(QStringLiteral("SELECT [GUID], Name, Code FROM System_DataSheet"));
                ASSERT_TRUE(own.has_value());
                EXPECT_EQ(own->text(QStringLiteral("GUID")), keptGuid);
                EXPECT_EQ(own->text(QStringLiteral("Name")),
                          kept.value(QStringLiteral("name")).toString());
                EXPECT_EQ(own->text(QStringLiteral("Code")),
                          kept.value(QStringLiteral("code")).toString());
            }
            EXPECT_EQ(run({QStringLiteral("verify"), keptGuid}).code, 0);
        } else {
            const AdminRun gone = run({QStringLiteral("--yes"), QStringLiteral("delete"), keptGuid,
                                       QStringLiteral("--permanent")});
            ASSERT_EQ(gone.code, 0) << gone.err.toStdString();
            EXPECT_FALSE(server().exists(aside));
            EXPECT_TRUE(entry(keptGuid).isEmpty());
        }
        // The migrated sheet is untouched by either.
        EXPECT_TRUE(QFileInfo(pathOf(guid)).isFile());
    }
}

struct Refusal {
    const char* name;
    // Prepares the case on a listed file sheet F and a listed server sheet S; returns the command.
    std::function<QStringList(AdminMigrateTest&, const QString& f, const QString& s)> setUp;
    int exit;
    QString says;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class MigrateRefusalTest : public AdminMigrateTest,
                           public ::testing::WithParamInterface<Refusal> {};

QStringList toServer(const QString& guid) {
    return {QStringLiteral("migrate"), guid, QStringLiteral("--to-server")};
}
QStringList toFile(const QString& guid) {
    return {QStringLiteral("migrate"), guid, QStringLiteral("--to-file")};
}

const Refusal kRefusals[] = {
    {"not_a_server_installation",
     [](AdminMigrateTest& t, const QString& f, const QString&) {
         QSettings ini(t.folder.file(QStringLiteral("DataBook/installation.ini")),
                       QSettings::IniFormat);
         ini.setValue(QStringLiteral("Installation/Mode"), QStringLiteral("standalone"));
         ini.sync();
         return toServer(f);
     },
     12, QStringLiteral("只有服务器安装")},
    {"already_on_the_server",
     [](AdminMigrateTest&, const QString&, const QString& s) { return toServer(s); }, 4,
     QStringLiteral("已经保存在数据库服务器上")},
    {"already_a_file",
     [](AdminMigrateTest&, const QString& f, const QString&) { return toFile(f); }, 4,
     QStringLiteral("已经是本地文件账套")},
    {"recycled",
     [](AdminMigrateTest& t, const QString& f, const QString&) {
         EXPECT_EQ(t.run({QStringLiteral("--yes"), QStringLiteral("delete"), f,
                          QStringLiteral("--recycle")})
                       .code,
                   0);
         return toServer(f);
     },
     4, QStringLiteral("在回收站中")},
    {"link",
     [](AdminMigrateTest& t, const QString& f, const QString&) {
         auto book = db::Connection::openUnchecked(
             t.folder.file(QStringLiteral("DataBook/DataBook.ztb")), false);
         book->execute(
             QStringLiteral("UPDATE System_DataSheet SET ClientSheetVersion='3.2' WHERE [GUID]=?"),
             {f});
         return toServer(f);
     },
     4, QStringLiteral("客户端链接账套")},
    {"file_in_use",
     [](AdminMigrateTest& t, const QString& f, const QString&) {
         auto lock = std::make_shared<InUseLock>();
         EXPECT_TRUE(lock->acquire(t.entry(f).value(QStringLiteral("path")).toString(), false));
         t.held = lock;
         return toServer(f);
     },
     5, QStringLiteral("正在使用中")},
    {"database_in_use",
     [](AdminMigrateTest& t, const QString&, const QString& s) {
         const auto a =
             db::ServerAddress::parse(t.entry(s).value(QStringLiteral("path")).toString());
         t.held = std::shared_ptr<db::Connection>(t.server().open(a->database));
         return toFile(s);
     },
     5, QStringLiteral("正在使用中")},
    {"database_name_taken",
     [](AdminMigrateTest& t, const QString& f, const QString&) {
         t.server().create(QStringLiteral("文件") + t.sfx);
         return toServer(f);
     },
     4, QStringLiteral("已有名为")},
    {"file_name_taken",
     [](AdminMigrateTest& t, const QString&, const QString& s) {
         QFile other(t.folder.file(QStringLiteral("DataBook/DataSheets/服务器") + t.sfx +
                                   QStringLiteral(".zth")));
         EXPECT_TRUE(other.open(QIODevice::WriteOnly));
         other.write("someone else's");
         return toFile(s);
     },
     4, QStringLiteral("中已有文件")},
    {"name_too_long_for_a_database",
     [](AdminMigrateTest& t, const QString&, const QString&) {
         const QString longName =
             QStringLiteral("华东医疗器械有限公司第二十一号分店的账套") + t.sfx;
         return toServer(t.createBlank(
             longName, QStringLiteral("909"),
             {QStringLiteral("--folder"), t.folder.file(QStringLiteral("DataBook/DataSheets"))}));
     },
     4, QStringLiteral("63 字节")},
    {"unknown_guid",
     [](AdminMigrateTest&, const QString&, const QString&) {
         return toServer(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
     },
     3, QStringLiteral("没有 GUID")},
    // A column the file's template lacks would be left behind: the check finds it, nothing moves.
    {"copy_that_would_lose_a_column",
     [](AdminMigrateTest& t, const QString&, const QString& s) {
         const auto a =
             db::ServerAddress::parse(t.entry(s).value(QStringLiteral("path")).toString());
         auto c = t.server().open(a->database);
         c->executeScript(QStringLiteral("ALTER TABLE productDes ADD COLUMN extraNote TEXT"));
         return toFile(s);
     },
     6, QStringLiteral("缺少服务器账套的数据列")},
    {"neither_direction",
     [](AdminMigrateTest&, const QString& f, const QString&) {
         return QStringList{QStringLiteral("migrate"), f};
     },
     2, QStringLiteral("--to-server 或 --to-file")},
    {"folder_with_to_server",
     [](AdminMigrateTest& t, const QString& f, const QString&) {
         return toServer(f) + QStringList{QStringLiteral("--folder"), t.folder.path()};
     },
     2, QStringLiteral("--folder 只用于 --to-file")},
};

TEST_P(MigrateRefusalTest, RefusesAndLeavesEverythingAsItWas) {
    DS_REQUIRE_PG_SERVER();
    const Refusal& c = GetParam();
    const QString f = fileSheet(QStringLiteral("文件") + sfx, QStringLiteral("811"));
    const QString s = createBlank(QStringLiteral("服务器") + sfx, QStringLiteral("812"));
    const QString fPath = entry(f).value(QStringLiteral("path")).toString();
    const QString sPath = entry(s).value(QStringLiteral("path")).toString();
    ASSERT_TRUE(SheetStore::isServer(sPath));
    const QStringList args = c.setUp(*this, f, s);
    const auto places = [this] {
        QStringList out;
        for (const auto& v : listJson({QStringLiteral("--recycler"), QStringLiteral("--hidden")}))
            out << v.toObject().value(QStringLiteral("guid")).toString() + QLatin1Char('=') +
                       v.toObject().value(QStringLiteral("path")).toString() + QLatin1Char('/') +
                       v.toObject().value(QStringLiteral("state")).toString();
        return out;
    };
    const QStringList before = places();

    const AdminRun r = run(args);
    EXPECT_EQ(r.code, c.exit) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    held.reset();
    // Nothing moved, nothing half-made, the server sheet takes connections.
    EXPECT_EQ(places(), before);
    EXPECT_TRUE(QFileInfo(fPath).isFile() ||
                entry(f).value(QStringLiteral("state")) == QStringLiteral("recycled"));
    const QString database = db::ServerAddress::parse(sPath)->database;
    EXPECT_TRUE(server().exists(database));
    EXPECT_TRUE(server().allowsConnections(database));
    if (QLatin1String(c.name) != QLatin1String("database_name_taken")) {
        EXPECT_FALSE(server().exists(QStringLiteral("文件") + sfx));
    }
    EXPECT_TRUE(temporaryDatabases().isEmpty());
    EXPECT_TRUE(QDir(sheetsFolder())
                    .entryList(QDir::Files | QDir::Hidden)
                    .filter(QStringLiteral(".tmp"))
                    .isEmpty());
    EXPECT_EQ(pendingOperations(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MigrateRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ds::test
