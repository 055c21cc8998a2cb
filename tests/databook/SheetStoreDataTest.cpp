// The store's part of what is done with a sheet's data (backup, a new sheet from the backup,
// repair): the same table of steps for a file and for a database on the test server.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <memory>

#include "databook/dataBookCtler.h"
#include "databook/store/SheetStore.h"
#include "platform/AppError.h"
#include "platform/ErrorCodes.h"
#include "platform/db/Connection.h"
#include "platform/fs/InUseLock.h"
#include "support/FakeUserHost.h"
#include "support/PgTestServer.h"
#include "support/TempProgramFolder.h"

namespace ds::test {
namespace {

const QString kRows = QStringLiteral("SELECT COUNT(*) FROM goods");

// A sheet of one store holding three goods, and two more places of that store: `taken` holds
// something, `free` does not.
struct Sheet {
    virtual ~Sheet() = default;
    QString from, taken, free;
    virtual std::unique_ptr<db::Connection> open(const QString& location) = 0;
    // Someone else works on `from` while the returned object lives.
    virtual std::shared_ptr<void> useFrom() = 0;
    // Breaks `from` so that the store's whole check finds it.
    virtual void damage() = 0;
    qint64 rows(const QString& location) { return open(location)->scalar(kRows).toLongLong(); }
    void fill() {
        auto c = open(from);
        c->executeScript(QStringLiteral("CREATE TABLE goods (code TEXT);"));
        for (int i = 0; i < 3; ++i)
            c->execute(QStringLiteral("INSERT INTO goods (code) VALUES (?)"), {QString::number(i)});
    }
};

struct FileSheet final : Sheet {
    explicit FileSheet(TempProgramFolder& p) {
        from = p.createMinimalDataSheet(p.file(QStringLiteral("甲.zth")));
        taken = p.createMinimalDataSheet(p.file(QStringLiteral("乙.zth")));
        free = p.file(QStringLiteral("丙.zth"));
        fill();
    }
    std::unique_ptr<db::Connection> open(const QString& location) override {
        return db::Connection::openUnchecked(location, false);
    }
    std::shared_ptr<void> useFrom() override {
        auto lock = std::make_shared<InUseLock>();
        EXPECT_TRUE(lock->acquire(from, false));
        return lock;
    }
    void damage() override {
        QFile f(from);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 3 * 4096);
        f.seek(f.size() / 2);
        f.write(QByteArray(4096, '\xA5'));
    }
};

struct ServerSheet final : Sheet {
    PgTestDatabase a, b;
    QString freeName = a.name() + QStringLiteral("_new");
    ServerSheet() {
        from = a.address();
        taken = b.address();
        free = PgTestServer::address(freeName);
        fill();
        // A backup of a database is checked for the sheet's registration.
        a.open()->executeScript(
            QStringLiteral("CREATE TABLE System_DataSheet (GUID TEXT);"
                           "INSERT INTO System_DataSheet (GUID) VALUES ('{G}');"));
    }
    ~ServerSheet() override {
        try {
            SheetStore::of(free).remove(free);
        } catch (const AppError&) {
        }
    }
    std::unique_ptr<db::Connection> open(const QString& location) override {
        return db::Connection::openServer(location, PgTestServer::login());
    }
    std::shared_ptr<void> useFrom() override { return a.open(); }
    void damage() override { a.open()->execute(QStringLiteral("DELETE FROM System_DataSheet")); }
};

struct Kind {
    const char* name;
    bool server;
    // The first bytes of a backup.
    QByteArray backupMagic;
    // How a repair refused while the sheet is in use is told.
    QString inUseText;
    QString inUseTitle;
    MsgIcon inUseIcon;
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class SheetStoreDataTest : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        p.createWorkgroups();
        // Databases are made as the installation says (its group, its template).
        if (GetParam().server && PgTestServer::unavailable().isEmpty())
            WriteServerInstallation(p.path(), PgTestServer::installation());
    }
    std::unique_ptr<Sheet> make() {
        if (GetParam().server) return std::make_unique<ServerSheet>();
        return std::make_unique<FileSheet>(p);
    }
    TempProgramFolder p;
};

// A backup is the sheet's data, a new sheet made from it never replaces anything, and what was
// left unplaced goes.
TEST_P(SheetStoreDataTest, ABackupBecomesANewSheetWithoutReplacingAnything) {
    if (GetParam().server) DS_REQUIRE_PG_SERVER();
    auto sheet = make();
    const SheetStore& store = SheetStore::of(sheet->from);
    ASSERT_EQ(SheetStore::isServer(sheet->from), GetParam().server);

    const QString backup = p.file(QStringLiteral("备份.ztk"));
    {
        auto c = sheet->open(sheet->from);
        store.backupInto(*c, sheet->from, backup, {});
    }
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(GetParam().backupMagic.size()), GetParam().backupMagic);
    f.close();

    QString temp = store.tempBeside(sheet->free);
    {
        auto staged = store.stage(sheet->free, temp, backup, {});
        staged->complete();
        EXPECT_FALSE(staged->place(sheet->taken));
        EXPECT_EQ(sheet->rows(sheet->from), 3);
    }
    // Not placed: nothing of it stays.
    EXPECT_FALSE(store.exists(temp));
    EXPECT_FALSE(store.exists(sheet->free));

    temp = store.tempBeside(sheet->free);
    auto staged = store.stage(sheet->free, temp, backup, {});
    ASSERT_TRUE(staged->place(sheet->free));
    staged.reset();
    EXPECT_TRUE(store.exists(sheet->free));
    EXPECT_FALSE(store.exists(temp));
    EXPECT_EQ(sheet->rows(sheet->free), 3);
}

