// The restore drill of a server sheet's backup (pg_dump): restored into a scratch database of
// the installation's server, opened as a data sheet, its rows counted against the dump's own data.
#include <QFile>
#include <QUuid>

#include "AdminFixture.h"
#include "app/ServerInstallation.h"
#include "support/PgTestServer.h"

namespace ds::test {
namespace {

class AdminServerDrillTest : public AdminCliTest {
  protected:
    void SetUp() override {
        AdminCliTest::SetUp();
        if (!PgTestServer::unavailable().isEmpty()) return;  // the test body skips or fails
        const ServerSettings s = PgTestServer::installation();
        WriteServerInstallation(folder.path(), s);
        sheetName = QStringLiteral("演练") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    }
    void TearDown() override {
        if (!PgTestServer::unavailable().isEmpty()) return;
        try {
            for (const QString& d : server().databases(sheetName)) server().drop(d);
        } catch (const AppError&) {
        }
    }
    db::PgServer server() const {
        return db::PgServer(PgTestServer::host(), PgTestServer::port(), PgTestServer::login());
    }
    QString sheetName;
};

TEST_F(AdminServerDrillTest, ASoundDumpPassesADamagedOneFailsAndNoScratchDatabaseStays) {
    DS_REQUIRE_PG_SERVER();
    const AdminRun made = run({"create", "--sample", "--name", sheetName, "--code", "721",
                               "--company", "华东医疗器械有限公司"});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString guid = made.out.trimmed();
    const AdminRun b = run({"backup", guid, "--to", backupFolder(), "--drill"});
    ASSERT_EQ(b.code, 0) << b.err.toStdString() << b.out.toStdString();
    const QStringList lines = b.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(sheetName + "\t通过：")) << lines[1].toStdString();
    const QString prefix = ServerTempPrefix(folder.path());
    EXPECT_TRUE(server().databases(prefix).isEmpty());

    // Cut short: pg_restore cannot read it back whole.
    QFile(lines[0]).resize(QFileInfo(lines[0]).size() / 2);
    const AdminRun d = run({"drill", guid});
    EXPECT_EQ(d.code, 6) << d.out.toStdString() << d.err.toStdString();
    EXPECT_TRUE(d.out.startsWith(sheetName + "\t未通过：")) << d.out.toStdString();
    EXPECT_TRUE(server().databases(prefix).isEmpty());
}

}  // namespace
}  // namespace ds::test
