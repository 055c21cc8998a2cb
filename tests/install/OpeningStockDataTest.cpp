// The sample data feeds every branch of the opening-stock views: lent lines still out,
// partly returned or invoiced, returns and invoices not yet audited, fully given back and
// unaudited lending bills, lines without batch data, reserved and lent-store stock lines,
// positive and negative stock.
#include <gtest/gtest.h>

#include <QMap>
#include <QTemporaryDir>

#include "installer/Installer.h"
#include "platform/db/Connection.h"

namespace ds {
namespace {

// The stock-view chain as the creation step stores it.
const char* const kViews[][2] = {
    {"Import_Sheet_BeiHuoStock_sub1",
     " SELECT borrowDet.borrowDetID AS stockProuductID, borrowDet.productDesID, "
     "IIf(IsNull(borrowDet.exp),CDate(0),borrowDet.exp) AS exp1, borrowDet.supplierID, "
     "borrowDet.storeID, IIF(ISNULL(borrowDet.lot),'',borrowDet.lot) AS lot1, 0 AS enterDate, "
     "IIF(ISNULL(borrowDet.sterilizeDate),'',borrowDet.sterilizeDate) AS sterilizeDate1, "
     "IIf(IsNull(borrowDet.productDate),CDate(0),borrowDet.productDate) AS productDate1, "
     "borrowDet.costPrice AS price, "
     "borrowDet.stockQty-(IIf(IsNull(borrowDet_1.stockQty),0,borrowDet_1.stockQty)+IIf(IsNull("
     "orderDet.stockQty),0,orderDet.stockQty)) AS stockQuantity, "
     "IIF(ISNULL(borrowDet.proRegCode),'',borrowDet.proRegCode) AS proRegCode1, "
     "IIF(ISNULL(borrowDet.sterilizeLot),'',borrowDet.sterilizeLot) AS sterilizeLot1, "
     "IIf(IsNull(borrowDet.sterilizeExp),CDate(0),borrowDet.sterilizeExp) AS sterilizeExp1, "
     "IIF(ISNULL(borrowDet.serialCode),'',borrowDet.serialCode) AS serialCode1 "
     " FROM ((((borrow INNER JOIN borrowDet ON borrow.borrowID = borrowDet.borrowID) LEFT JOIN "
     "borrowDet AS borrowDet_1 ON (borrowDet.itemNo = borrowDet_1.referItemNo) AND "
     "(borrowDet.borrowID = borrowDet_1.referBillID)) LEFT JOIN orderDet ON (borrowDet.itemNo = "
     "orderDet.referItemNo) AND (borrowDet.borrowID = orderDet.referBillID)) LEFT JOIN borrow AS "
     "borrow_1 ON borrowDet_1.borrowID = borrow_1.borrowID) LEFT JOIN [order] ON orderDet.orderID "
     "= [order].orderID "
     " WHERE (((borrow.billKind)=60) AND ((borrow.billState)=-3) AND ((borrow.giveBackOverFlag)=0) "
     "AND ((borrow_1.billState)=-3 Or (borrow_1.billState) Is Null) AND "
     "((borrowDet_1.referBillKind)=60 Or (borrowDet_1.referBillKind) Is Null) AND "
     "(([order].billState)=-3 Or ([order].billState) Is Null) AND ((orderDet.referBillKind)=60 Or "
     "(orderDet.referBillKind) Is Null))"},
    {"Import_Sheet_BeiHuoStock_sub",
     "SELECT Import_Sheet_BeiHuoStock_sub1.stockProuductID, "
     "Import_Sheet_BeiHuoStock_sub1.productDesID, Import_Sheet_BeiHuoStock_sub1.exp1 AS exp, "
     "Import_Sheet_BeiHuoStock_sub1.supplierID, Import_Sheet_BeiHuoStock_sub1.storeID, "
     "Import_Sheet_BeiHuoStock_sub1.lot1 AS lot, Import_Sheet_BeiHuoStock_sub1.enterDate, "
     "Import_Sheet_BeiHuoStock_sub1.sterilizeDate1 AS sterilizeDate, "
     "Import_Sheet_BeiHuoStock_sub1.productDate1 AS productDate, "
     "Import_Sheet_BeiHuoStock_sub1.price, Import_Sheet_BeiHuoStock_sub1.stockQuantity, "
     "Import_Sheet_BeiHuoStock_sub1.proRegCode1 AS proRegCode, "
     "Import_Sheet_BeiHuoStock_sub1.sterilizeLot1 AS sterilizeLot, "
     "Import_Sheet_BeiHuoStock_sub1.sterilizeExp1 AS sterilizeExp, "
     "Import_Sheet_BeiHuoStock_sub1.serialCode1 AS serialCode"
     " FROM Import_Sheet_BeiHuoStock_sub1"},
    {"Import_Sheet_BeiHuoStock",
     "SELECT * From Import_Sheet_BeiHuoStock_sub WHERE stockQuantity>0"},
    {"Import_Sheet_AllStock",
     "SELECT * FROM Import_Sheet_BeiHuoStock UNION ALL SELECT stockProduct.* FROM stockProduct "
     "WHERE storeID<>-1 AND stockProductID>0"},
    {"Import_Sheet_Final",
     "SELECT Import_Sheet_AllStock.storeID, Import_Sheet_AllStock.productDesID, "
     "Import_Sheet_AllStock.exp, Import_Sheet_AllStock.lot, Import_Sheet_AllStock.sterilizeDate, "
     "Import_Sheet_AllStock.productDate, Import_Sheet_AllStock.proRegCode, "
     "Import_Sheet_AllStock.sterilizeLot, Import_Sheet_AllStock.sterilizeExp, "
     "Import_Sheet_AllStock.serialCode, Sum(Import_Sheet_AllStock.stockQuantity) AS qty, "
     "Avg(Import_Sheet_AllStock.price) AS priceAmt"
     " From Import_Sheet_AllStock"
     " GROUP BY Import_Sheet_AllStock.storeID, Import_Sheet_AllStock.productDesID, "
     "Import_Sheet_AllStock.exp, Import_Sheet_AllStock.lot, Import_Sheet_AllStock.sterilizeDate, "
     "Import_Sheet_AllStock.productDate, Import_Sheet_AllStock.proRegCode, "
     "Import_Sheet_AllStock.sterilizeLot, Import_Sheet_AllStock.sterilizeExp, "
     "Import_Sheet_AllStock.serialCode"},
};

class SampleStockViews : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString path = dir.path() + "/sample.ztt";
        install::createSampleDataSheet(path);
        c = db::Connection::openUnchecked(path, false);
        for (const auto& v : kViews)
            c->createView(QString::fromUtf8(v[0]), QString::fromUtf8(v[1]));
    }
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> c;
};

