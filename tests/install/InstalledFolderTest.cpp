// The installer lays out a program folder the rest of the program accepts as it is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "app/InstallationMode.h"
#include "app/ServerInstallation.h"
#include "databook/dataBookCtler.h"
#include "installer/Installer.h"
#include "platform/AppError.h"
#include "platform/db/Connection.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"

namespace ds {
namespace {

class InstalledFolder : public ::testing::Test {
  protected:
    void SetUp() override { p.install(); }
    QString tmpl(const QString& name) const { return p.file("DataBook/DataSheetTmpls/" + name); }
    std::unique_ptr<db::Connection> raw(const QString& path) {
        return db::Connection::openUnchecked(path, false, true);
    }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::TempProgramFolder p;
    test::FakeUserHost host;
    dataBookCtler ctl;
};

TEST_F(InstalledFolder, TemplatesAndDataBookPassTheProbesAndOpenWithTheirOwnAccounts) {
    EXPECT_TRUE(ctl.IsEftDataSheetFile(tmpl("blank.ztt")));
    EXPECT_TRUE(ctl.IsEftDataSheetFile(tmpl("sample.ztt")));
    EXPECT_TRUE(ctl.IsEftClientDataSheetFile(tmpl("client_blank.ztt")));
    EXPECT_EQ(ctl.DBBlankTmplFilePath(), tmpl("blank.ztt"));
    EXPECT_EQ(ctl.DBClientBlankTmplFilePath(), tmpl("client_blank.ztt"));

    EXPECT_NE(ctl.OpenDataBook(), nullptr);
    EXPECT_NE(ctl.OpenDataSheet(tmpl("sample.ztt")), nullptr);
    EXPECT_NE(ctl.OpenLinkDataSheet(tmpl("client_blank.ztt")), nullptr);
    EXPECT_TRUE(host.messages.empty()) << host.texts().join('\n').toStdString();
    for (const char* f :
         {"DataBook/DataBook.ztw", "DataBook/DataSheet.ztw", "DataBook/LinkDataSheet.ztw",
          "data/Secured.mdw", "DataBook/DataSheets", "DataBook/Recycler", "Help/100004.html",
          "Icons/DataSheetNew.png", "Icons/DataSheetList6.png", "Marlow.exe", "Wexford.exe"})
        EXPECT_TRUE(QFile::exists(p.file(f))) << f;
}

TEST_F(InstalledFolder, CrossingAccountsAndFilesIsRefused) {
    // The data book opened as a data sheet or link sheet, and a template put in the data
    // book's place: the workgroups do not match.
    QFile::rename(p.file("DataBook/DataBook.ztb"), p.file("DataBook/real.ztb"));
    QFile::copy(tmpl("blank.ztt"), p.file("DataBook/DataBook.ztb"));
    const std::vector<std::function<void()>> crossings = {
        [&] { ctl.OpenDataSheet(p.file("DataBook/real.ztb")); },
        [&] { ctl.OpenLinkDataSheet(p.file("DataBook/real.ztb")); },
        [&] { ctl.OpenDataBook(); },
    };
    for (size_t i = 0; i < crossings.size(); ++i) {
        try {
            crossings[i]();
            ADD_FAILURE() << "case " << i << " opened";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNoBase + 4) << "case " << i;
            EXPECT_EQ(e.description(), QStringLiteral("没有权限")) << "case " << i;
        }
    }
}

TEST_F(InstalledFolder, SecondRunLeavesDataBookSheetsAndWorkgroupsByteIdentical) {
    {
        auto book = ctl.OpenDataBook();
        book->execute(
            QStringLiteral(
                "INSERT INTO System_DataSheet (DataSheetID, GUID, Code, Name, Path, SheetType,"
                " DateCreated) VALUES (1, ?, '001', '总店', ?, '工作账套', '2026-05-01 10:00:00')"),
            {QStringLiteral("0123456789ABCDEF0123456789ABCDEF"),
             p.file("DataBook/DataSheets/总店.zth")});
    }
    const QString sheet = p.file("DataBook/DataSheets/总店.zth");
    ASSERT_TRUE(QFile::copy(tmpl("sample.ztt"), sheet));
    ctl.OpenDataSheet(sheet)->execute(
        QStringLiteral("UPDATE customer SET name='改过的名称' WHERE customerID=1"));
    // A user's own template edits survive too.
    ctl.OpenDataSheet(tmpl("blank.ztt"))
        ->execute(QStringLiteral("UPDATE SystemSet SET [Values]='3' WHERE Code='DotPrice'"));

    const QStringList kept = {"DataBook/DataBook.ztb",
                              "DataBook/DataSheets/总店.zth",
                              "DataBook/DataBook.ztw",
                              "DataBook/DataSheet.ztw",
                              "DataBook/LinkDataSheet.ztw",
                              "data/Secured.mdw",
                              "DataBook/DataSheetTmpls/blank.ztt",
                              "DataBook/DataSheetTmpls/sample.ztt"};
    QList<QByteArray> before;
    for (const QString& f : kept) before << bytes(p.file(f));
    QFile::remove(p.file("Icons/DataSheetNew.png"));

    const auto report = install::installProgramFolder(p.path(), {});
    for (int i = 0; i < kept.size(); ++i)
        EXPECT_EQ(bytes(p.file(kept[i])), before[i]) << kept[i].toStdString();
    EXPECT_TRUE(report.kept.contains(QStringLiteral("DataBook/DataBook.ztb")));
    EXPECT_TRUE(QFile::exists(p.file("Icons/DataSheetNew.png")));
    // Nothing of the work files is left beside the targets.
    EXPECT_TRUE(
        QDir(p.file("DataBook")).entryList({".*.tmp"}, QDir::Files | QDir::Hidden).isEmpty());
}

// The database server is set in one place for both kinds of installation that use one: a
// server installation keeps its new sheets there, a client offers its sheets for linking.
TEST_F(InstalledFolder, TheServerSettingMakesAServerInstallationUnlessItIsAClient) {
    struct Case {
        std::optional<bool> client;
        bool server, clientKind;
    };
    for (const Case& c :
         {Case{std::nullopt, true, false}, Case{false, true, false}, Case{true, false, true}}) {
        install::InstallOptions o;
        o.clientMode = c.client;
        o.server = ServerSettings{QStringLiteral("db.example.lan"), 5433, QStringLiteral("clerk"),
                                  QStringLiteral("verify-full")};
        install::installProgramFolder(p.path(), o);
        EXPECT_EQ(IsServerInstallation(p.path()), c.server);
        EXPECT_EQ(InstallationMainProKind(p.path()) == ClientMainProKind, c.clientKind);
        const ServerSettings s = InstallationServer(p.path());
        EXPECT_EQ(s.addressOf(QStringLiteral("shop1")),
                  QStringLiteral("postgresql://db.example.lan:5433/shop1"));
        EXPECT_EQ(s.user, QStringLiteral("clerk"));
        EXPECT_EQ(s.sslMode, QStringLiteral("verify-full"));
        // Nothing that looks like a password is written.
        EXPECT_FALSE(bytes(InstallationFilePath(p.path())).toLower().contains("pass"));
    }
}

TEST_F(InstalledFolder, BlankTemplateHoldsSettingsRowsOnlyAndCountersForEveryKeyedTable) {
    auto c = raw(tmpl("blank.ztt"));
    QSet<QString> codes;
    for (const auto& r : c->query(QStringLiteral("SELECT Code FROM SystemSet")))
        codes << r.text("Code");
    EXPECT_EQ(codes, (QSet<QString>{"DotQuantity", "DotPrice", "DotSumtotal", "store_Subtractive",
                                    "SettlementTolerance", "event_Sto_Exp_Warning",
                                    "event_Sto_Over", "event_Sto_Below"}));
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT [Values] FROM SystemSet WHERE Code='DotPrice'"))
                  .toString(),
              "2");
    EXPECT_FALSE(
        c->scalar(QStringLiteral("SELECT [version] FROM softwareInfo")).toString().isEmpty());
    EXPECT_FALSE(
        c->scalar(QStringLiteral("SELECT [version] FROM DataSheetVersion")).toString().isEmpty());
    EXPECT_GT(c->scalar(QStringLiteral("SELECT COUNT(*) FROM s_QryClassConfig")).toInt(), 0);

