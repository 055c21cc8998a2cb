// The store's part of moving a sheet (the recycler and undo are written once against it): the
// same table of steps for a file and for a database on the test server.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "databook/ops/PendingFileOps.h"
#include "databook/store/SheetStore.h"
#include "platform/AppError.h"
#include "platform/ErrorCodes.h"
#include "platform/fs/InUseLock.h"
#include "support/PgTestServer.h"
#include "support/TempProgramFolder.h"

namespace ds::test {
namespace {

// Three places of one store: `from` and `taken` hold something, `free` does not.
struct Places {
    virtual ~Places() = default;
    QString from, taken, free;
    // Someone else works on `from` while the returned object lives.
    virtual std::shared_ptr<void> useFrom() = 0;
    // Whether `location` lets sessions in (a file always does).
    virtual bool takesConnections(const QString& location) = 0;
};

struct FilePlaces final : Places {
    QTemporaryDir dir;
    FilePlaces() {
        from = dir.filePath("甲.zth");
        taken = dir.filePath("乙.zth");
        free = dir.filePath("丙.zth");
        for (const QString& p : {from, taken}) {
            QFile f(p);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(p.toUtf8());
        }
    }
    std::shared_ptr<void> useFrom() override {
        auto lock = std::make_shared<InUseLock>();
        EXPECT_TRUE(lock->acquire(from, false));
        return lock;
    }
    bool takesConnections(const QString&) override { return true; }
};

struct ServerPlaces final : Places {
    PgTestDatabase a, b;
    QString freeName = a.name() + "_moved";
    ServerPlaces() {
        from = a.address();
        taken = b.address();
        free = PgTestServer::address(freeName);
    }
    ~ServerPlaces() override {
        // Whatever the test left under the free name goes back, for the fixture to drop.
        try {
            SheetStore::of(free).renameNoReplace(free, from);
        } catch (const AppError&) {
        }
    }
    std::shared_ptr<void> useFrom() override { return a.open(); }
    bool takesConnections(const QString& location) override {
        try {
            db::Connection::openServer(location, PgTestServer::login());
            return true;
        } catch (const AppError&) {
            return false;
        }
    }
};

struct Kind {
    const char* name;
    bool server;
    bool recycledRefusesConnections;
};

class SheetStoreMoveTest : public ::testing::TestWithParam<Kind> {
  protected:
    TempProgramFolder p;
    std::unique_ptr<Places> make() {
        if (GetParam().server) return std::make_unique<ServerPlaces>();
        return std::make_unique<FilePlaces>();
    }
};

TEST_P(SheetStoreMoveTest, HoldsPlansAndMovesWithoutReplacing) {
    if (GetParam().server) DS_REQUIRE_PG_SERVER();
    auto places = make();
    const SheetStore& store = SheetStore::of(places->from);
    ASSERT_EQ(SheetStore::isServer(places->from), GetParam().server);

    {
        const auto user = places->useFrom();
        try {
            store.holdExclusive(places->from);
            ADD_FAILURE() << "a sheet someone works on was held";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::PermissionDenied);
        }
    }
    auto hold = store.holdExclusive(places->from);
    ASSERT_TRUE(hold);
    hold.reset();

    // A rename on one file system (or one server) is planned by the sheet's identity.
    PendingFileOp rec;
    const QFileInfo to(places->free);
    store.planMove(places->from, to.absolutePath(), to.fileName(), rec);
    EXPECT_EQ(rec.oldFile, places->from);
    EXPECT_TRUE(rec.tempFile.isEmpty());
    const QString identity = store.identity(places->from);
    EXPECT_FALSE(identity.isEmpty());
    EXPECT_EQ(rec.fileId, identity);

    // Nothing is ever replaced.
    EXPECT_EQ(store.moveNoReplace(places->from, places->taken, rec), FileOps::Moved::TargetExists);
    EXPECT_TRUE(store.exists(places->from));
    EXPECT_TRUE(store.exists(places->taken));

    EXPECT_EQ(store.moveNoReplace(places->from, places->free, rec), FileOps::Moved::Renamed);
    EXPECT_FALSE(store.exists(places->from));
    EXPECT_EQ(store.identity(places->free), identity);

    // Recycled, a database takes no sessions; brought back, it does again.
    store.setRecycled(places->free, true);
    EXPECT_EQ(places->takesConnections(places->free), !GetParam().recycledRefusesConnections);
    store.setRecycled(places->free, false);
    EXPECT_TRUE(places->takesConnections(places->free));
    EXPECT_EQ(store.moveNoReplace(places->free, places->from, rec), FileOps::Moved::Renamed);
}

TEST_P(SheetStoreMoveTest, RemovalForGoodFollowsTheStoresRule) {
    if (GetParam().server) DS_REQUIRE_PG_SERVER();
    auto places = make();
    const SheetStore& store = SheetStore::of(places->from);
    // A file may go for good from where it is; a database only out of the recycler.
    const auto outside = [&] { return store.holdForRemoval(places->from, true, false); };
    if (GetParam().server)
        EXPECT_THROW(outside(), AppError);
    else
        EXPECT_TRUE(outside());
    EXPECT_TRUE(store.holdForRemoval(places->from, true, true));
    {
        const auto user = places->useFrom();
        if (!GetParam().server) EXPECT_THROW(outside(), AppError);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, SheetStoreMoveTest,
                         ::testing::Values(Kind{"file", false, false}, Kind{"server", true, true}),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ds::test
