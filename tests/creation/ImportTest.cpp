// Importing from a source data sheet: the tables each selection copies, the key counters, the two
// corrections and the opening-stock bills, checked against the source computed line by line.
#include <QDate>

#include "CreationFixture.h"
#include "StockOracle.h"
#include "creation/DbQueryStocks.h"

namespace ds::test {
namespace {

using namespace CreateResult;
QString billCode(int n) {
    return QStringLiteral("RK") + QDate::currentDate().toString("yyyy-MM") +
           QStringLiteral("-0000") + QString::number(n);
}

class ImportTest : public CreationFixture {
  protected:
    // Creates a sheet importing from `source`; returns its path.
    QString create(DataSheetCreator& cr, const QString& source) {
        cr.setImportDataSheetPath(source);
        QString guid;
        const int32_t r = cr.SaveDataSheet(guid);
        EXPECT_EQ(r, 0) << host.texts().join('\n').toStdString();
        return cr.DataSheet()->Path();
    }

    void expectBills(db::Connection& target, db::Connection& source) {
        EXPECT_EQ(billedStock(target), expectedStock(source));
        for (const auto& h : target.query("SELECT * FROM productEnterRecord")) {
            const int id = h.integer("productEnterRecordID");
            SCOPED_TRACE(id);
            EXPECT_EQ(h.text("productEnterRecordCode"), billCode(id));
            EXPECT_EQ(h.integer("billKind"), id == 1 ? 8 : 9);
            EXPECT_EQ(h.integer("billState"), -3);
            EXPECT_EQ(h.integer("supplierID"), 2);
            EXPECT_EQ(h.integer("fundStateID"), 2);
            EXPECT_EQ(h.integer("priceType"), -30);
            EXPECT_EQ(h.integer("wayBillState"), -22);
            EXPECT_EQ(h.text("enterDate"),
                      QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00");
            EXPECT_TRUE(h.text("remark").contains(source.path()));
            const double sum = target
                                   .scalar(
                                       "SELECT SUM(amount) FROM productEnterRecordDet WHERE "
                                       "productEnterRecordID=?",
                                       {id})
                                   .toDouble();
            EXPECT_DOUBLE_EQ(h.number("amount"), sum);
            EXPECT_DOUBLE_EQ(h.number("gooldsAmount"), sum);
            const auto n = target.queryOne(
                "SELECT COUNT(*) AS n, MIN(itemNo) AS lo, MAX(itemNo) AS hi, "
                "COUNT(DISTINCT itemNo) AS d FROM productEnterRecordDet WHERE "
                "productEnterRecordID=?",
                {id});
            EXPECT_EQ(n->integer("lo"), 1);
            EXPECT_EQ(n->integer("hi"), n->integer("n"));
            EXPECT_EQ(n->integer("d"), n->integer("n"));
        }
        EXPECT_EQ(
            target
                .scalar(
                    "SELECT COUNT(*) FROM productEnterRecordDet WHERE (productEnterRecordID=1 AND "
                    "quantity<=0) OR (productEnterRecordID=2 AND quantity>=0) OR "
                    "stockQty<>ABS(quantity) "
                    "OR qltDes<>'良好' OR certificate<>'有'")
                .toInt(),
            0);
        // No zero dates: a missing date stays missing.
        EXPECT_EQ(
            target
                .scalar(
                    "SELECT COUNT(*) FROM productEnterRecordDet WHERE exp=0 OR productDate=0 OR "
                    "sterilizeExp=0")
                .toInt(),
            0);
        EXPECT_EQ(target.scalar("SELECT maxID FROM MAX_ID WHERE tableName='productEnterRecordDet'")
                      .toLongLong(),
                  target.scalar("SELECT MAX(productEnterRecordDetID) FROM productEnterRecordDet")
                      .toLongLong());
    }
};

TEST_F(ImportTest, BlankSheetHasNoImportedRows) {
    auto cr = creator();
    const QString path = create(*cr, QString());
    auto t = raw(path);
    for (const char* table :
         {"productDes", "customer", "supplier", "stockProduct", "productEnterRecord"})
        EXPECT_EQ(t->scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table)).toInt(), 0)
            << table;
}

TEST_F(ImportTest, EverySelectionFromTheSampleSheet) {
    // The source has columns the template lacks, and category keys written differently.
    const QString src = folder.file("source.zth");
    ASSERT_TRUE(QFile::copy(sample, src));
    QFile::setPermissions(src, QFile::permissions(src) | QFileDevice::WriteOwner);
    {
        auto s = raw(src);
        s->executeScript(
            "ALTER TABLE customer ADD COLUMN legacyNote TEXT;"
            "UPDATE customer SET legacyNote='old';"
            "UPDATE productDes SET categoryID=99 WHERE productDesID=1;"
            "UPDATE productDes SET categoryName='无分类', categoryID=5 WHERE productDesID=2;");
    }
    auto cr = creator();
    cr->IsImportPro = cr->IsImportCustomer = cr->IsImportSupplier = cr->IsImportStock = true;
    cr->IsImportInPrice = cr->IsImportOutPrice = cr->IsImportSysSet = cr->IsImportPrintTmpl = true;
    QStringList described;
    cr->events.BeforeImportingData = [&](const QString& d) { described << d; };
    const QString path = create(*cr, src);
    auto t = raw(path);
    auto s = raw(src);

    for (const char* table : {"productCategory", "productDes", "customer", "supplier", "store",
                              "lastInPrice", "lastOutPrice", "sysSetting", "operator",
                              "operatorRight", "printTemplate", "printSetting"}) {
        SCOPED_TRACE(table);
        const QString count = QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table);
        EXPECT_GT(s->scalar(count).toInt(), 0);
        EXPECT_EQ(t->scalar(count).toInt(), s->scalar(count).toInt());
        const auto key = t->primaryKeyColumns(table).value(0);
        EXPECT_EQ(
            t->scalar("SELECT maxID FROM MAX_ID WHERE tableName=?", {QString::fromLatin1(table)})
                .toLongLong(),
            t->scalar(QStringLiteral("SELECT MAX([%1]) FROM [%2]").arg(key, table)).toLongLong());
    }
    EXPECT_FALSE(DataSheetCreator::ColumnExists(t->columns("customer"), "legacyNote"));
    EXPECT_EQ(t->scalar("SELECT categoryID FROM productDes WHERE productDesID=1").toString(),
              s->scalar("SELECT categoryName FROM productDes WHERE productDesID=1").toString());
    EXPECT_EQ(t->scalar("SELECT categoryID FROM productDes WHERE productDesID=2").toInt(), 5);
    EXPECT_EQ(t->scalar("SELECT COUNT(*) FROM customer WHERE shippingType IS NULL").toInt(), 0);

