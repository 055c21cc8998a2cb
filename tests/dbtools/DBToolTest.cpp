#include <gtest/gtest.h>

#include <QFile>

#include "app/AppState.h"
#include "databook/dataBookCtler.h"
#include "dbtools/DBTool.h"
#include "platform/fs/InUseLock.h"
#include "support/FakeUserHost.h"
#include "support/ProgramState.h"
#include "support/TempProgramFolder.h"

using namespace ds;

namespace {

class DBToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gWorkgroupFile.clear();  // resolved per program folder
        p.createWorkgroups();
        file = p.createMinimalDataSheet(p.file("sheet.zth"));
        conn = dataBookCtler().OpenDataSheet(file);
        ASSERT_TRUE(conn);
        conn->executeScript(
            "CREATE TABLE goods (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT UNIQUE, qty REAL);"
            "INSERT INTO goods (code, qty) VALUES ('a', 1), ('b', 2), ('c', 3);");
    }

    int viewCount() { return conn->views().size(); }

    test::ProgramState state;  // first: it outlives the other members
    test::TempProgramFolder p;
    test::FakeUserHost host;
    QString file;
    std::unique_ptr<db::Connection> conn;
};

}  // namespace

TEST_F(DBToolTest, DelAllDataOfTableHonoursFilterAndClosedConnections) {
    EXPECT_EQ(DBTool::DelAllDataOfTable(" goods ", conn.get(), "qty > ?", {2}), 1);
    EXPECT_EQ(DBTool::DelAllDataOfTable("goods", conn.get(), "   "), 2);  // blank filter: all rows
    EXPECT_EQ(conn->scalar("SELECT count(*) FROM goods").toInt(), 0);
    EXPECT_EQ(DBTool::DelAllDataOfTable("goods", nullptr, ""), 0);
    try {
        DBTool::DelAllDataOfTable("missing", conn.get(), "");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.source().endsWith(".DBTool.DelAllDataOfTable")) << e.source().toStdString();
    }
}

TEST_F(DBToolTest, AddViewHelperJetFormKeepsExistingViews) {
    const std::vector<DbQuery> views{{"vGoods", "SELECT code FROM goods"},
                                     {"vQty", "SELECT TOP 1 qty FROM goods"}};
    DBTool::AddViewHelper(conn.get(), views, true);
    DBTool::AddViewHelper(conn.get(), views, true);
    EXPECT_EQ(conn->views(), QStringList({"vGoods", "vQty"}));
    EXPECT_EQ(conn->query("SELECT * FROM vGoods").size(), 3u);
    EXPECT_TRUE(DBTool::IsViewExists(conn.get(), "vQty"));
    EXPECT_TRUE(DBTool::IsViewExists(conn.get(), "goods"));  // tables count as well
    EXPECT_FALSE(DBTool::IsViewExists(conn.get(), "nothing"));
    EXPECT_FALSE(DBTool::IsViewExists(conn.get(), "x] ; DROP TABLE goods; --"));
    DBTool::AddViewHelper(conn.get(), {}, false);  // an empty collection does nothing
}

TEST_F(DBToolTest, AddViewHelperServerFormFailsOnSecondRunAndRollsBack) {
    DBTool::AddViewHelper(conn.get(), {{"vGoods", "SELECT code FROM goods"}}, false);
    ASSERT_EQ(viewCount(), 1);
    try {
        // vNew would be created first; the existing vGoods fails and takes it back out.
        DBTool::AddViewHelper(
            conn.get(), {{"vNew", "SELECT qty FROM goods"}, {"vGoods", "SELECT code FROM goods"}},
            false);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().startsWith("添加视图[vGoods]失败。\r\n\r\n原因："))
            << e.description().toStdString();
        EXPECT_TRUE(e.source().endsWith(".DBTool.AddViewHelper"));
    }
    EXPECT_EQ(conn->views(), QStringList({"vGoods"}));
    EXPECT_FALSE(conn->inTransaction());
}

TEST_F(DBToolTest, UpdateProcedureHelperReplacesTextOrReportsMissingQuery) {
    DBTool::AddViewHelper(conn.get(), {{"qCodes", "SELECT code FROM goods"}}, true);
    DBTool::UpdateProcedureHelper(conn.get(), "qCodes", "SELECT code FROM goods WHERE qty >= 2");
    EXPECT_EQ(conn->query("SELECT * FROM qCodes").size(), 2u);
    try {
        DBTool::UpdateProcedureHelper(conn.get(), "qCodes", "SELECT nope FROM goods");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().startsWith("更新存储过程[qCodes]失败。\r\n\r\n原因："));
    }
    EXPECT_EQ(conn->query("SELECT * FROM qCodes").size(), 2u);  // the old text survives a failure
    EXPECT_THROW(DBTool::UpdateProcedureHelper(conn.get(), "missing", "SELECT 1"), AppError);
}

