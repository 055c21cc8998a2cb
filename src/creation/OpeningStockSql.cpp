#include "creation/OpeningStockSql.h"

namespace ds::OpeningStockSql {
namespace {

// The columns of Import_Sheet_Final, in its order.
const char* const kFinalColumns =
    "storeID, productDesID, exp, lot, sterilizeDate, productDate, proRegCode, sterilizeLot, "
    "sterilizeExp, serialCode, qty, priceAmt";

// Which value of a final row goes into which column of productEnterRecordDet.
const char* const kDetailColumns =
    "productEnterRecordID, productDesID, exp, storeID, lot, sterilizeDate, productDate, price, "
    "quantity, proRegCode, sterilizeLot, sterilizeExp, serialCode, disc, goodsAmount, amount, "
    "qltDes, chkResult, certificate, stockQty, oriPrice, itemNo";
// The views put the zero date (the number 0) for a missing date; a real date is text, which is
// never equal to a number, so NULLIF turns back exactly the missing ones.
const char* const kDetailSource =
    "productDesID, NULLIF(exp, 0), storeID, lot, sterilizeDate, NULLIF(productDate, 0), "
    "priceAmt, qty, proRegCode, sterilizeLot, NULLIF(sterilizeExp, 0), serialCode, 100, "
    "priceAmt*qty, priceAmt*qty, '良好', '同意收货', '有', ABS(qty), priceAmt, "
    "ROW_NUMBER() OVER (ORDER BY rowid)";

QString filter(int billId) {
    return billId == 1 ? QStringLiteral("qty>0") : QStringLiteral("qty<0");
}

}  // namespace

QString RowsTable() { return QStringLiteral("Import_Sheet_FinalRows"); }

QString MaterialiseScript() {
    const QString cols = QString::fromLatin1(kFinalColumns);
    return QStringLiteral(
               "DROP TABLE IF EXISTS temp.%1; CREATE TEMP TABLE %1 (%2); "
               "INSERT INTO temp.%1 (%2) SELECT %2 FROM Import_Sheet_Final;")
        .arg(RowsTable(), cols);
}

QString AnyLineSql(int billId) {
    return QStringLiteral("SELECT EXISTS (SELECT 1 FROM temp.%1 WHERE %2)")
        .arg(RowsTable(), filter(billId));
}

QString DetailInsertSql(int billId, const QString& target) {
    return QStringLiteral(
               "INSERT INTO %1.productEnterRecordDet (%2) SELECT %3, %4 FROM temp.%5 WHERE %6 "
               "ORDER BY rowid")
        .arg(target, QString::fromUtf8(kDetailColumns), QString::number(billId),
             QString::fromUtf8(kDetailSource), RowsTable(), filter(billId));
}

QString HeaderInsertSql(const QString& target) {
    return QStringLiteral(
               "INSERT INTO %1.productEnterRecord (productEnterRecordID, productEnterRecordCode, "
               "enterDate, fundStateID, supplierID, systemDate, operatorID, priceAudtOperatorID, "
               "auditedDate, amount, disc, billKind, billState, editorID, editTime, "
               "gooldsAmount, wayBillID, wayBillState, priceType, isIOFinish, isDirectIO, "
               "remark) "
               "SELECT b.id, ?2, ?3, 2, 2, ?4, 1, 1, ?5, t.total, 100, ?6, -3, 1, ?7, t.total, "
               "-1, -22, -30, -1, -1, ?8 FROM (SELECT ?1 AS id) AS b, "
               "(SELECT IFNULL(SUM(amount), 0) AS total FROM %1.productEnterRecordDet "
               "WHERE productEnterRecordID=?1) AS t")
        .arg(target);
}

QString BillCounterSql(const QString& target) {
    return QStringLiteral("UPDATE %1.MAX_ID SET maxID=? WHERE tableName='productEnterRecord'")
        .arg(target);
}

QString DetailCounterSql(const QString& target) {
    return QStringLiteral(
               "UPDATE %1.MAX_ID SET maxID=(SELECT IFNULL(MAX(productEnterRecordDetID), 0) FROM "
               "%1.productEnterRecordDet) WHERE tableName='productEnterRecordDet'")
        .arg(target);
}

}  // namespace ds::OpeningStockSql
