// The list's look at many sheets at once against the look at one sheet: the same state for each
// kind of place, and a server that takes the connection but never answers costs the list no more
// than its deadline.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "databook/store/SheetFileState.h"
#include "databook/store/SheetStore.h"
#include "platform/db/ServerAddress.h"
#include "support/PgTestServer.h"
#include "support/SilentListener.h"
#include "support/TempProgramFolder.h"

namespace ds::test {
namespace {

QString serverAddress(int port, const QString& database) {
    return db::ServerAddress{QStringLiteral("127.0.0.1"), port, database}.toString();
}

TEST(SheetStateLookTest, ListStatesEqualTheLookAtEachSheet) {
    DS_REQUIRE_PG_SERVER();
    TempProgramFolder p;
    QTemporaryDir dir;
    const QString file = dir.filePath("总店.zth");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    PgTestDatabase live, putAside, halfDropped;
    SheetStore::of(putAside.address()).setRecycled(putAside.address(), true);
    // What a drop cut off halfway leaves (only a superuser can make it by hand).
    auto admin =
        db::Connection::openServer(PgTestServer::address("postgres"), PgTestServer::login());
    const bool canMarkInvalid =
        admin->scalar(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname=current_user"))
            .toBool();
    const auto markInvalid = [&](int limit) {
        if (canMarkInvalid)
            admin->execute(QStringLiteral("UPDATE pg_database SET datconnlimit=? WHERE datname=?"),
                           {limit, halfDropped.name()});
    };
    markInvalid(-2);
    struct Case {
        const char* what;
        QString location;
        SheetState state;
    };
    const Case cases[] = {
        {"file", file, SheetState::Available},
        {"missing file", dir.filePath("分店.zth"), SheetState::Missing},
        {"database", live.address(), SheetState::Available},
        {"missing database", PgTestServer::address(live.name() + "_gone"), SheetState::Missing},
        {"recycled database", putAside.address(), SheetState::Recycled},
        {"name with quotes", PgTestServer::address("a\"b'c\\d,{}"), SheetState::Missing},
        {"server down", serverAddress(1, QStringLiteral("总店")), SheetState::Unreachable},
        {"half-dropped database", halfDropped.address(),
         canMarkInvalid ? SheetState::Damaged : SheetState::Available},
    };
    QStringList locations;
    for (const Case& c : cases) locations << c.location;
    const std::vector<SheetFileState> all = SheetStateProbe().of(locations);
    ASSERT_EQ(all.size(), std::size(cases));
    for (size_t i = 0; i < all.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const SheetFileState one = SheetFileState::of(c.location);
        EXPECT_EQ(all[i].state(), c.state);
        EXPECT_EQ(one.state(), c.state);
        EXPECT_EQ(all[i].exists, one.exists);
        EXPECT_EQ(all[i].bytes, one.bytes);
        EXPECT_EQ(all[i].exists, all[i].bytes > 0 || all[i].invalid);
    }
    SheetStore::of(putAside.address()).setRecycled(putAside.address(), false);
    markInvalid(-1);
}

TEST(SheetStateLookTest, ASilentServerIsUnreachableWithinTheDeadline) {
    TempProgramFolder p;
    SilentListener silent;
    QStringList locations;
    for (int i = 0; i < 9; ++i)
        locations << serverAddress(silent.port(), QStringLiteral("账套%1").arg(i));
    QElapsedTimer t;
    t.start();
    const auto all = SheetStateProbe().of(locations, std::chrono::milliseconds(3000));
    // The deadline, and the moment the connection's error takes to tell down from refusing.
    EXPECT_LT(t.elapsed(), 3000 + 2500);
    ASSERT_EQ(all.size(), 9u);
    for (const SheetFileState& s : all) {
        EXPECT_EQ(s.state(), SheetState::Unreachable);
        EXPECT_FALSE(s.refused);
        EXPECT_TRUE(
            s.unreachableText(locations.front()).startsWith(QStringLiteral("不能连接到服务器")));
    }
}

}  // namespace
}  // namespace ds::test