    QSet<QString> counted;
    for (const auto& r : c->query(QStringLiteral("SELECT tableName, maxID FROM MAX_ID"))) {
        counted << r.text("tableName").toLower();
        const QString t = r.text("tableName");
        const QString key = c->primaryKeyColumns(t).value(0);
        EXPECT_EQ(
            r.integer("maxID"),
            c->scalar(QString("SELECT IFNULL(MAX([%1]),0) FROM [%2]").arg(key, t)).toLongLong())
            << t.toStdString();
    }
    for (const QString& t : c->tables()) {
        const auto cols = c->columns(t);
        const QStringList keys = c->primaryKeyColumns(t);
        const bool integerKey =
            keys.size() == 1 && std::any_of(cols.begin(), cols.end(), [&](const auto& col) {
                return col.name == keys.first() &&
                       col.type.compare("INTEGER", Qt::CaseInsensitive) == 0;
            });
        if (integerKey) {
            EXPECT_TRUE(counted.contains(t.toLower())) << "no MAX_ID row for " << t.toStdString();
        }
    }
    for (const char* t :
         {"productDes", "customer", "supplier", "stockProduct", "borrow", "borrowDet", "order",
          "orderDet", "productEnterRecord", "System_DataSheet", "CompanyInfo"})
        EXPECT_EQ(c->scalar(QString("SELECT COUNT(*) FROM [%1]").arg(t)).toInt(), 0) << t;
}

