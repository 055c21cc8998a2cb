#include "creation/DbQueryStocks.h"

#include <optional>

#include "platform/db/Connection.h"
#include "platform/db/jet/JetSql.h"

namespace ds {

namespace {

const QString kZeroDateServer = QStringLiteral("'1899-12-30 00:00:00.000'");

QString nullToZeroDate(const QString& col, bool jet) {
    return jet ? QStringLiteral("IIf(%1 Is Null,CDate(0),%1)").arg(col)
               : QStringLiteral("ISNULL(%1,%2)").arg(col, kZeroDateServer);
}
QString nullToEmpty(const QString& col, bool jet) {
    return jet ? QStringLiteral("IIF(%1 Is Null,'',%1)").arg(col)
               : QStringLiteral("ISNULL(%1,'')").arg(col);
}
QString nullToZero(const QString& col, bool jet) {
    return jet ? QStringLiteral("IIf(%1 Is Null,0,%1)").arg(col)
               : QStringLiteral("ISNULL(%1,0)").arg(col);
}

// "x Is Null" is the engine's own test (IsNull() is a function call per row and value).
// The fifteen columns of a stock line, in stockProduct's order, with the null replacements.
// Both branches of Import_Sheet_AllStock use them, so a lent line and a stock line of the same
// batch fall into one group of Import_Sheet_Final (NULL and '' would not). The zero date stands
// for "no date" and is turned back into NULL on the bill.
QString stockLineColumns(const QString& t, const QString& id, const QString& enterDate,
                         const QString& price, const QString& qty, bool jet) {
    const QString c = t + QLatin1Char('.');
    return id + QStringLiteral(", ") + c + QStringLiteral("productDesID, ") +
           nullToZeroDate(c + QStringLiteral("exp"), jet) + QStringLiteral(" AS exp1, ") + c +
           QStringLiteral("supplierID, ") + c + QStringLiteral("storeID, ") +
           nullToEmpty(c + QStringLiteral("lot"), jet) + QStringLiteral(" AS lot1, ") + enterDate +
           QStringLiteral(" AS enterDate, ") +
           nullToEmpty(c + QStringLiteral("sterilizeDate"), jet) +
           QStringLiteral(" AS sterilizeDate1, ") +
           nullToZeroDate(c + QStringLiteral("productDate"), jet) +
           QStringLiteral(" AS productDate1, ") + price + QStringLiteral(" AS price, ") + qty +
           QStringLiteral(" AS stockQuantity, ") +
           nullToEmpty(c + QStringLiteral("proRegCode"), jet) +
           QStringLiteral(" AS proRegCode1, ") +
           nullToEmpty(c + QStringLiteral("sterilizeLot"), jet) +
           QStringLiteral(" AS sterilizeLot1, ") +
           nullToZeroDate(c + QStringLiteral("sterilizeExp"), jet) +
           QStringLiteral(" AS sterilizeExp1, ") +
           nullToEmpty(c + QStringLiteral("serialCode"), jet) + QStringLiteral(" AS serialCode1 ");
}

const char* const kSubColumns =
    "SELECT Import_Sheet_BeiHuoStock_sub1.stockProuductID, "
    "Import_Sheet_BeiHuoStock_sub1.productDesID, "
    "Import_Sheet_BeiHuoStock_sub1.exp1 AS exp, Import_Sheet_BeiHuoStock_sub1.supplierID, "
    "Import_Sheet_BeiHuoStock_sub1.storeID, Import_Sheet_BeiHuoStock_sub1.lot1 AS lot, "
    "Import_Sheet_BeiHuoStock_sub1.enterDate, Import_Sheet_BeiHuoStock_sub1.sterilizeDate1 AS "
    "sterilizeDate, "
    "Import_Sheet_BeiHuoStock_sub1.productDate1 AS productDate, "
    "Import_Sheet_BeiHuoStock_sub1.price, "
    "Import_Sheet_BeiHuoStock_sub1.stockQuantity, Import_Sheet_BeiHuoStock_sub1.proRegCode1 AS "
    "proRegCode, "
    "Import_Sheet_BeiHuoStock_sub1.sterilizeLot1 AS sterilizeLot, "
    "Import_Sheet_BeiHuoStock_sub1.sterilizeExp1 AS sterilizeExp, "
    "Import_Sheet_BeiHuoStock_sub1.serialCode1 AS serialCode"
    " FROM Import_Sheet_BeiHuoStock_sub1";

const char* const kGroupColumns =
    "Import_Sheet_AllStock.storeID, Import_Sheet_AllStock.productDesID, Import_Sheet_AllStock.exp, "
    "Import_Sheet_AllStock.lot, Import_Sheet_AllStock.sterilizeDate, "
    "Import_Sheet_AllStock.productDate, "
    "Import_Sheet_AllStock.proRegCode, Import_Sheet_AllStock.sterilizeLot, "
    "Import_Sheet_AllStock.sterilizeExp, Import_Sheet_AllStock.serialCode";

}  // namespace

// Lines of audited, not fully returned lending bills with what is still out. Returns and orders
// are summed per lending line in their own subqueries: joining them line by line would count a
// lending line once per return, and testing the returned bill's state in WHERE would drop the
// lending line altogether when one of its returns is not audited yet.
QString DbQueryStocks::LendingLinesSql() const {
    const bool jet = IsJetForm;
    const QString stillOut = QStringLiteral("borrowDet.stockQty-(%1+%2)")
                                 .arg(nullToZero(QStringLiteral("returned.qty"), jet),
                                      nullToZero(QStringLiteral("invoiced.qty"), jet));
    return QStringLiteral(" SELECT ") +
           stockLineColumns(QStringLiteral("borrowDet"),
                            QStringLiteral("borrowDet.borrowDetID AS stockProuductID"),
                            QStringLiteral("0"), QStringLiteral("borrowDet.costPrice"), stillOut,
                            jet) +
           QStringLiteral(
               " FROM ((borrow INNER JOIN borrowDet ON borrow.borrowID = borrowDet.borrowID)"
               " LEFT JOIN (SELECT borrowDet_1.referBillID, borrowDet_1.referItemNo, "
               "SUM(borrowDet_1.stockQty) AS qty"
               " FROM borrowDet AS borrowDet_1 INNER JOIN borrow AS borrow_1 ON "
               "borrowDet_1.borrowID = borrow_1.borrowID"
               " WHERE borrow_1.billState=-3 AND borrowDet_1.referBillKind=60"
               " GROUP BY borrowDet_1.referBillID, borrowDet_1.referItemNo) AS returned"
               " ON (borrowDet.itemNo = returned.referItemNo) AND (borrowDet.borrowID = "
               "returned.referBillID))"
               " LEFT JOIN (SELECT orderDet.referBillID, orderDet.referItemNo, "
               "SUM(orderDet.stockQty) AS qty"
               " FROM orderDet INNER JOIN [order] ON orderDet.orderID = [order].orderID"
               " WHERE [order].billState=-3 AND orderDet.referBillKind=60"
               " GROUP BY orderDet.referBillID, orderDet.referItemNo) AS invoiced"
               " ON (borrowDet.itemNo = invoiced.referItemNo) AND (borrowDet.borrowID = "
               "invoiced.referBillID)"
               " WHERE borrow.billKind=60 AND borrow.billState=-3 AND borrow.giveBackOverFlag=0");
}

std::vector<DbQuery> DbQueryStocks::Queries() const {
    std::vector<DbQuery> q;
    q.push_back({QStringLiteral("Import_Sheet_BeiHuoStock_sub1"), LendingLinesSql()});
    q.push_back({QStringLiteral("Import_Sheet_BeiHuoStock_sub"), QString::fromUtf8(kSubColumns)});
    q.push_back(
        {QStringLiteral("Import_Sheet_BeiHuoStock"),
         QStringLiteral("SELECT * From Import_Sheet_BeiHuoStock_sub WHERE stockQuantity>0")});
    // Real stock lines get the same null replacements as the lent ones (see stockLineColumns).
    q.push_back({QStringLiteral("Import_Sheet_AllStock"),
                 QStringLiteral("SELECT * FROM Import_Sheet_BeiHuoStock UNION ALL SELECT ") +
                     stockLineColumns(QStringLiteral("stockProduct"),
                                      QStringLiteral("stockProduct.stockProductID"),
                                      QStringLiteral("stockProduct.enterDate"),
                                      QStringLiteral("stockProduct.price"),
                                      QStringLiteral("stockProduct.stockQuantity"), IsJetForm) +
                     QStringLiteral("FROM stockProduct WHERE storeID<>-1 AND stockProductID>0")});
    q.push_back({QStringLiteral("Import_Sheet_Final"),
                 QStringLiteral("SELECT ") + QString::fromUtf8(kGroupColumns) +
                     QStringLiteral(", Sum(Import_Sheet_AllStock.stockQuantity) AS qty, "
                                    "Avg(Import_Sheet_AllStock.price) AS priceAmt"
                                    " From Import_Sheet_AllStock GROUP BY ") +
                     QString::fromUtf8(kGroupColumns)});
    q.push_back({QStringLiteral("Import_Sheet_Flag"),
                 QStringLiteral("SELECT TOP 1 stockProduct.stockProductID FROM stockProduct")});
    return q;
}

void DbQueryStocks::AddView(db::Connection& conn) const {
    const auto queries = Queries();
    try {
        // Inside an import run the views join the run's transaction.
        std::optional<db::Transaction> tx;
        if (!conn.inTransaction()) tx.emplace(conn);
        for (const auto& q : queries) {
            const bool present =
                conn.scalar(
                        QStringLiteral(
                            "SELECT COUNT(*) FROM temp.sqlite_schema WHERE type='view' AND name=?"),
                        {q.Name})
                    .toInt() > 0;
            if (present) continue;
            try {
                conn.executeScript(QStringLiteral("CREATE TEMP VIEW [") + q.Name +
                                   QStringLiteral("] AS ") + db::translateJet(q.SQL));
            } catch (AppError& e) {
                e.setDescription(QStringLiteral("添加视图[") + q.Name +
                                 QStringLiteral("]失败。\r\n\r\n原因：") + e.description());
                throw;
            }
        }
        if (tx) tx->commit();
    }
    DS_RETHROW(QStringLiteral("DbQueryStocks"), QStringLiteral("AddView"))
}

}  // namespace ds
