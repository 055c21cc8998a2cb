// Creating a client link data sheet end to end: the server's registration read, every listed
// table linked in name order, the file marked complete and registered for the client list.
#include <QThread>

#include "ClientFixture.h"
#include "databook/links/LinkTables.h"

namespace ds::test {
namespace {

using namespace CreateResult;

class LinkSheetCreationTest : public ClientFixture {};

TEST_F(LinkSheetCreationTest, LinksEveryListedTableInNameOrderAndRegistersTheLinkFile) {
    auto server = ctl.ReadServerDataSheet(serverPath);
    ASSERT_TRUE(server) << host.texts().join('\n').toStdString();
    EXPECT_EQ(server->Name(), QStringLiteral("总部账套"));
    EXPECT_EQ(server->OwnerBiz().BizName(), QStringLiteral("青川医疗器械有限公司"));

    auto cr = linkCreator();
    int16_t announced = -1;
    QStringList linked;
    QList<int> counts;
    cr->events.BeforeCreateLinkTable = [&](int16_t n) { announced = n; };
    cr->events.CreatingLinkTable = [&](const QString& name, int16_t n) {
        linked << name;
        counts << n;
    };
    QString guid;
    ASSERT_EQ(cr->SaveDataSheet(guid, serverPath), 0) << host.texts().join('\n').toStdString();
    EXPECT_TRUE(host.messages.empty()) << host.texts().join('\n').toStdString();

    const QStringList expected = templateNames();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(expected.first(), QStringLiteral("borrow"));  // name order, not the order of the rows
    EXPECT_EQ(linked, expected);
    EXPECT_EQ(announced, expected.size());
    EXPECT_EQ(counts.last(), expected.size());

    const QString linkPath = linkFolder + QStringLiteral("/总部账套.ztc");
    EXPECT_EQ(linkFolderEntries(), QStringList{QStringLiteral("总部账套.ztc")});
    auto link = ctl.OpenLinkDataSheet(linkPath);
    ASSERT_TRUE(link);
    EXPECT_TRUE(
        link->scalar("SELECT isCtreateOver FROM usysCreateLinkTableFlag WHERE ID=1").toBool());
    EXPECT_EQ(LinkCatalogue::Names(*link).size(), expected.size());
    // Reads through the link file reach the server's own registration row.
    EXPECT_EQ(link->scalar("SELECT Name FROM System_DataSheet").toString(),
              QStringLiteral("总部账套"));
    EXPECT_TRUE(ctl.IsEftClientDataSheetFile(linkPath));

    // Listed in a client installation (and only there).
    DataBook book;
    book.SearchDataSheets(false, false);
    ASSERT_EQ(book.Count(), 1);
    const auto sheet = book.item(cr->DataSheet()->DataSheetGUID());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->Path(), linkPath);
    EXPECT_FALSE(sheet->ClientSheetVersion().isEmpty());

    // Opening it starts the client's main program with the link file.
    host.clear();
    EXPECT_EQ(sheet->OpenDataSheet(), DataSheetStatus::Success)
        << host.texts().join('\n').toStdString();
    QFile log(folder.file("mainpro.log"));
    for (int i = 0; i < 600 && !(log.exists() && log.size() > 0); ++i) QThread::msleep(50);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).trimmed(), linkPath);

    gMainProKind = 0;
    book.SearchDataSheets(false, false);
    EXPECT_FALSE(book.item(cr->DataSheet()->DataSheetGUID()));
}

TEST_F(LinkSheetCreationTest, EmptyLinkListCreatesNoLinkFile) {
    {
        auto tmpl = db::Connection::openUnchecked(ctl.DBClientBlankTmplFilePath(), false);
        tmpl->execute("DELETE FROM usysLinkTable");
    }
    auto cr = linkCreator();
    QString guid;
    EXPECT_EQ(cr->SaveDataSheet(guid, serverPath), ErrCreateFailed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(
        host.last().text.startsWith(QStringLiteral("链接到服务器账套读取账套信息时出错。")));
    // The working copy is built beside its target under a hidden name: none is left there.
    EXPECT_TRUE(linkFolderEntries().isEmpty()) << linkFolderEntries().join(',').toStdString();
    EXPECT_EQ(host.busyDepth, 0);
    DataBook book;
    book.SearchDataSheets(true, true);
    EXPECT_EQ(book.Count(), 0);
}

TEST_F(LinkSheetCreationTest, ServerWithoutTheListedTableLeavesNothingBehind) {
    {
        auto s = db::Connection::openUnchecked(serverPath, false);
        s->executeScript("DROP TABLE IF EXISTS supplier");
    }
    auto cr = linkCreator();
    QString guid;
    EXPECT_EQ(cr->SaveDataSheet(guid, serverPath), ErrCreateFailed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.last().text,
              QStringLiteral(
                  "链接到服务器账套读取账套信息时出错。\r\n\r\n服务器账套中找不到表“supplier”。"));
    EXPECT_TRUE(linkFolderEntries().isEmpty());
}

TEST_F(LinkSheetCreationTest, ReadServerDataSheetRefusesWithItsThreeMessages) {
    const QString tmplShown = ctl.DBTemplateFilesFolder() + QStringLiteral("/client_blank.ztt");
    // Not initialised: a data sheet without its registration row.
    {
        auto s = db::Connection::openUnchecked(serverPath, false);
        s->execute("DELETE FROM System_DataSheet");
    }
    EXPECT_FALSE(ctl.ReadServerDataSheet(serverPath));
    EXPECT_EQ(host.last().text, QStringLiteral("指定的服务器账套未经初始化，链接操作将被终止。"));
    EXPECT_EQ(host.last().title, QStringLiteral("提示"));

    // An unusable client template.
    const QString tmpl = ctl.DBClientBlankTmplFilePath();
    {
        auto t = db::Connection::openUnchecked(tmpl, false);
        t->executeScript("DROP TABLE usysLinkTable");
    }
    host.clear();
    EXPECT_FALSE(ctl.ReadServerDataSheet(serverPath));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.last().text, QStringLiteral("无效客户端链接账套模板文件: ") + tmplShown +
                                    QStringLiteral(" 。操作将被终止"));

    // No client template at all.
    QFile::remove(tmpl);
    host.clear();
    EXPECT_FALSE(ctl.ReadServerDataSheet(serverPath));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.last().text, QStringLiteral("未在指定路径 “") + tmplShown +
                                    QStringLiteral("” 发现客户端链接账套模板文件。操作将被终止"));
}

}  // namespace
}  // namespace ds::test