TEST_F(DBToolTest, SchemaQuestions) {
    const auto cols = conn->columns("goods");
    EXPECT_TRUE(DBTool::IsAutoIncrementCol(cols.at(0)));
    EXPECT_FALSE(DBTool::IsAutoIncrementCol(cols.at(1)));
    EXPECT_TRUE(DBTool::IsFieldExists(conn.get(), "goods", "QTY"));
    EXPECT_FALSE(DBTool::IsFieldExists(conn.get(), "goods", "price"));
    EXPECT_FALSE(DBTool::IsFieldExists(conn.get(), "missing", "qty"));
    const auto row = conn->queryOne("SELECT code FROM goods");
    EXPECT_TRUE(DBTool::IsFieldExists(*row, "Code"));
}

TEST_F(DBToolTest, SharedConnectionStringsErrorsAndClose) {
    EXPECT_EQ(DBTool::FullConnectionString(), "");
    DBTool::SetDBConnection(dataBookCtler().OpenDataSheet(file));
    db::Connection* shared = DBTool::DBConnection();
    ASSERT_TRUE(shared);
    const auto cred = shared->credentials();
    EXPECT_EQ(DBTool::FullConnectionString(),
              "Provider=Microsoft.Jet.OLEDB.4.0;Password=" + cred.password +
                  ";User ID=" + cred.user + ";Data Source=" + file +
                  ";Persist Security Info=True;Jet OLEDB:System database=" + cred.workgroupFile);
    EXPECT_EQ(DBTool::restoreFileNumber(), 0);

    EXPECT_THROW(shared->execute("INSERT INTO goods (code) VALUES ('a')"), AppError);
    EXPECT_TRUE(DBTool::IsIndexValueRepeat());

    const QString other = p.createMinimalDataSheet(p.file("other.zth"));
    auto o = DBTool::GetOtherConnection(other);
    EXPECT_EQ(o->path(), other);

    // Closing inside a transaction gives up its changes instead of failing.
    shared->beginTrans();
    shared->execute("DELETE FROM goods");
    DBTool::CloseDBConnection();
    EXPECT_EQ(DBTool::DBConnection(), nullptr);
    EXPECT_EQ(conn->scalar("SELECT count(*) FROM goods").toInt(), 3);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DBToolTest, FixDataBaseCompactsInPlaceAndTranslatesErrors) {
    conn.reset();
    const QString tmp = p.file("fix.tmp");
    DBTool::FixDataBase(file, tmp);
    EXPECT_FALSE(QFile::exists(tmp));
    EXPECT_TRUE(dataBookCtler().IsEftDataSheetFile(file));
    EXPECT_EQ(dataBookCtler().OpenDataSheet(file)->scalar("SELECT count(*) FROM goods").toInt(), 3);

    struct Case {
        QString path;
        bool lock;
        int32_t number;
        QString text;
    } cases[] = {
        {p.file("gone.zth"), false, ErrNoBase + 14,
         "数据修复和压缩失败！原因:数据文件(" + p.file("gone.zth") + ")丢失。"},
        {file, true, ErrNoBase + 12, "数据修复和压缩失败！请关闭已打开的数据库,再进行数据修复。"},
    };
    for (const auto& c : cases) {
        InUseLock lock;
        if (c.lock) {
            ASSERT_TRUE(lock.acquire(c.path, false));
        }
        const QByteArray before = QFile::exists(c.path) ? [&] { QFile f(c.path); f.open(QIODevice::ReadOnly); return f.readAll(); }() : QByteArray();
        try {
            DBTool::FixDataBase(c.path, tmp);
            FAIL() << c.path.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description(), c.text);
            EXPECT_TRUE(e.source().endsWith(".DBTool.FixDataBase"));
        }
        if (c.lock) {
            QFile f(c.path);
            f.open(QIODevice::ReadOnly);
            EXPECT_EQ(f.readAll(), before);  // untouched
        }
    }

    QFile bad(p.file("bad.zth"));
    bad.open(QIODevice::WriteOnly);
    bad.write("this is no database at all, just text that is long enough to be read");
    bad.close();
    try {
        DBTool::FixDataBase(bad.fileName(), tmp);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.number() == ErrNoBase + 14 || e.number() == ErrNoBase + 11);
    }
    EXPECT_TRUE(QFile::exists(bad.fileName()));
}

TEST_F(DBToolTest, AddViewHelperRefusesAViewThatCannotBeRead) {
    const std::vector<DbQuery> views{{"vOk", "SELECT code FROM goods"},
                                     {"vBad", "SELECT nope FROM goods"}};
    try {
        DBTool::AddViewHelper(conn.get(), views, true);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().startsWith("添加视图[vBad]失败。"));
    }
    EXPECT_TRUE(conn->views().isEmpty());  // vOk went back out with it
}