    expectBills(*t, *s);
    EXPECT_EQ(t->scalar("SELECT COUNT(*) FROM productEnterRecord").toInt(),
              2);  // the sample has negative stock
    EXPECT_GT(t->scalar("SELECT COUNT(*) FROM productEnterRecordDet WHERE exp IS NULL").toInt(), 0);
    EXPECT_EQ(t->scalar("SELECT maxID FROM MAX_ID WHERE tableName='productEnterRecord'").toInt(),
              2);
    EXPECT_TRUE(described.contains(QStringLiteral("期初库存")));
    EXPECT_GT(host.processEventsCalls, 5);
    // The source file is read, never changed: the stock views live with the connection only.
    EXPECT_TRUE(s->views().isEmpty());
}

TEST_F(ImportTest, StockWithoutCustomersBringsTheBorrowingCustomers) {
    auto cr = creator();
    cr->IsImportStock = true;
    auto s = raw(sample);
    EXPECT_FALSE(cr->BorrowingCustomerIDs(*s).isEmpty());
    const QString path = create(*cr, sample);
    auto t = raw(path);
    QStringList got, want;
    for (const auto& r : t->query("SELECT customerID FROM customer ORDER BY customerID"))
        got << r.text("customerID");
    for (const auto& r :
         s->query("SELECT DISTINCT customerID FROM borrow WHERE giveBackOverFlag=0 AND billKind=60 "
                  "ORDER BY customerID"))
        want << r.text("customerID");
    EXPECT_EQ(got, want);
    EXPECT_GT(t->scalar("SELECT COUNT(*) FROM productDes").toInt(), 0);  // the bills name them
    expectBills(*t, *s);

    cr->IsImportCustomer = true;
    EXPECT_TRUE(cr->BorrowingCustomerIDs(*s).isEmpty());
}