// The repair compacts the sheet where it is, and refuses while someone else works on it, told
// in the store's own words; the data stay as they were either way.
TEST_P(SheetStoreDataTest, RepairRefusesWhileInUseAndKeepsTheData) {
    if (GetParam().server) DS_REQUIRE_PG_SERVER();
    auto sheet = make();
    FakeUserHost host;
    dataBookCtler ctl;
    {
        const auto user = sheet->useFrom();
        EXPECT_FALSE(ctl.FixDataSheet(sheet->from));
    }
    ASSERT_FALSE(host.messages.empty());
    const QString shown = QString(GetParam().inUseText).replace(QStringLiteral("%1"), sheet->from);
    EXPECT_EQ(host.messages.back().text, shown);
    EXPECT_EQ(host.messages.back().title, GetParam().inUseTitle);
    EXPECT_EQ(host.messages.back().icon, GetParam().inUseIcon);
    ASSERT_FALSE(host.failures.empty());
    EXPECT_EQ(host.failures.back(), ErrNo::ExclusivelyLocked);
    EXPECT_EQ(sheet->rows(sheet->from), 3);

    host.messages.clear();
    EXPECT_TRUE(ctl.FixDataSheet(sheet->from));
    EXPECT_TRUE(host.messages.empty()) << host.messages.back().text.toStdString();
    EXPECT_EQ(sheet->rows(sheet->from), 3);
}

// Verify's two questions: whether the sheet opens to be checked (a recycled database takes no
// connections, a recycled file is just a file), and what the engine's check of it finds. The
// catalogue's judgement runs on a file opened outside; a database's is its store's own check.
TEST_P(SheetStoreDataTest, VerifyAsksWhetherItOpensAndWhatTheCheckFinds) {
    if (GetParam().server) DS_REQUIRE_PG_SERVER();
    auto sheet = make();
    const SheetStore& store = SheetStore::of(sheet->from);
    EXPECT_EQ(store.access(sheet->free), SheetStore::Access::Missing);
    ASSERT_EQ(store.access(sheet->from), SheetStore::Access::Open);
    EXPECT_EQ(store.checkWhole(sheet->from), QStringLiteral("ok"));
    const auto rows = [](db::Connection& c) { return c.scalar(kRows).toString(); };
    EXPECT_EQ(store.catalogueProblem(sheet->from, rows),
              GetParam().server ? QString() : QStringLiteral("3"));

    store.setRecycled(sheet->from, true);
    EXPECT_EQ(store.access(sheet->from),
              GetParam().server ? SheetStore::Access::Closed : SheetStore::Access::Open);
    store.setRecycled(sheet->from, false);
    ASSERT_EQ(store.access(sheet->from), SheetStore::Access::Open);

    sheet->damage();
    const QString found = store.checkWhole(sheet->from);
    EXPECT_NE(found, QStringLiteral("ok"));
    EXPECT_FALSE(found.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SheetStoreDataTest,
    ::testing::Values(
        Kind{"file", false, QByteArray("SQLite format 3"),
             QStringLiteral("无法修复 “%1”: 文件正在使用中。\r\n\r\n关闭使用这个文件的岱衡程序，"
                            "重新试一次。"),
             QStringLiteral("无法完成修复"), MsgIcon::Exclamation},
        Kind{"server", true, QByteArray("PGDMP"),
             QStringLiteral("数据修复和压缩失败！请关闭已打开的数据库,再进行数据修复。"),
             QStringLiteral("修复失败"), MsgIcon::Critical}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// Where the creator makes a sheet: a file in a folder, a database on the server the root
// address names; names the server or this program keeps are refused there only.
TEST(SheetStoreContainer, EachStoreNamesAndChecksItsNewSheets) {
    TempProgramFolder p;
    const QString root = QStringLiteral("postgresql://db.example:5433/");
    struct Case {
        QString container, name, location;
        bool reserved;  // "dstmp_..." is refused as a name
    } cases[] = {
        {p.path(), QStringLiteral("甲"), p.file(QStringLiteral("甲.zth")), false},
        {root, QStringLiteral("jia"), QStringLiteral("postgresql://db.example:5433/jia"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container.toStdString());
        const SheetStore& store = SheetStore::of(c.container);
        const QString at = store.locationIn(c.container, c.name, c.name + QStringLiteral(".zth"));
        EXPECT_EQ(at, c.location);
        EXPECT_EQ(&SheetStore::of(at), &store);
        EXPECT_TRUE(store.canHold(c.container));
        EXPECT_EQ(store.absolute(at), at);
        // Edited, the sheet is made again where it is.
        EXPECT_EQ(store.locationIn(store.containerOf(at), c.name, c.name + QStringLiteral(".zth")),
                  at);
        EXPECT_TRUE(store.nameProblem(c.container, c.name).isEmpty());
        EXPECT_EQ(!store.nameProblem(c.container, QStringLiteral("dstmp_") + c.name).isEmpty(),
                  c.reserved);
    }
    EXPECT_FALSE(
        SheetStore::of(p.file(QStringLiteral("无"))).canHold(p.file(QStringLiteral("无"))));
    EXPECT_FALSE(SheetStore::of(root).nameProblem(root, QString(64, QLatin1Char('x'))).isEmpty());
}

}  // namespace
}  // namespace ds::test
