// DBTool::AttachDSNLessTable against the test cluster: the connect string, the links to a data
// sheet on the server, the question about tables the server lacks, opening the link file as a
// connection to the server database, and the three ways the server can fail (unreachable, the
// database gone, a refused login), each leaving the link file as it was.
#include <QCryptographicHash>
#include <QTemporaryFile>

#include "ClientFixture.h"
#include "ServerSheetFixture.h"
#include "databook/links/LinkStatus.h"
#include "databook/links/LinkTables.h"
#include "dbtools/DBTool.h"
#include "platform/db/ServerLink.h"
#include "support/PgTestServer.h"

namespace ds::test {
namespace {

const QString kPassword = QStringLiteral("s3cr;et}");

QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// libpq's password file for the duration of a scope.
class PassFile {
  public:
    explicit PassFile(const QString& password) : m_old(qgetenv("PGPASSFILE")) {
        m_file.open();
        m_file.write(QStringLiteral("*:*:*:*:%1\n").arg(password).toUtf8());
        m_file.flush();
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("PGPASSFILE", m_file.fileName().toLocal8Bit());
    }
    ~PassFile() { qputenv("PGPASSFILE", m_old); }

  private:
    QByteArray m_old;
    QTemporaryFile m_file;
};

class AttachDSNLessTableTest : public ClientFixture {
  protected:
    void SetUp() override {
        ClientFixture::SetUp();
        linkPath = clientCopy(QStringLiteral("server.ztc"));
        // A link made earlier to a data-sheet file, which the server links replace.
        auto link = ctl.OpenLinkDataSheet(linkPath);
        ASSERT_TRUE(ctl.CreateLinkTable(*link, serverPath, QStringLiteral("customer")));
    }
    std::unique_ptr<db::Connection> raw() { return db::Connection::openUnchecked(linkPath, false); }
    QString server() const {
        return PgTestServer::host() + QLatin1Char(':') + QString::number(PgTestServer::port());
    }
    bool link(DBTool& tool, const QString& database, const QString& password = {}) {
        return tool.AttachDSNLessTable(linkPath, server(), database, PgTestServer::login().user,
                                       password, progress);
    }
    // The link file is as SetUp left it: the one file link, not marked complete.
    void expectUntouched(const QByteArray& before) {
        EXPECT_EQ(fileHash(linkPath), before);
        auto c = raw();
        EXPECT_EQ(c->scalar("SELECT remoteTable FROM usysLinkedTables").toString(), "customer");
    }

