// A server installation run as an office's administrator sets it up: the installation's owner
// role is an ordinary login with CREATEDB, an administrator prepared the server once
// (ds-install --server --prepare-as), clients log in as themselves (members of the
// installation's group) and any other login gets nothing.
#include <QFile>
#include <QUuid>

#include "AdminFixture.h"
#include "app/ServerInstallation.h"
#include "support/PgTestServer.h"

namespace ds::test {
namespace {

class AdminServerRolesTest : public AdminCliTest {
  protected:
    void SetUp() override {
        AdminCliTest::SetUp();
        if (!PgTestServer::unavailable().isEmpty()) return;  // the test body skips or fails
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
        owner = QStringLiteral("ds_owner_") + tag;
        clerk = QStringLiteral("ds_clerk_") + tag;
        stranger = QStringLiteral("ds_other_") + tag;
        suffix = tag;
        // The roles' passwords go into a password file of this test, beside the cluster's own.
        oldPassFile = qEnvironmentVariable("PGPASSFILE");
        QFile in(oldPassFile);
        QByteArray pass = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        auto admin = adminConnection();
        for (const QString& role : {owner, clerk, stranger}) {
            const QString pw = QUuid::createUuid().toString(QUuid::Id128);
            admin->execute(QStringLiteral("CREATE ROLE \"") + role +
                           QStringLiteral("\" LOGIN PASSWORD '") + pw + QLatin1Char('\'') +
                           (role == owner ? QStringLiteral(" CREATEDB") : QString()));
            pass += QStringLiteral("%1:%2:*:%3:%4\n")
                        .arg(PgTestServer::host())
                        .arg(PgTestServer::port())
                        .arg(role, pw)
                        .toUtf8();
        }
        // What the README grants the owner role besides CREATEDB: sizes and ending sessions.
        admin->execute(QStringLiteral("GRANT pg_read_all_stats, pg_signal_backend TO \"") + owner +
                       QLatin1Char('"'));
        passFile = folder.file(QStringLiteral("pgpass"));
        QFile out(passFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pass);
        out.close();
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", passFile.toUtf8());

        settingsOf.host = PgTestServer::host();
        settingsOf.port = PgTestServer::port();
        settingsOf.user = owner;
        WriteServerInstallation(folder.path(), settingsOf);
    }

    void TearDown() override {
        if (!PgTestServer::unavailable().isEmpty()) return;
        qputenv("PGPASSFILE", oldPassFile.toUtf8());
        try {
            auto admin = adminConnection();
            const db::PgServer server(PgTestServer::host(), PgTestServer::port(),
                                      PgTestServer::adminLogin());
            for (const auto& row : admin->query(
                     QStringLiteral("SELECT datname::text, datistemplate FROM pg_database d JOIN "
                                    "pg_roles r ON r.oid = d.datdba WHERE r.rolname = ?"),
                     {owner}))
                server.drop(row.value(0).toString());
            if (!settingsOf.templateDb.isEmpty() && server.exists(settingsOf.templateDb)) {
                admin->execute(QStringLiteral("ALTER DATABASE \"") + settingsOf.templateDb +
                               QStringLiteral("\" WITH IS_TEMPLATE false"));
                server.drop(settingsOf.templateDb);
            }
            for (const QString& role : {owner, clerk, stranger, settingsOf.group})
                if (!role.isEmpty())
                    admin->execute(QStringLiteral("DROP ROLE IF EXISTS \"") + role +
                                   QLatin1Char('"'));
        } catch (const AppError&) {
        }
    }

