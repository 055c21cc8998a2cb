// A data sheet whose database server does not answer, as the command line sees it: listed as
// unreachable (never as lost), and every command on it ends with status 11 and says the server
// cannot be reached, in bounded time, leaving the registration as it was.
#include <QElapsedTimer>

#include "AdminFixture.h"
#include "app/ServerInstallation.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"
#include "support/SilentListener.h"

namespace ds::test {
namespace {

class AdminUnreachableTest : public AdminCliTest {
  protected:
    void SetUp() override {
        AdminCliTest::SetUp();
        guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
        // Nothing listens on port 1: the connection is refused at once.
        address =
            db::ServerAddress{QStringLiteral("127.0.0.1"), 1, QStringLiteral("总店")}.toString();
        book()->execute("UPDATE System_DataSheet SET Path=? WHERE GUID=?", {address, guid});
    }
    std::unique_ptr<db::Connection> book() {
        return db::Connection::openUnchecked(folder.file("DataBook/DataBook.ztb"), false, false);
    }
    QString registered(const char* column) {
        return book()
            ->scalar(QStringLiteral("SELECT %1 FROM System_DataSheet WHERE GUID=?")
                         .arg(QLatin1String(column)),
                     {guid})
            .toString();
    }

    QString guid, address;
    const QString readable = QStringLiteral("postgresql://127.0.0.1:1/总店");
};

TEST_F(AdminUnreachableTest, ListSaysUnreachableNotLost) {
    const QJsonObject o = entry(guid);
    EXPECT_EQ(o.value("sheetState").toString(), QStringLiteral("unreachable"));
    EXPECT_EQ(o.value("server").toBool(), true);
    EXPECT_EQ(o.value("fileExists").toBool(), false);
    EXPECT_EQ(o.value("state").toString(), QStringLiteral("listed"));

    const AdminRun plain = run({"list"});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    const QString line = plain.out.split('\n').filter(guid).value(0);
    EXPECT_TRUE(line.endsWith(QStringLiteral("正常,服务器不可用"))) << line.toStdString();
    EXPECT_TRUE(line.contains(readable)) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("丢失"))) << line.toStdString();
}

// The list writes file sheets as it reads them and looks at server sheets together at the end:
// a server sheet between file sheets keeps its place and its state, in both forms.
TEST_F(AdminUnreachableTest, ListKeepsTheRegistryOrderAroundAServerSheet) {
    const QString before = createBlank(QStringLiteral("甲店"), QStringLiteral("002"));
    const QString after = createBlank(QStringLiteral("乙店"), QStringLiteral("003"));
    book()->execute("UPDATE System_DataSheet SET DataSheetID=20 WHERE GUID=?", {after});
    book()->execute("UPDATE System_DataSheet SET DataSheetID=10 WHERE GUID=?", {guid});

    QStringList order, states;
    for (const auto& v : listJson()) {
        order << v.toObject().value("guid").toString();
        states << v.toObject().value("sheetState").toString();
    }
    EXPECT_EQ(order, (QStringList{before, guid, after}));
    EXPECT_EQ(states, (QStringList{"available", "unreachable", "available"}));

    const AdminRun plain = run({"list"});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    QStringList lines = plain.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << plain.out.toStdString();
    EXPECT_TRUE(lines[1].contains(before) && lines[1].endsWith(QStringLiteral("正常")));
    EXPECT_TRUE(lines[2].contains(guid) && lines[2].endsWith(QStringLiteral("服务器不可用")));
    EXPECT_TRUE(lines[3].contains(after) && lines[3].endsWith(QStringLiteral("正常")));
}

TEST_F(AdminUnreachableTest, CommandsOnItSayTheServerCannotBeReachedWithStatus11) {
    const QString backups = backupFolder();
    struct Case {
        QStringList args;
    };
    const Case cases[] = {
        {{"backup", guid, "--to", backups}},
        {{"delete", guid, "--recycle", "--yes"}},
        {{"delete", guid, "--permanent", "--yes"}},
        {{"repair", guid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QElapsedTimer t;
        t.start();
        const AdminRun r = run(c.args);
        EXPECT_LT(t.elapsed(), 20000);
        EXPECT_EQ(r.code, 11) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("不能连接到服务器"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(readable)) << r.err.toStdString();
        for (const char* wrong : {"丢失", "物理文件已经无效或不存在", "文件正在使用中", "%E6"})
            EXPECT_FALSE(r.err.contains(QString::fromUtf8(wrong))) << r.err.toStdString();
        // Nothing changed: the registration still names the server's database.
        EXPECT_EQ(registered("Path"), address);
        EXPECT_EQ(registered("IsRecycler").toInt(), 0);
    }
    EXPECT_TRUE(QDir(backups).isEmpty());
}

// A server that takes the connection and never answers: the list of nine sheets on it ends within
// its deadline with each called unreachable, and a command on a file sheet does not wait on the
// server in the start-up sweep.
TEST_F(AdminUnreachableTest, ASilentServerCostsTheListOneDeadline) {
    const QString fileSheet = createBlank(QStringLiteral("分店"), QStringLiteral("002"));
    QStringList onServer{guid};
    for (int i = 0; i < 8; ++i)
        onServer << createBlank(QStringLiteral("门店%1").arg(i), QStringLiteral("1%1").arg(i));
    SilentListener silent;
    ServerSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = silent.port();
    WriteServerInstallation(folder.path(), s);
    for (int i = 0; i < onServer.size(); ++i)
        book()->execute(
            "UPDATE System_DataSheet SET Path=? WHERE GUID=?",
            {db::ServerAddress{s.host, s.port, QStringLiteral("门店%1").arg(i)}.toString(),
             onServer[i]});

    QElapsedTimer t;
    t.start();
    const QJsonArray all = listJson();
    const qint64 listed = t.elapsed();
    int unreachable = 0;
    for (const auto& v : all) {
        const QJsonObject o = v.toObject();
        if (o.value("guid").toString() == fileSheet)
            EXPECT_EQ(o.value("sheetState").toString(), QStringLiteral("available"));
        else if (o.value("sheetState").toString() == QStringLiteral("unreachable"))
            ++unreachable;
    }
    EXPECT_EQ(unreachable, 9);
    // The list's deadline (8 s) and the moment that tells a silent server from a refusing one;
    // one connection timeout per sheet would be well over a minute.
    EXPECT_LT(listed, 20000);

    t.restart();
    const AdminRun verify = run({"verify", fileSheet});
    EXPECT_EQ(verify.code, 0) << verify.err.toStdString();
    EXPECT_LT(t.elapsed(), 5000);
}

}  // namespace
}  // namespace ds::test
