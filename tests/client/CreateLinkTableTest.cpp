// dataBookCtler::CreateLinkTable on the link catalogue, and what opening a link file does with
// the server file it names.
#include "ClientFixture.h"
#include "databook/links/LinkTables.h"

namespace ds::test {
namespace {

const QString kLinkError = QStringLiteral("链接到服务器账套读取账套信息时出错。\r\n\r\n");

struct Event {
    QString name;
    int count;
    bool operator==(const Event&) const = default;
};

class CreateLinkTableTest : public ClientFixture {
  protected:
    std::vector<Event> events;
    void listen() {
        ctl.CreatingLinkTable = [this](const QString& n, int16_t c) { events.push_back({n, c}); };
    }
};

TEST_F(CreateLinkTableTest, EmptyListLinksNothingAndSaysWhy) {
    auto link = ctl.OpenLinkDataSheet(clientCopy(QStringLiteral("a.ztc")));
    listen();
    for (const QString& list : {QString(), QStringLiteral("  ")}) {
        host.clear();
        EXPECT_FALSE(ctl.CreateLinkTable(*link, serverPath, list));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_TRUE(host.last().text.startsWith(kLinkError));
        EXPECT_EQ(host.last().icon, MsgIcon::Critical);
    }
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(LinkCatalogue::Names(*link).isEmpty());
}

TEST_F(CreateLinkTableTest, ExistingNamesAreNotLinkedAgainButStillReported) {
    const QString path = clientCopy(QStringLiteral("a.ztc"));
    {
        auto link = ctl.OpenLinkDataSheet(path);
        listen();
        // DataSheetVersion is a table of the link file itself; customer is linked twice.
        ASSERT_TRUE(ctl.CreateLinkTable(
            *link, serverPath, QStringLiteral("customer,DataSheetVersion,customer,supplier")));
        EXPECT_EQ(events,
                  (std::vector<Event>{
                      {"customer", 1}, {"DataSheetVersion", 1}, {"customer", 1}, {"supplier", 2}}));
        EXPECT_EQ(LinkCatalogue::Names(*link), (QStringList{"customer", "supplier"}));
        EXPECT_TRUE(host.messages.empty()) << host.texts().join('\n').toStdString();

        // A second run finds both in the catalogue.
        events.clear();
        ASSERT_TRUE(ctl.CreateLinkTable(*link, serverPath, QStringLiteral("supplier,customer")));
        EXPECT_EQ(events, (std::vector<Event>{{"supplier", 0}, {"customer", 0}}));
    }
    auto raw = db::Connection::openUnchecked(path, false);
    const auto row =
        raw->queryOne(QStringLiteral("SELECT * FROM usysLinkedTables WHERE name='customer'"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("dataSource"), QFileInfo(serverPath).absoluteFilePath());
    EXPECT_EQ(row->text("remoteTable"), "customer");
    EXPECT_EQ(row->text("provider"), "MS Access");
    // The link file keeps its own version table; no copy of a server table was made in it.
    EXPECT_FALSE(raw->tableExists("customer"));
}

TEST_F(CreateLinkTableTest, FailuresShowTheLinkErrorAndReturnFalse) {
    struct Case {
        const char* label;
        QString server;
        QString list;
        QString detail;
    };
    const QString gone = serverFolder + QStringLiteral("/gone.zth");
    const std::vector<Case> cases = {
        {"table the server lacks", serverPath, "customer,noSuchTable",
         "服务器账套中找不到表“noSuchTable”。"},
        {"server file missing", gone, "customer", "找不到服务器账套文件“" + gone + "”。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto link = ctl.OpenLinkDataSheet(clientCopy(QString::fromLatin1(c.label) + ".ztc"));
        host.clear();
        EXPECT_FALSE(ctl.CreateLinkTable(*link, c.server, c.list));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.last().text, kLinkError + c.detail);
        EXPECT_EQ(host.last().title, QStringLiteral("错误"));
        EXPECT_EQ(host.last().icon, MsgIcon::Critical);
    }
}

TEST_F(CreateLinkTableTest, RowsWrittenOnEitherSideAreSeenOnTheOther) {
    const QString path = clientCopy(QStringLiteral("a.ztc"));
    {
        auto link = ctl.OpenLinkDataSheet(path);
        ASSERT_TRUE(ctl.CreateLinkTable(*link, serverPath, QStringLiteral("customer,MAX_ID")));
        // Outside a transaction the link resolves at once on the same connection.
        EXPECT_EQ(link->scalar("SELECT count(*) FROM customer").toInt(), 0);
    }
    {
        auto link = ctl.OpenLinkDataSheet(path);
        link->execute("INSERT INTO customer (customerID, customerCode, name) VALUES (?,?,?)",
                      {7, "C007", QStringLiteral("云岭医院")});
    }
    {
        auto server = ctl.OpenDataSheet(serverPath);
        EXPECT_EQ(server->scalar("SELECT name FROM customer WHERE customerID=7").toString(),
                  QStringLiteral("云岭医院"));
        server->execute("INSERT INTO customer (customerID, customerCode, name) VALUES (?,?,?)",
                        {8, "C008", QStringLiteral("滇西诊所")});
    }
    auto link = ctl.OpenLinkDataSheet(path);
    EXPECT_EQ(link->scalar("SELECT name FROM customer WHERE customerID=8").toString(),
              QStringLiteral("滇西诊所"));
    EXPECT_EQ(link->scalar("SELECT count(*) FROM customer").toInt(), 2);
}

TEST_F(CreateLinkTableTest, ServerFileMovedOrForeignGivesAPlainErrorOnOpening) {
    const QString path = clientCopy(QStringLiteral("a.ztc"));
    {
        auto link = ctl.OpenLinkDataSheet(path);
        ASSERT_TRUE(ctl.CreateLinkTable(*link, serverPath, QStringLiteral("customer")));
    }
    const QString moved = serverFolder + QStringLiteral("/moved.zth");
    ASSERT_TRUE(QFile::rename(serverPath, moved));
    try {
        ctl.OpenLinkDataSheet(path);
        FAIL() << "opened with its server file gone";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNoBase + 5);
        EXPECT_TRUE(e.description().contains(QStringLiteral("链接的服务器账套文件“") +
                                             QFileInfo(serverPath).absoluteFilePath() +
                                             QStringLiteral("”不存在或已被移动。")))
            << e.description().toStdString();
    }
    EXPECT_FALSE(ctl.IsEftClientDataSheetFile(path));

    // A file in its place that is not a data sheet of this workgroup.
    {
        auto foreign = db::Connection::openUnchecked(serverPath, true);
        foreign->executeScript("CREATE TABLE customer (x); PRAGMA application_id = 7;");
    }
    try {
        ctl.OpenLinkDataSheet(path);
        FAIL() << "opened with a foreign server file";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("不是有效的账套文件")))
            << e.description().toStdString();
    }
    // Put back, the link works again.
    QFile::remove(serverPath);
    ASSERT_TRUE(QFile::rename(moved, serverPath));
    EXPECT_EQ(ctl.OpenLinkDataSheet(path)->scalar("SELECT count(*) FROM customer").toInt(), 0);
}

}  // namespace
}  // namespace ds::test