    std::unique_ptr<db::Connection> adminConnection() const {
        return db::Connection::openServer(PgTestServer::address(QStringLiteral("postgres")),
                                          PgTestServer::adminLogin());
    }
    std::unique_ptr<db::Connection> openAs(const QString& role, const QString& database) const {
        return db::Connection::openServer(PgTestServer::address(database), {role, {}});
    }
    void prepare() {
        settingsOf.group = DefaultServerGroup(settingsOf);
        settingsOf.templateDb = DefaultServerTemplate(settingsOf);
        PrepareServerInstallation(settingsOf, PgTestServer::adminLogin().user);
        WriteServerInstallation(folder.path(), settingsOf);
    }
    QString name(const QString& stem) const { return stem + suffix; }
    QString databaseOf(const QString& guid) {
        return db::ServerAddress::parse(entry(guid).value(QStringLiteral("path")).toString())
            ->database;
    }
    qint64 rowsAs(const QString& role, const QString& database, const QString& table) const {
        return openAs(role, database)
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM [") + table + QLatin1Char(']'))
            .toLongLong();
    }

    QString owner, clerk, stranger, suffix, oldPassFile, passFile;
    ServerSettings settingsOf;
};

TEST_F(AdminServerRolesTest, OwnerRoleRunsTheWholeLifeCycleAndOnlyTheGroupConnects) {
    DS_REQUIRE_PG_SERVER();
    prepare();
    const AdminRun made =
        run({QStringLiteral("create"), QStringLiteral("--sample"), QStringLiteral("--name"),
             name(QStringLiteral("总店")), QStringLiteral("--code"), QStringLiteral("741"),
             QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString guid = made.out.trimmed();
    const QString db = name(QStringLiteral("总店"));
    const qint64 products = rowsAs(owner, db, QStringLiteral("productDes"));
    EXPECT_GT(products, 0);

    // Who may connect: the group's members read and write, with numbered keys; others nothing.
    {
        auto admin = adminConnection();
        admin->execute(QStringLiteral("GRANT \"") + settingsOf.group + QStringLiteral("\" TO \"") +
                       clerk + QLatin1Char('"'));
    }
    EXPECT_EQ(rowsAs(clerk, db, QStringLiteral("productDes")), products);
    {
        auto c = openAs(clerk, db);
        c->execute(
            QStringLiteral("INSERT INTO productDes (productCode, productName) VALUES "
                           "('C-1', '采购员写入')"));
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM productDes")).toLongLong(),
                  products + 1);
    }
    try {
        openAs(stranger, db);
        ADD_FAILURE() << "an unrelated login connected";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::AuthFailed) << e.description().toStdString();
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("没有权限")));
    }