    QString linkPath;
    QStringList captions;
    std::function<void(const QString&)> progress = [this](const QString& c) { captions << c; };
};

TEST(DSNLessConnectString, NamesTheServerDatabaseAndAccountNeverStoredWithThePassword) {
    struct Case {
        QString server, database, user, password, expected;
    };
    const std::vector<Case> cases = {
        {"srv01", "ylqx", "ds", "pw",
         "ODBC;DRIVER=PostgreSQL;SERVER=srv01;PORT=5432;DATABASE=ylqx;UID=ds;PWD=pw"},
        {"10.0.0.5:6543", "总部", "", "",
         "ODBC;DRIVER=PostgreSQL;SERVER=10.0.0.5;PORT=6543;DATABASE=总部"},
        {"[fe80::1]:5433", "a", "", "",
         "ODBC;DRIVER=PostgreSQL;SERVER=fe80::1;PORT=5433;DATABASE=a"},
        // A value cannot smuggle in attributes of its own.
        {"srv01;DATABASE=postgres", "ylqx", "ds", "a;b}c",
         "ODBC;DRIVER=PostgreSQL;SERVER={srv01;DATABASE=postgres};PORT=5432;DATABASE=ylqx;UID=ds;"
         "PWD={a;b}}c}"},
    };
    for (const auto& c : cases) {
        const QString s = DBTool::DSNLessConnectString(c.server, c.database, c.user, c.password);
        EXPECT_EQ(s, c.expected);
        // Read back, the string names the same place; the password is never part of a link.
        const auto l = db::ServerLink::parse(s);
        ASSERT_TRUE(l) << s.toStdString();
        EXPECT_EQ(l->address.database, c.database);
        EXPECT_EQ(l->login.user, c.user);
        EXPECT_FALSE(l->connectString().contains(QStringLiteral("PWD")));
        EXPECT_EQ(db::ServerLink::parse(l->connectString())->connectString(), l->connectString());
    }
    EXPECT_EQ(db::ServerLink::parse(cases[3].expected)->address.host, "srv01;DATABASE=postgres");
    for (const char* other :
         {"ODBC;DRIVER=SQL Server;SERVER=SRV01;DATABASE=YLQX;UID=sa",
          "ODBC;DRIVER=PostgreSQL;SERVER={srv;DATABASE=x", "/srv/总部.zth",
          "ODBC;DRIVER=PostgreSQL;DATABASE=x", "ODBC;DRIVER=PostgreSQL;SERVER=s"})
        EXPECT_FALSE(db::ServerLink::parse(QString::fromUtf8(other))) << other;
}

TEST_F(AttachDSNLessTableTest, LinksAServerSheetAndTheLinkFileOpensAsThatDatabase) {
    DS_REQUIRE_PG_SERVER();
    PgTestDatabase sheet;
    {
        auto c = sheet.open();
        fillServerSheet(*c);
        c->execute(QStringLiteral("DROP TABLE borrow"));
        c->execute(QStringLiteral("DROP TABLE [order]"));
    }
    const QString question =
        QStringLiteral(
            "由于表“borrow, order”在当前服务器的目标账套“%1”中不存在，将无法创建这些表。\r\n"
            "忽略这些表吗？\r\n\r\n点击“是”将忽略创建这些表，点击“否”将不会创建链接账套。")
            .arg(sheet.name());
    DBTool tool;
    int before = -1, complete = 0;
    QList<int> positions;
    tool.BeforeCreateLinkTable = [&](int n) { before = n; };
    tool.CreatingLinkTable = [&](const QString&, int p) { positions << p; };
    tool.CompleteCreateLinkTable = [&] { ++complete; };

    const QByteArray untouched = fileHash(linkPath);
    host.boxAnswers = {MsgAnswer::No};
    EXPECT_FALSE(link(tool, sheet.name()));
    EXPECT_EQ(host.last().text, question);
    EXPECT_EQ(host.last().buttons, MsgButtons::YesNo);
    EXPECT_EQ(host.last().icon, MsgIcon::Exclamation);
    expectUntouched(untouched);
    EXPECT_EQ(complete, 0);
    const QStringList names = templateNames();
    EXPECT_EQ(before, names.size());
    EXPECT_EQ(positions.size(), names.size());
    EXPECT_EQ(captions.mid(0, 3), (QStringList{"初始化", "打开账套", "清理"}));

    host.boxAnswers = {MsgAnswer::Yes};
    captions.clear();
    ASSERT_TRUE(link(tool, sheet.name()));
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(captions.last(), QStringLiteral("即将完成"));
    {
        auto c = raw();
        EXPECT_TRUE(
            c->scalar("SELECT isCtreateOver FROM usysCreateLinkTableFlag WHERE ID=1").toBool());
        EXPECT_EQ(c->scalar("SELECT count(*) FROM usysLinkedTables").toInt(), names.size() - 2);
        db::ServerLink expected;
        expected.address = {PgTestServer::host(), PgTestServer::port(), sheet.name()};
        expected.login.user = PgTestServer::login().user;
        EXPECT_EQ(
            c->scalar("SELECT dataSource FROM usysLinkedTables WHERE name='customer'").toString(),
            expected.connectString());
    }

    // Opened as a link file, it is the server database: the linked names read and write the
    // server's tables, and the link file's own tables read as in the file.
    EXPECT_TRUE(ctl.IsEftClientDataSheetFile(linkPath));
    {
        auto c = ctl.OpenLinkDataSheet(linkPath);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->isServer());
        EXPECT_EQ(c->scalar("SELECT Name FROM System_DataSheet").toString(), "服务器总账");
        c->execute("INSERT INTO customer (customerCode, name) VALUES (?, ?)",
                   {QStringLiteral("C001"), QStringLiteral("青川人民医院")});
        EXPECT_EQ(c->scalar("SELECT count(*) FROM usysLinkTable").toInt(), names.size());
        EXPECT_EQ(c->scalar("SELECT [version] FROM DataSheetVersion").toString(), "3.2");
        EXPECT_TRUE(c->hasLinkCatalogue());
    }
    EXPECT_EQ(
        sheet.open()->scalar("SELECT name FROM customer WHERE customerCode='c001'").toString(),
        "青川人民医院");
    const LinkCheck check = LinkStatus::Check(linkPath);
    EXPECT_TRUE(check.linkOk());
    EXPECT_TRUE(check.serverOk()) << check.serverReason.toStdString();
    EXPECT_EQ(check.serverPath, sheet.address());
}

// Linking: each failure raises with the server's reason before the link file is touched.
TEST_F(AttachDSNLessTableTest, UnreachableGoneOrRefusedServerLeavesTheLinkFileAsItWas) {
    DS_REQUIRE_PG_SERVER();
    PgTestDatabase sheet;
    fillServerSheet(*sheet.open());
    const QByteArray untouched = fileHash(linkPath);
    struct Case {
        const char* label;
        QString server, database, password;
        int32_t number;
        QString text;
    };
    const std::vector<Case> cases = {
        {"unreachable", "127.0.0.1:1", sheet.name(), {}, ErrNo::PathNotValid, "不能连接到服务器。"},
        {"gone", server(), "ds_no_such_sheet", {}, ErrNo::FileMissingOrNotDb, "服务器上没有数据库"},
        {"wrong password", server(), sheet.name(), kPassword, ErrNo::AuthFailed, "没有权限"},
    };
    for (const auto& c : cases) {
        DBTool tool;
        try {
            tool.AttachDSNLessTable(linkPath, c.server, c.database, PgTestServer::login().user,
                                    c.password, progress);
            ADD_FAILURE() << c.label << ": linked";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), c.number) << c.label;
            EXPECT_TRUE(e.description().contains(c.text))
                << c.label << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(kPassword)) << c.label;
            EXPECT_TRUE(e.source().endsWith(".DBTool.AttachDSNLessTable")) << c.label;
        }
        expectUntouched(untouched);
    }
    EXPECT_EQ(host.busyDepth, 0);
}

