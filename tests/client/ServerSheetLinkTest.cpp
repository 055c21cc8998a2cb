// A client installation configured for a database server: the server's data sheets offered for
// linking, the choice, and a link created by the creator to a data sheet on the server.
#include "ClientFixture.h"
#include "ServerSheetFixture.h"
#include "app/ServerInstallation.h"
#include "databook/links/LinkStatus.h"
#include "databook/links/LinkTables.h"
#include "databook/store/ServerSheets.h"
#include "support/PgTestServer.h"
#include "ui/dialogs/ServerSheetChoice.h"

namespace ds::test {
namespace {

using namespace CreateResult;

class ServerSheetLinkTest : public ClientFixture {
  protected:
    void configure(int port = PgTestServer::port()) {
        ServerSettings cfg = PgTestServer::installation();
        cfg.port = port;
        WriteInstallationServer(folder.path(), cfg);
    }
};

TEST_F(ServerSheetLinkTest, TheConfiguredServersSheetsAreOfferedAndOneIsLinked) {
    DS_REQUIRE_PG_SERVER();
    EXPECT_EQ(ui::ChooseServerDataSheet(), QString());  // no server configured: look for a file
    PgTestDatabase sheet, other, empty;
    fillServerSheet(*sheet.open(), QStringLiteral("华东总店"), QStringLiteral("007"));
    other.open()->execute(QStringLiteral("CREATE TABLE t (x integer)"));  // no data sheet
    configure();
    ASSERT_TRUE(InstallationServer(folder.path()).isSet());
    EXPECT_EQ(InstallationServer(folder.path()).port, PgTestServer::port());
    EXPECT_FALSE(IsServerInstallation(folder.path()));  // still a client

    const auto listed = ListServerDataSheets();
    const auto mine = std::find_if(listed.begin(), listed.end(), [&](const ServerSheetEntry& e) {
        return e.database == sheet.name();
    });
    ASSERT_NE(mine, listed.end());
    EXPECT_EQ(mine->name, QStringLiteral("华东总店"));
    EXPECT_EQ(mine->code, QStringLiteral("007"));
    EXPECT_EQ(mine->address, sheet.address());
    for (const auto& e : listed) {
        EXPECT_NE(e.database, other.name());
        EXPECT_NE(e.database, empty.name());
    }

    // The choice: a server sheet by its radio button, the last one for a file, or cancel. The
    // radio is found by its caption when the dialog asks: tests running beside this one make
    // and drop data sheets on the same server.
    int asked = 0;
    host.taskAnswerer = [&](const TaskDialogRequest& r) -> std::optional<MsgBoxResult> {
        const int n = static_cast<int>(r.radioCaptions.size());
        int radio = n - 1;
        for (int i = 0; i < n && asked == 0; ++i)
            if (r.radioCaptions[i].endsWith(QStringLiteral(" — ") + sheet.name())) radio = i;
        return MsgBoxResult{RadioIdBase + radio, false,
                            asked++ < 2 ? TaskButton::Ok : TaskButton::Cancel, 0};
    };
    EXPECT_EQ(ui::ChooseServerDataSheet(), sheet.address());
    EXPECT_TRUE(host.last().text.contains(PgTestServer::host()));
    EXPECT_EQ(ui::ChooseServerDataSheet(), QString());
    EXPECT_EQ(ui::ChooseServerDataSheet(), std::nullopt);
    host.taskAnswerer = nullptr;

    // The wizard reads the server's registration and the creator links the new file to it.
    auto server = ctl.ReadServerDataSheet(sheet.address());
    ASSERT_TRUE(server) << host.texts().join('\n').toStdString();
    EXPECT_EQ(server->Name(), QStringLiteral("华东总店"));
    auto cr = linkCreator(QStringLiteral("华东总店"));
    QString guid;
    ASSERT_EQ(cr->SaveDataSheet(guid, sheet.address()), 0) << host.texts().join('\n').toStdString();
    const QString linkPath = linkFolder + QStringLiteral("/华东总店.ztc");
    const auto links = LinkCatalogue::Read(linkPath);
    ASSERT_EQ(static_cast<int>(links.size()), templateNames().size());
    EXPECT_TRUE(links.front().dataSource.startsWith(QStringLiteral("ODBC;DRIVER=PostgreSQL;")));
    EXPECT_FALSE(links.front().dataSource.contains(QStringLiteral("PWD")));
    auto link = ctl.OpenLinkDataSheet(linkPath);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isServer());
    EXPECT_EQ(link->scalar("SELECT Name FROM System_DataSheet").toString(), "华东总店");
    link.reset();
    EXPECT_TRUE(LinkStatus::Check(linkPath).serverOk());
    // Linking the same server sheet again offers the link there is.
    EXPECT_EQ(LinkStatus::ServerPathOf(linkPath), sheet.address());
    const auto existing = LinkStatus::FindLinkToServer(sheet.address());
    ASSERT_TRUE(existing);
    EXPECT_EQ(existing->Path(), linkPath);
    EXPECT_TRUE(ctl.IsEftClientDataSheetFile(linkPath));
}

TEST_F(ServerSheetLinkTest, AnUnreachableConfiguredServerIsSaidAndTheFileDialogStillOffered) {
    DS_REQUIRE_PG_SERVER();
    configure(1);  // nobody listens there
    EXPECT_EQ(ui::ChooseServerDataSheet(), QString());
    ASSERT_FALSE(host.messages.empty());
    EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("不能连接到服务器。\r\n\r\n")))
        << host.last().text.toStdString();
    EXPECT_EQ(host.last().icon, MsgIcon::Critical);
}

}  // namespace
}  // namespace ds::test