    AdminRun r = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    r = run({QStringLiteral("backup"), guid, QStringLiteral("--to"), backupFolder()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString dump = r.out.trimmed();
    r = run({QStringLiteral("backup"), guid, QStringLiteral("--export"), QStringLiteral("--to"),
             backupFolder()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString exported = r.out.trimmed();

    // Restores of both kinds make sheets the group reaches too.
    for (const auto& [file, stem, code] :
         {std::tuple{dump, QStringLiteral("恢复"), QStringLiteral("742")},
          std::tuple{exported, QStringLiteral("导入"), QStringLiteral("743")}}) {
        r = run({QStringLiteral("restore"), file, QStringLiteral("--name"), name(stem),
                 QStringLiteral("--code"), code});
        ASSERT_EQ(r.code, 0) << file.toStdString() << r.err.toStdString();
        EXPECT_EQ(rowsAs(owner, name(stem), QStringLiteral("productDes")), products + 1);
        EXPECT_EQ(rowsAs(clerk, name(stem), QStringLiteral("productDes")), products + 1);
        EXPECT_THROW(openAs(stranger, name(stem)), AppError);
        r = run({QStringLiteral("verify"), r.out.trimmed()});
        EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    }
    r = run({QStringLiteral("--yes"), QStringLiteral("restore"), dump, QStringLiteral("--over"),
             guid, QStringLiteral("--to"), backupFolder()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();

    // Migrate to a file and back.
    r = run({QStringLiteral("migrate"), guid, QStringLiteral("--to-file")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = run({QStringLiteral("migrate"), guid, QStringLiteral("--to-server")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(rowsAs(clerk, databaseOf(guid), QStringLiteral("productDes")), products + 1);

    r = run({QStringLiteral("edit"), guid, QStringLiteral("--name"), name(QStringLiteral("分店"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(databaseOf(guid), name(QStringLiteral("分店")));
    r = run({QStringLiteral("repair"), guid});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Only what the owner may compact is compacted: no server warning about the catalogues a
    // superuser keeps.
    EXPECT_FALSE(r.err.contains(QStringLiteral("WARNING")) ||
                 r.err.contains(QStringLiteral("警告")))
        << r.err.toStdString();
    r = run({QStringLiteral("--yes"), QStringLiteral("delete"), guid, QStringLiteral("--recycle")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = run({QStringLiteral("undo"), guid});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = run({QStringLiteral("--yes"), QStringLiteral("delete"), guid, QStringLiteral("--recycle")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString aside = databaseOf(guid);
    r = run(
        {QStringLiteral("--yes"), QStringLiteral("delete"), guid, QStringLiteral("--permanent")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const db::PgServer server(PgTestServer::host(), PgTestServer::port(), PgTestServer::login());
    EXPECT_FALSE(server.exists(aside));
}

TEST_F(AdminServerRolesTest, WithoutThePreparationEachStepSaysWhatIsMissing) {
    DS_REQUIRE_PG_SERVER();
    // No template: the casts of citext need an administrator; nothing is left behind.
    AdminRun r = run({QStringLiteral("create"), QStringLiteral("--blank"), QStringLiteral("--name"),
                      name(QStringLiteral("总店")), QStringLiteral("--code"), QStringLiteral("751"),
                      QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司")});
    EXPECT_EQ(r.code, 9) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("没有权限"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("ds-install --server --prepare-as")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("正在使用"))) << r.err.toStdString();
    const db::PgServer server(PgTestServer::host(), PgTestServer::port(), PgTestServer::login());
    EXPECT_FALSE(server.exists(name(QStringLiteral("总店"))));

    // A sheet whose amcheck an administrator took away: verify says so, exit 9.
    prepare();
    const QString guid = createBlank(name(QStringLiteral("分店")), QStringLiteral("752"));
    ASSERT_FALSE(guid.isEmpty());
    db::Connection::openServer(PgTestServer::address(name(QStringLiteral("分店"))),
                               PgTestServer::adminLogin())
        ->execute(QStringLiteral("DROP EXTENSION amcheck"));
    r = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(r.code, 9) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE((r.out + r.err).contains(QStringLiteral("amcheck")))
        << r.out.toStdString() << r.err.toStdString();
}

TEST_F(AdminServerRolesTest, PreparingAgainRenewsItsTemplateAndNeverTakesAForeignDatabase) {
    DS_REQUIRE_PG_SERVER();
    prepare();
    const db::PgServer server(PgTestServer::host(), PgTestServer::port(), PgTestServer::login());
    ASSERT_TRUE(server.isTemplate(settingsOf.templateDb));
    EXPECT_FALSE(server.allowsConnections(settingsOf.templateDb));
    // Cut short after the template was made: taken up again, not refused.
    adminConnection()->execute(QStringLiteral("ALTER DATABASE \"") + settingsOf.templateDb +
                               QStringLiteral("\" WITH IS_TEMPLATE false ALLOW_CONNECTIONS true"));
    EXPECT_NO_THROW(PrepareServerInstallation(settingsOf, PgTestServer::adminLogin().user));
    EXPECT_TRUE(server.isTemplate(settingsOf.templateDb));
    EXPECT_NE(createBlank(name(QStringLiteral("总店")), QStringLiteral("771")), QString());

    // A database of that name that is not ours stays as it is.
    ServerSettings other = settingsOf;
    other.templateDb = name(QStringLiteral("appdb"));
    server.create(other.templateDb);
    try {
        PrepareServerInstallation(other, PgTestServer::adminLogin().user);
        ADD_FAILURE() << "a foreign database was made the template";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::DuplicateValue);
    }
    EXPECT_FALSE(server.isTemplate(other.templateDb));
    server.drop(other.templateDb);
}

TEST_F(AdminServerRolesTest, VerifyFullChecksTheServerAgainstTheCaFile) {
    DS_REQUIRE_PG_SERVER();
    const QString ca = qEnvironmentVariable("DS_PG_SSL_CA");
    if (ca.isEmpty()) GTEST_SKIP() << "the test cluster runs without TLS (no openssl)";
    const QByteArray oldRoot = qgetenv("PGSSLROOTCERT");
    qputenv("PGSSLROOTCERT", ca.toUtf8());
    settingsOf.sslMode = QStringLiteral("verify-full");
    prepare();
    const QString guid = createBlank(name(QStringLiteral("总店")), QStringLiteral("761"));
    ASSERT_FALSE(guid.isEmpty());
    AdminRun r = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    {
        auto c = db::Connection::openServer(PgTestServer::address(name(QStringLiteral("总店"))),
                                            {owner, QStringLiteral("verify-full")});
        EXPECT_TRUE(c->scalar(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = "
                                             "pg_backend_pid()"))
                        .toBool());
    }
    // A CA that did not sign the server's certificate: no connection, nothing said in the clear.
    const QString foreignCa = folder.file(QStringLiteral("other-ca.crt"));
    QFile::copy(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"), foreignCa);
    qputenv("PGSSLROOTCERT", foreignCa.toUtf8());
    r = run({QStringLiteral("verify"), guid});
    EXPECT_NE(r.code, 0) << r.out.toStdString();
    if (oldRoot.isEmpty())
        qunsetenv("PGSSLROOTCERT");
    else
        qputenv("PGSSLROOTCERT", oldRoot);
}

}  // namespace
}  // namespace ds::test