// Opening a linked file: each failure gives the open's message, names the server sheet, and
// changes nothing in the link file.
TEST_F(AttachDSNLessTableTest, OpeningALinkWhoseServerFailsSaysWhichAndChangesNothing) {
    DS_REQUIRE_PG_SERVER();
    auto sheet = std::make_unique<PgTestDatabase>();
    fillServerSheet(*sheet->open());
    DBTool tool;
    ASSERT_TRUE(link(tool, sheet->name()));
    const QByteArray linked = fileHash(linkPath);
    const auto openError = [&]() -> AppError {
        try {
            ctl.OpenLinkDataSheet(linkPath);
        } catch (const AppError& e) {
            return e;
        }
        return AppError(0, {}, {});
    };

    {  // A login the server refuses: the password file holds a wrong password.
        PassFile wrong(QStringLiteral("not-the-password"));
        const AppError e = openError();
        EXPECT_EQ(e.number(), ErrNoBase + 4);
        EXPECT_EQ(e.description(), QStringLiteral("没有权限"));
        EXPECT_EQ(LinkStatus::Check(linkPath).server, FileState::Damaged);
    }
    EXPECT_EQ(fileHash(linkPath), linked);

    // The database is gone.
    sheet.reset();
    AppError e = openError();
    EXPECT_EQ(e.number(), ErrNoBase + 5);
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("数据环境连接失败！系统无法启动！")));
    EXPECT_TRUE(e.description().contains(QStringLiteral("不存在")))
        << e.description().toStdString();
    LinkCheck check = LinkStatus::Check(linkPath);
    EXPECT_TRUE(check.linkOk());
    EXPECT_EQ(check.server, FileState::Missing);
    EXPECT_EQ(fileHash(linkPath), linked);

    // The server cannot be reached: the link points at a port nobody listens on.
    {
        auto c = raw();
        c->execute("UPDATE usysLinkedTables SET dataSource=?",
                   {QStringLiteral("ODBC;DRIVER=PostgreSQL;SERVER=127.0.0.1;PORT=1;DATABASE=x")});
    }
    const QByteArray pointed = fileHash(linkPath);
    e = openError();
    EXPECT_EQ(e.number(), ErrNoBase + 5);
    EXPECT_TRUE(e.description().contains(QStringLiteral("不能连接到服务器。")));
    check = LinkStatus::Check(linkPath);
    EXPECT_EQ(check.server, FileState::Unreachable);  // not lost: nothing is known of it
    EXPECT_TRUE(check.serverReason.contains(QStringLiteral("不能连接到服务器。")));
    EXPECT_TRUE(LinkStatus::ServerUnavailableText(QStringLiteral("总部"), check)
                    .startsWith(QStringLiteral("账套链接“总部”所链接的服务器账套不可用：\r\n\r\n"
                                               "postgresql://127.0.0.1:1/x")));
    EXPECT_EQ(fileHash(linkPath), pointed);
}

}  // namespace
}  // namespace ds::test