// Lending lines in every state a line can reach, next to ordinary stock lines.
TEST_F(ImportTest, LentGoodsStillOutAreCountedOncePerLine) {
    const QString src = blankCopy(QStringLiteral("lending.zth"));
    {
        auto s = raw(src);
        s->executeScript(
            "INSERT INTO stockProduct (stockProductID, productDesID, storeID, lot, exp, price, "
            "stockQuantity) VALUES"
            " (1, 1, 1, 'A', '2027-05-01 00:00:00', 10, 10), (2, 2, 2, NULL, NULL, 4, 5),"
            " (3, 5, 1, 'E', NULL, 1, -3), (4, 1, -1, 'A', NULL, 10, 99), (0, 9, 1, 'Z', NULL, 1, "
            "50);"
            "INSERT INTO borrow (borrowID, borrowCode, billKind, billState, giveBackOverFlag, "
            "customerID) VALUES"
            " (1, 'JH1', 60, -3, 0, 7), (2, 'JH2', 60, -3, 1, 8), (3, 'JH3', 60, 0, 0, 9),"
            " (11, 'HH1', 61, -3, 1, 7), (12, 'HH2', 61, -3, 1, 7), (13, 'HH3', 61, 0, 0, 7),"
            " (14, 'HH4', 61, -3, 1, 7);"
            "INSERT INTO borrowDet (borrowDetID, borrowID, itemNo, productDesID, storeID, lot, "
            "exp, costPrice, stockQty,"
            " referBillID, referItemNo, referBillKind) VALUES"
            " (1, 1, 1, 1, 1, 'A', '2027-05-01 00:00:00', 10, 10, NULL, NULL, NULL),"  // 3 + 2
                                                                                       // back, 1
                                                                                       // sold: 4
                                                                                       // out
            " (2, 1, 2, 3, 1, 'C', NULL, 6, 6, NULL, NULL, NULL),"  // return not audited: 6 out
            " (3, 1, 3, 4, 2, 'D', NULL, 7, 7, NULL, NULL, NULL),"  // order not audited: 7 out
            " (4, 1, 4, 6, 1, 'F', NULL, 1, 2, NULL, NULL, NULL),"  // all back: none
            " (5, 2, 1, 7, 1, 'G', NULL, 1, 5, NULL, NULL, NULL),"  // bill given back
            " (6, 3, 1, 8, 1, 'H', NULL, 1, 5, NULL, NULL, NULL),"  // bill not audited
            " (11, 11, 1, 1, 1, 'A', NULL, 10, 3, 1, 1, 60), (12, 12, 1, 1, 1, 'A', NULL, 10, 2, "
            "1, 1, 60),"
            " (13, 13, 1, 3, 1, 'C', NULL, 6, 6, 1, 2, 60), (14, 14, 1, 6, 1, 'F', NULL, 1, 2, 1, "
            "4, 60);"
            "INSERT INTO [order] (orderID, orderCode, billKind, billState) VALUES (1, 'XS1', 20, "
            "-3), (2, 'XS2', 20, 0);"
            "INSERT INTO customer (customerID, customerCode, name) VALUES (6, 'C6', '甲'), (7, "
            "'C7', '乙'),"
            " (8, 'C8', '丙'), (9, 'C9', '丁');"
            "INSERT INTO orderDet (orderDetID, orderID, itemNo, productDesID, stockQty, "
            "referBillID, referItemNo,"
            " referBillKind) VALUES (1, 1, 1, 1, 1, 1, 1, 60), (2, 2, 1, 4, 7, 1, 3, 60);");
    }
    auto s = raw(src);
    const Stock want = {
        {{1, 1, "A"}, 14}, {{2, 2, ""}, 5}, {{1, 5, "E"}, -3}, {{1, 3, "C"}, 6}, {{2, 4, "D"}, 7}};
    ASSERT_EQ(expectedStock(*s), want);

    auto cr = creator();
    cr->IsImportStock = true;
    const QString path = create(*cr, src);
    auto t = raw(path);
    expectBills(*t, *s);
    // The lent and the stored part of batch A are one line of the bill.
    EXPECT_EQ(t->scalar("SELECT COUNT(*) FROM productEnterRecordDet WHERE productDesID=1").toInt(),
              1);
    EXPECT_EQ(t->scalar("SELECT exp FROM productEnterRecordDet WHERE productDesID=1").toString(),
              "2027-05-01 00:00:00");
    EXPECT_TRUE(t->scalar("SELECT exp FROM productEnterRecordDet WHERE productDesID=2").isNull());
    EXPECT_EQ(
        t->scalar("SELECT productEnterRecordID FROM productEnterRecordDet WHERE productDesID=5")
            .toInt(),
        2);
    EXPECT_EQ(t->scalar("SELECT maxID FROM MAX_ID WHERE tableName='productEnterRecord'").toInt(),
              2);
    // Customers of lending bills not given back come along; 6 never borrowed, 8 gave all back.
    EXPECT_EQ(
        t->scalar(
             "SELECT GROUP_CONCAT(customerID) FROM (SELECT customerID FROM customer ORDER BY 1)")
            .toString(),
        "7,9");
}