TEST_F(InstalledFolder, ClientTemplateLinksEveryDataSheetTableButItsOwnVersion) {
    QSet<QString> sheetTables;
    for (const QString& t : raw(tmpl("blank.ztt"))->tables()) sheetTables << t.toLower();
    sheetTables.remove(QStringLiteral("datasheetversion"));
    auto c = raw(tmpl("client_blank.ztt"));
    QSet<QString> linked;
    for (const auto& r : c->query(QStringLiteral("SELECT lnkTableName FROM usysLinkTable")))
        linked << r.text("lnkTableName").toLower();
    EXPECT_EQ(linked, sheetTables);
    EXPECT_EQ(
        c->scalar(QStringLiteral("SELECT isCtreateOver FROM usysCreateLinkTableFlag WHERE ID=1"))
            .toInt(),
        0);
    EXPECT_TRUE(c->tableExists(QStringLiteral("usysLinkedTables")));
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM usysLinkedTables")).toInt(), 0);
}

TEST_F(InstalledFolder, SampleTemplateHoldsADistributorsDataWithCountersUpToDate) {
    auto c = raw(tmpl("sample.ztt"));
    EXPECT_GE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM productDes")).toInt(), 50);
    EXPECT_GE(
        c->scalar(QStringLiteral("SELECT COUNT(DISTINCT categoryID) FROM productDes")).toInt(), 5);
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM customer")).toInt(), 20);
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM supplier")).toInt(), 10);
    EXPECT_GE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM store WHERE storeID>0")).toInt(), 3);
    EXPECT_EQ(
        c->scalar(QStringLiteral(
                      "SELECT COUNT(*) FROM productDes WHERE proRegCode IS NULL OR proRegCode=''"))
            .toInt(),
        0);
    // The import correction copies a numeric categoryName into categoryID: they must agree.
    EXPECT_EQ(c->scalar(QStringLiteral(
                            "SELECT COUNT(*) FROM productDes WHERE categoryID<>CINT(categoryName)"))
                  .toInt(),
              0);
    for (const auto& r : c->query(QStringLiteral("SELECT tableName, maxID FROM MAX_ID"))) {
        const QString t = r.text("tableName");
        const QString key = c->primaryKeyColumns(t).value(0);
        EXPECT_EQ(
            r.integer("maxID"),
            c->scalar(QString("SELECT IFNULL(MAX([%1]),0) FROM [%2]").arg(key, t)).toLongLong())
            << t.toStdString();
    }
    // Two installations give the same sample file contents.
    QTemporaryDir other;
    install::createSampleDataSheet(other.path() + "/again.ztt");
    auto d = raw(other.path() + "/again.ztt");
    for (const char* t : {"productDes", "stockProduct", "borrowDet", "orderDet"})
        EXPECT_EQ(c->query(QString("SELECT * FROM [%1]").arg(t)).size(),
                  d->query(QString("SELECT * FROM [%1]").arg(t)).size());
    EXPECT_EQ(
        c->scalar(QStringLiteral("SELECT group_concat(lot || stockQuantity) FROM stockProduct")),
        d->scalar(QStringLiteral("SELECT group_concat(lot || stockQuantity) FROM stockProduct")));
}

}  // namespace
}  // namespace ds
