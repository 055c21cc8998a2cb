// DBTool::AttachDSNLessTable: the connect string, the steps over the link catalogue, the question
// about tables the server lacks, and the failure when the server cannot be reached.
#include "ClientFixture.h"
#include "databook/LinkTables.h"
#include "dbtools/DBTool.h"

namespace ds::test {
namespace {

const QString kPassword = QStringLiteral("s3cr;et}");

class AttachDSNLessTableTest : public ClientFixture {
  protected:
    void SetUp() override {
        ClientFixture::SetUp();
        linkPath = clientCopy(QStringLiteral("odbc.ztc"));
        // A link made earlier to a data-sheet file, which the ODBC links replace.
        auto link = ctl.OpenLinkDataSheet(linkPath);
        ASSERT_TRUE(ctl.CreateLinkTable(*link, serverPath, QStringLiteral("customer")));
    }
    void TearDown() override {
        DBTool::setOdbcTableProbe({});
        ClientFixture::TearDown();
    }
    std::unique_ptr<db::Connection> raw() { return db::Connection::openUnchecked(linkPath, false); }

    QString linkPath;
    QStringList captions;
    std::function<void(const QString&)> progress = [this](const QString& c) { captions << c; };
};

TEST(DSNLessConnectString, NamesTheServerDatabaseAndAccount) {
    struct Case {
        QString server, database, user, password, expected;
    };
    const std::vector<Case> cases = {
        {"SRV01", "YLQX", "sa", "pw",
         "ODBC;DRIVER=SQL Server;SERVER=SRV01;DATABASE=YLQX;UID=sa;PWD=pw"},
        {"SRV01", "YLQX", "", "ignored",
         "ODBC;DRIVER=SQL Server;SERVER=SRV01;DATABASE=YLQX;Trusted_Connection=Yes"},
        // A value cannot smuggle in attributes of its own.
        {"SRV01;DATABASE=master", "YLQX", "sa", "a;b}c",
         "ODBC;DRIVER=SQL Server;SERVER={SRV01;DATABASE=master};DATABASE=YLQX;UID=sa;PWD={a;b}}c}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DBTool::DSNLessConnectString(c.server, c.database, c.user, c.password),
                  c.expected);
}

TEST_F(AttachDSNLessTableTest, WithoutAnOdbcDriverTheServerIsNotReachedAndNothingChanges) {
    DBTool tool;
    try {
        tool.AttachDSNLessTable(linkPath, "SRV01", "YLQX", "sa", kPassword, progress);
        FAIL() << "reached a server without a driver";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), 3151);
        EXPECT_EQ(
            e.description(),
            QStringLiteral("无法连接到服务器“SRV01”上的数据库“YLQX”：本计算机没有安装 ODBC 驱动程序"
                           "“SQL Server”，无法链接服务器数据库中的表。"));
        EXPECT_TRUE(e.source().endsWith(".DBTool.AttachDSNLessTable")) << e.source().toStdString();
        EXPECT_FALSE(e.description().contains(kPassword));
    }
    EXPECT_EQ(captions.mid(0, 3), (QStringList{"初始化", "打开账套", "清理"}));
    EXPECT_EQ(captions.value(3), QStringLiteral("加载表“borrow”"));
    // Rolled back: the earlier link is still there and the file is not marked complete.
    auto c = raw();
    EXPECT_EQ(c->scalar("SELECT remoteTable FROM usysLinkedTables").toString(), "customer");
    EXPECT_FALSE(
        c->scalar("SELECT isCtreateOver FROM usysCreateLinkTableFlag WHERE ID=1").toBool());
    EXPECT_EQ(host.busyDepth, 0);
}

TEST_F(AttachDSNLessTableTest, MissingTablesAreSkippedOnlyWhenTheUserAgrees) {
    QStringList asked;
    DBTool::setOdbcTableProbe(
        [&](const QString& connect, const QString&, const QString&, const QString& table) {
            EXPECT_TRUE(connect.endsWith(";PWD={s3cr;et}}}"));
            asked << table;
            return table != QLatin1String("borrow") && table != QLatin1String("order");
        });
    const QString question = QStringLiteral(
        "由于表“borrow, "
        "order”在当前服务器的目标账套“YLQX”中不存在，将无法创建这些表。\r\n忽略这些表吗？\r\n\r\n"
        "点击“是”将忽略创建这些表，点击“否”将不会创建链接账套。");

    DBTool tool;
    int before = -1, complete = 0;
    QList<int> positions;
    tool.BeforeCreateLinkTable = [&](int n) { before = n; };
    tool.CreatingLinkTable = [&](const QString&, int p) { positions << p; };
    tool.CompleteCreateLinkTable = [&] { ++complete; };

    host.boxAnswers = {MsgAnswer::No};
    EXPECT_FALSE(tool.AttachDSNLessTable(linkPath, "SRV01", "YLQX", "sa", kPassword, progress));
    EXPECT_EQ(host.last().text, question);
    EXPECT_EQ(host.last().buttons, MsgButtons::YesNo);
    EXPECT_EQ(host.last().icon, MsgIcon::Exclamation);
    EXPECT_EQ(raw()->scalar("SELECT count(*) FROM usysLinkedTables").toInt(), 1);  // unchanged
    EXPECT_EQ(complete, 0);

    const QStringList names = templateNames();
    EXPECT_EQ(asked, names);
    EXPECT_EQ(before, names.size());
    EXPECT_EQ(positions.size(), names.size());
    EXPECT_EQ(positions.last(), names.size());

    host.boxAnswers = {MsgAnswer::Yes};
    captions.clear();
    ASSERT_TRUE(tool.AttachDSNLessTable(linkPath, "SRV01", "YLQX", "sa", kPassword, progress));
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(captions.last(), QStringLiteral("即将完成"));
    auto c = raw();
    EXPECT_TRUE(c->scalar("SELECT isCtreateOver FROM usysCreateLinkTableFlag WHERE ID=1").toBool());
    EXPECT_EQ(c->scalar("SELECT count(*) FROM usysLinkedTables").toInt(), names.size() - 2);
    EXPECT_FALSE(c->queryOne("SELECT name FROM usysLinkedTables WHERE name='borrow'"));
    // The earlier file link was replaced; no password is kept with the links.
    EXPECT_EQ(c->scalar("SELECT dataSource FROM usysLinkedTables WHERE name='customer'").toString(),
              "ODBC;DRIVER=SQL Server;SERVER=SRV01;DATABASE=YLQX;UID=sa");
    EXPECT_EQ(
        c->scalar("SELECT count(*) FROM usysLinkedTables WHERE dataSource LIKE '%PWD%'").toInt(),
        0);
    // The file still opens: server links are not attached as files.
    EXPECT_TRUE(ctl.OpenLinkDataSheet(linkPath));
}

}  // namespace
}  // namespace ds::test
