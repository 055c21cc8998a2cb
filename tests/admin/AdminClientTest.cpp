// The command line on a client installation: links listed and verified with their server files,
// link and relink from a script, and the commands that belong to the other mode refused.
#include <QFile>

#include "AdminFixture.h"
#include "app/InstallationMode.h"

namespace ds::test {
namespace {

class AdminClientTest : public AdminCliTest {
  protected:
    void SetUp() override {
        AdminCliTest::SetUp();
        serverFolder = folder.file(QStringLiteral("share"));
        linkFolder = folder.file(QStringLiteral("links"));
        QDir().mkpath(serverFolder);
        QDir().mkpath(linkFolder);
        // The server's sheet, made where a server would make it; then the folder turns client.
        createBlank(QStringLiteral("总部账套"), QStringLiteral("001"),
                    {QStringLiteral("--folder"), serverFolder});
        server = serverFolder + QStringLiteral("/总部账套.zth");
        ASSERT_TRUE(QFileInfo::exists(server));
        WriteInstallationMode(folder.path(), true);
    }
    QString link(const QString& serverFile) {
        const AdminRun r =
            run({QStringLiteral("link"), serverFile, QStringLiteral("--folder"), linkFolder});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.trimmed();
    }
    QStringList lines(const QString& out) { return out.trimmed().split('\n', Qt::SkipEmptyParts); }

    QString serverFolder, linkFolder, server;
};

TEST_F(AdminClientTest, ListAndVerifyShowLinksWithTheirServerFiles) {
    EXPECT_TRUE(listJson().isEmpty());  // the server's own sheet is no link of this client
    const QString guid = link(server);
    ASSERT_FALSE(guid.isEmpty());
    const QString linkFile = linkFolder + QStringLiteral("/总部账套.ztc");

    QJsonArray rows = listJson();
    ASSERT_EQ(rows.size(), 1);
    QJsonObject o = rows.first().toObject();
    EXPECT_EQ(o.value("guid").toString(), guid);
    EXPECT_EQ(o.value("path").toString(), linkFile);
    EXPECT_TRUE(o.value("link").toBool());
    EXPECT_EQ(o.value("serverPath").toString(), server);
    EXPECT_EQ(o.value("serverState").toString(), QStringLiteral("ok"));
    AdminRun r = run({QStringLiteral("list")});
    EXPECT_TRUE(lines(r.out).first().endsWith(QStringLiteral("\t服务器账套\t服务器账套状态")));
    EXPECT_TRUE(lines(r.out).last().endsWith(server + QStringLiteral("\t正常")));

    r = run({QStringLiteral("verify"), QStringLiteral("--all")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(lines(r.out).size(), 2) << r.out.toStdString();
    EXPECT_TRUE(lines(r.out).at(0).startsWith(QStringLiteral("正常\t") + linkFile));
    EXPECT_TRUE(lines(r.out).at(1).startsWith(QStringLiteral("正常\t") + server));

    // The share is gone: the link file is still sound, and the exit status says the server.
    ASSERT_TRUE(QFile::rename(server, server + QStringLiteral(".away")));
    for (const QString& target : {guid, linkFile}) {
        r = run({QStringLiteral("verify"), target});
        EXPECT_EQ(r.code, 11) << r.err.toStdString();
        ASSERT_EQ(lines(r.out).size(), 2) << r.out.toStdString();
        EXPECT_TRUE(lines(r.out).at(0).startsWith(QStringLiteral("正常\t") + linkFile));
        EXPECT_TRUE(lines(r.out).at(1).startsWith(QStringLiteral("丢失\t") + server));
    }
    EXPECT_EQ(listJson().first().toObject().value("serverState").toString(),
              QStringLiteral("missing"));

    // A link file that really is damaged is said to be.
    QFile::remove(linkFile);
    QFile junk(linkFile);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    r = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(r.code, 6);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("损坏\t") + linkFile)) << r.out.toStdString();
}

TEST_F(AdminClientTest, LinkAndRelinkMakeAndRepairLinksFromAScript) {
    EXPECT_EQ(run({QStringLiteral("link"), folder.file("nowhere.zth")}).code, 3);
    QFile junk(folder.file("junk.zth"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    AdminRun r = run({QStringLiteral("link"), folder.file("junk.zth")});
    EXPECT_EQ(r.code, 6);
    EXPECT_TRUE(r.err.contains(QStringLiteral("服务器账套文件“") + folder.file("junk.zth")))
        << r.err.toStdString();

    const QString guid = link(server);
    r = run({QStringLiteral("link"), server, QStringLiteral("--folder"), folder.path()});
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(r.err.contains(guid)) << r.err.toStdString();
    EXPECT_EQ(listJson().size(), 1);

    // The share moved: relink keeps the link's GUID and name.
    const QString moved = folder.file("newshare/总部账套.zth");
    QDir().mkpath(folder.file("newshare"));
    ASSERT_TRUE(QFile::rename(server, moved));
    r = run({QStringLiteral("relink"), guid, moved});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(run({QStringLiteral("verify"), guid}).code, 0);
    QJsonObject o = listJson().first().toObject();
    EXPECT_EQ(o.value("guid").toString(), guid);
    EXPECT_EQ(o.value("name").toString(), QStringLiteral("总部账套"));
    EXPECT_EQ(o.value("serverPath").toString(), moved);

    // A refused file leaves the link pointing where it did.
    EXPECT_EQ(run({QStringLiteral("relink"), guid, folder.file("junk.zth")}).code, 6);
    EXPECT_EQ(listJson().first().toObject().value("serverPath").toString(), moved);
    EXPECT_EQ(run({QStringLiteral("relink"), guid, folder.file("nowhere.zth")}).code, 3);
    EXPECT_EQ(run({QStringLiteral("relink"), QStringLiteral("NOSUCHGUID"), moved}).code, 3);
    EXPECT_EQ(run({QStringLiteral("relink"), guid}).code, 2);
}

TEST_F(AdminClientTest, DeletingALinkLeavesTheServerSheetAndCommandsFollowTheMode) {
    const QString guid = link(server);
    QFile f(server);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    EXPECT_EQ(run({QStringLiteral("delete"), guid, QStringLiteral("--recycle")}).code, 2);
    EXPECT_EQ(run({QStringLiteral("delete"), guid}).code, 7);  // not confirmed
    const AdminRun r = run({QStringLiteral("--yes"), QStringLiteral("delete"), guid});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("服务器账套未受影响")));
    EXPECT_FALSE(QFileInfo::exists(linkFolder + QStringLiteral("/总部账套.ztc")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_TRUE(QDir(folder.file("DataBook/Recycler")).isEmpty());
    EXPECT_TRUE(listJson({QStringLiteral("--recycler"), QStringLiteral("--hidden")}).isEmpty());

    // A client makes no data sheets of its own; an ordinary installation makes no links.
    EXPECT_EQ(run({QStringLiteral("create"), QStringLiteral("--blank"), QStringLiteral("--name"),
                   QStringLiteral("本地"), QStringLiteral("--company"),
                   QStringLiteral("华东医疗器械有限公司")})
                  .code,
              4);
    EXPECT_EQ(run({QStringLiteral("backup"), QStringLiteral("--all"), QStringLiteral("--to"),
                   backupFolder()})
                  .code,
              4);
    WriteInstallationMode(folder.path(), false);
    EXPECT_EQ(run({QStringLiteral("link"), server}).code, 4);
    EXPECT_EQ(run({QStringLiteral("relink"), guid, server}).code, 4);
}

}  // namespace
}  // namespace ds::test
