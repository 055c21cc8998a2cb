// A link and its server file checked apart, the search for a link to a server sheet, and
// re-linking: one transaction on the link file, the old links kept whenever the new server file
// is refused.
#include "ClientFixture.h"
#include "databook/links/LinkRelink.h"
#include "databook/links/LinkStatus.h"
#include "databook/links/LinkTables.h"
#include "platform/fs/InUseLock.h"

namespace ds::test {
namespace {

class LinkRelinkTest : public ClientFixture {
  protected:
    void SetUp() override {
        ClientFixture::SetUp();
        auto c = linkCreator();
        QString guid;
        ASSERT_EQ(c->SaveDataSheet(guid, serverPath), 0) << host.texts().join('\n').toStdString();
        link = c->DataSheet();
        linkPath = link->Path();
        host.clear();
    }
    QString catalogueText() {
        QStringList rows;
        for (const auto& l : LinkCatalogue::Read(linkPath))
            rows << l.name + '|' + l.dataSource + '|' + l.remoteTable + '|' + l.provider;
        return rows.join('\n');
    }

    std::shared_ptr<DataSheet> link;
    QString linkPath;
};

TEST_F(LinkRelinkTest, LinkFileAndServerFileAreCheckedApart) {
    EXPECT_TRUE(LinkStatus::Check(linkPath, true).linkOk());
    EXPECT_TRUE(LinkStatus::Check(linkPath, true).serverOk());
    EXPECT_EQ(LinkStatus::Check(linkPath).serverPath, serverPath);

    const QString moved = folder.file("elsewhere.zth");
    ASSERT_TRUE(QFile::rename(serverPath, moved));
    LinkCheck c = LinkStatus::Check(linkPath);
    EXPECT_TRUE(c.linkOk());
    EXPECT_EQ(c.server, FileState::Missing);
    EXPECT_EQ(c.serverPath, serverPath);

    // A server file without one of the linked tables is no server for this link.
    {
        auto s = db::Connection::openUnchecked(moved, false);
        s->execute("DROP TABLE customer");
    }
    ASSERT_TRUE(QFile::rename(moved, serverPath));
    c = LinkStatus::Check(linkPath);
    EXPECT_EQ(c.server, FileState::Damaged);
    EXPECT_TRUE(c.serverReason.contains(QStringLiteral("customer")))
        << c.serverReason.toStdString();

    const QString junk = writeFile("junk.ztc", "junk");
    EXPECT_EQ(LinkStatus::Check(junk).link, FileState::Damaged);
    EXPECT_EQ(LinkStatus::Check(folder.file("none.ztc")).link, FileState::Missing);
}

TEST_F(LinkRelinkTest, ALinkToTheSameServerSheetIsFoundUnderAnyPath) {
    EXPECT_EQ(LinkStatus::FindLinkToServer(serverPath)->DataSheetGUID(), link->DataSheetGUID());
    // The same file through another path (a second mount point of the share).
    const QString mount = folder.file("mnt");
    ASSERT_TRUE(QFile::link(serverFolder, mount));
    EXPECT_TRUE(LinkStatus::FindLinkToServer(mount + QStringLiteral("/总部账套.zth")));
    // Another data sheet is not linked; the link itself can be left out of the search.
    const QString other = makeServerSheet(QStringLiteral("分店账套"), QStringLiteral("002"));
    EXPECT_FALSE(LinkStatus::FindLinkToServer(other));
    EXPECT_FALSE(LinkStatus::FindLinkToServer(serverPath, link->DataSheetGUID()));
}

TEST_F(LinkRelinkTest, RefusedServerFilesLeaveTheLinkAsItWas) {
    auto missingTable = [&] {
        const QString p = folder.file("partial.zth");
        QFile::copy(serverPath, p);
        auto s = db::Connection::openUnchecked(p, false);
        s->execute("DROP TABLE stockProduct");
        return p;
    };
    struct Case {
        const char* label;
        QString path;
        RelinkResult result;
    } cases[] = {
        {"missing", folder.file("nowhere/总部账套.zth"), RelinkResult::ServerMissing},
        {"not a database", writeFile("garbage.zth", "garbage"), RelinkResult::ServerRefused},
        {"a link file", linkPath, RelinkResult::ServerRefused},
        {"a table missing", missingTable(), RelinkResult::ServerRefused},
    };
    const QString before = catalogueText();
    const QByteArray bytes = [&] {
        QFile f(linkPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        host.clear();
        EXPECT_EQ(RelinkDataSheet(*link, c.path), c.result);
        ASSERT_EQ(host.messages.size(), 1u) << host.texts().join('\n').toStdString();
        EXPECT_TRUE(host.last().text.contains(c.path)) << host.last().text.toStdString();
        EXPECT_EQ(catalogueText(), before);
        QFile f(linkPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
    }
}

TEST_F(LinkRelinkTest, AnotherDataSheetIsLinkedOnlyWhenConfirmedAndGivesItsType) {
    const QString other = makeServerSheet(QStringLiteral("分店账套"), QStringLiteral("002"));
    {
        auto s = db::Connection::openUnchecked(other, false);
        s->execute("UPDATE System_DataSheet SET SheetType=?", {DataSheet::GetCreateSheetType(2)});
    }
    const QString before = catalogueText();
    host.boxAnswers = {MsgAnswer::No};
    EXPECT_EQ(RelinkDataSheet(*link, other), RelinkResult::Declined);
    EXPECT_EQ(host.last().title, QStringLiteral("确认重新链接"));
    EXPECT_EQ(catalogueText(), before);

    host.boxAnswers = {MsgAnswer::Yes};
    EXPECT_EQ(RelinkDataSheet(*link, other), RelinkResult::Done);
    EXPECT_EQ(LinkStatus::Check(linkPath).serverPath, other);
    DataBook book;
    book.SearchDataSheets(true, true);
    const auto reg = book.item(link->DataSheetGUID());
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->Name(), QStringLiteral("总部账套"));  // the link keeps its name and GUID
    EXPECT_EQ(reg->Path(), linkPath);
    EXPECT_EQ(reg->SheetType(), QStringLiteral("示例账套"));
    auto conn = ctl.OpenLinkDataSheet(linkPath);
    ASSERT_TRUE(conn);
    EXPECT_EQ(conn->scalar("SELECT Name FROM System_DataSheet").toString(),
              QStringLiteral("分店账套"));
}

TEST_F(LinkRelinkTest, ALinkInUseIsNotRelinked) {
    const QString before = catalogueText();
    InUseLock held;
    ASSERT_TRUE(held.acquire(linkPath, false));
    EXPECT_EQ(RelinkDataSheet(*link, serverPath), RelinkResult::InUse);
    EXPECT_EQ(host.last().title, QStringLiteral("无法重新链接"));
    EXPECT_EQ(catalogueText(), before);
}

}  // namespace
}  // namespace ds::test