TEST_F(SampleStockViews, LentGoodsStillOutAreTheOpenAuditedLines) {
    // Lent line (borrowDet id) -> quantity still out.
    QMap<int, double> out;
    for (const auto& r : c->query(
             QStringLiteral("SELECT stockProuductID, stockQuantity FROM Import_Sheet_BeiHuoStock")))
        out.insert(int(r.integer("stockProuductID")), r.number("stockQuantity"));
    const QMap<int, double> expected = {
        {1, 50},  // JH-0001 line 1: nothing came back
        {2, 20},  // line 2: 30 lent, 10 returned
        {3, 7},   // line 3: 12 lent, 5 invoiced
        {7, 6},   // JH-0002 line 4: no batch data
        {10, 5},  // JH-0005 line 1: 10 lent, 2 returned, 3 invoiced
        {11, 8}, {12, 20},
    };
    EXPECT_EQ(out, expected);
    // The line without batch data reads with the null replacements.
    const auto bare =
        c->queryOne(QStringLiteral("SELECT lot, proRegCode, serialCode, exp FROM "
                                   "Import_Sheet_BeiHuoStock WHERE stockProuductID=7"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->text("lot"), QString());
    EXPECT_EQ(bare->text("proRegCode"), QString());
    EXPECT_EQ(bare->number("exp"), 0.0);
    // A fully returned line is present in the chain with nothing out.
    EXPECT_EQ(
        c
            ->scalar(QStringLiteral(
                "SELECT stockQuantity FROM Import_Sheet_BeiHuoStock_sub WHERE stockProuductID=4"))
            .toDouble(),
        0.0);
}

TEST_F(SampleStockViews, FinalStockHasBothDirectionsAndSkipsReservedAndLentStoreLines) {
    EXPECT_GT(
        c->scalar(QStringLiteral("SELECT COUNT(*) FROM Import_Sheet_Final WHERE qty>0")).toInt(),
        50);
    EXPECT_GE(
        c->scalar(QStringLiteral("SELECT COUNT(*) FROM Import_Sheet_Final WHERE qty<0")).toInt(),
        3);
    EXPECT_EQ(
        c->scalar(QStringLiteral("SELECT COUNT(*) FROM Import_Sheet_AllStock WHERE storeID=-1"))
            .toInt(),
        0);
    EXPECT_GT(
        c->scalar(QStringLiteral("SELECT COUNT(*) FROM stockProduct WHERE storeID=-1")).toInt(), 0);
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM stockProduct WHERE stockProductID=0"))
                  .toInt(),
              1);
    const int all = c->scalar(QStringLiteral("SELECT COUNT(*) FROM Import_Sheet_AllStock")).toInt();
    const int real =
        c->scalar(QStringLiteral(
                      "SELECT COUNT(*) FROM stockProduct WHERE storeID<>-1 AND stockProductID>0"))
            .toInt();
    EXPECT_EQ(all, real + 7);
    // The first product's first batch in the main store: the stock line received twice at two
    // prices is summed with its price averaged; the two lent lines of that batch are summed too
    // (their blank texts read as '' where the stock line holds NULL, so they stay a row apart).
    const QString batch = QStringLiteral(
        " FROM Import_Sheet_Final WHERE productDesID=1 AND storeID=1 AND lot=(SELECT lot FROM "
        "borrowDet WHERE borrowDetID=1)");
    QList<double> qtys;
    for (const auto& r : c->query(QStringLiteral("SELECT qty, priceAmt") + batch + " ORDER BY qty"))
        qtys << r.number("qty");
    const double stockLines =
        c
            ->scalar(QStringLiteral(
                "SELECT SUM(stockQuantity) FROM stockProduct WHERE productDesID=1 AND storeID=1 "
                "AND stockProductID>0 AND lot=(SELECT lot FROM borrowDet WHERE borrowDetID=1)"))
            .toDouble();
    EXPECT_EQ(qtys, (QList<double>{stockLines, 50 + 20}));
    EXPECT_EQ(
        c->scalar(QStringLiteral(
                      "SELECT COUNT(*) FROM stockProduct WHERE productDesID=1 AND storeID=1 AND "
                      "stockProductID>0 AND lot=(SELECT lot FROM borrowDet WHERE borrowDetID=1)"))
            .toInt(),
        2);
    // Borrowing customers that still hold goods (the lending-customer list of the import).
    QStringList ids;
    for (const auto& r :
         c->query(QStringLiteral("SELECT DISTINCT customerID FROM borrow WHERE giveBackOverFlag=0 "
                                 "AND billKind=60 ORDER BY customerID")))
        ids << r.text("customerID");
    EXPECT_EQ(ids.join(','), QStringLiteral("1,5,10,13"));
}

}  // namespace
}  // namespace ds