TEST_F(ImportTest, ImportTableRefillsAndReportsMissingTables) {
    const QString target = blankCopy(QStringLiteral("target.zth"));
    auto cr = creator();
    auto source = ctl.OpenDataSheet(sample);
    auto t = ctl.OpenDataSheet(target);
    ASSERT_EQ(cr->ImportTable("supplier", *source, t, target, "供应商"), 0);
    ASSERT_EQ(cr->ImportTable("supplier", *source, t, target, "供应商"),
              0);  // refilled, not doubled
    auto check = raw(target);
    EXPECT_EQ(check->scalar("SELECT COUNT(*) FROM supplier").toInt(),
              raw(sample)->scalar("SELECT COUNT(*) FROM supplier").toInt());

    // No key: copied, counters untouched.
    const QString counters = "SELECT GROUP_CONCAT(tableName || '=' || maxID) FROM MAX_ID";
    const QString before = check->scalar(counters).toString();
    ASSERT_EQ(cr->ImportTable("softwareInfo", *source, t, target, "版本"), 0);
    EXPECT_EQ(check->scalar(counters).toString(), before);

    raw(target)->executeScript("DROP TABLE lastInPrice");
    host.clear();
    EXPECT_EQ(cr->ImportTable("lastInPrice", *source, t, target, "价格"), ErrImportFileInvalid);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.last().text.startsWith(
        QStringLiteral("导入数据“lastInPrice”时发生错误，操作无法继续")));
    EXPECT_EQ(host.last().title, QStringLiteral("无法完成向导"));
    EXPECT_EQ(host.last().icon, MsgIcon::Exclamation);
}

TEST_F(ImportTest, StatementNamesTheTargetFileAsOneLiteral) {
    // A folder with an apostrophe stays one quoted path; the copy still lands there.
    const QString odd = folder.file("o'brien");
    QDir().mkpath(odd);
    const QString target = odd + "/t.zth";
    QFile::copy(blank, target);
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    auto cr = creator();
    auto source = ctl.OpenDataSheet(sample);
    EXPECT_EQ(cr->BuildInsertSelect(*source, target, QVariant(), "store",
                                    "[storeID],[storeCode],[storeName]", "storeID>0", QString(),
                                    QString()),
              raw(sample)->scalar("SELECT COUNT(*) FROM store WHERE storeID>0").toInt());
    EXPECT_GT(raw(target)->scalar("SELECT COUNT(*) FROM store").toInt(), 0);
}

TEST(DbQueryStocksTest, ServerFormDiffersOnlyInTheNullReplacements) {
    DbQueryStocks jet;
    DbQueryStocks server;
    server.IsJetForm = false;
    const auto a = jet.Queries();
    const auto b = server.Queries();
    ASSERT_EQ(a.size(), 6u);
    ASSERT_EQ(b.size(), 6u);
    const QStringList names = {
        "Import_Sheet_BeiHuoStock_sub1", "Import_Sheet_BeiHuoStock_sub", "Import_Sheet_BeiHuoStock",
        "Import_Sheet_AllStock",         "Import_Sheet_Final",           "Import_Sheet_Flag"};
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Name, names[int(i)]);
        EXPECT_EQ(b[i].Name, names[int(i)]);
        const bool replaced =
            a[i].Name == "Import_Sheet_BeiHuoStock_sub1" || a[i].Name == "Import_Sheet_AllStock";
        EXPECT_EQ(a[i].SQL != b[i].SQL, replaced) << a[i].Name.toStdString();
        EXPECT_FALSE(b[i].SQL.contains("IIf", Qt::CaseInsensitive));
        EXPECT_EQ(a[i].SQL.section(" FROM ", -1), b[i].SQL.section(" FROM ", -1));
    }
    EXPECT_TRUE(b[0].SQL.contains("ISNULL(borrowDet.exp,'1899-12-30 00:00:00.000')"));
}

}  // namespace
}  // namespace ds::test
