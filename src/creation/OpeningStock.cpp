// The opening stock of a new data sheet: the source's stock (lent goods still out included),
// summed per store, product and batch by the stock views, booked as one system-made goods
// receipt per direction: bill 1 for what is there (inbound), bill 2 for negative stock.
#include <QDateTime>

#include "creation/DataSheetCreator.h"
#include "creation/DbQueryStocks.h"
#include "creation/OpeningStockSql.h"

namespace ds {

namespace {

const QString kCls = QStringLiteral("DataSheetCreator");
const QString kOp = QStringLiteral("importStockThenCreateBProEntBill");

using OpeningStockSql::kDetailColumns;
using OpeningStockSql::kDetailSource;

}  // namespace

// The views live on the source connection only (temporary views), so rows are selected there and
// the bill is written into the new data sheet: the detail rows by the engine's cross-database
// insert, the header, numbering and totals on the bill connection.
void DataSheetCreator::importStockThenCreateBProEntBill(bool inbound, db::Connection& views,
                                                        std::unique_ptr<db::Connection>& bills,
                                                        const QString& targetPath,
                                                        const QVariant& passThrough) {
    try {
        const int billId = inbound ? 1 : 2;
        const QString filter =
            QStringLiteral("qty ") + (inbound ? QStringLiteral(">0") : QStringLiteral("<0"));

        // Only views of this connection count: a view chain stored in the source file by an
        // older program would be the faulty one, and the temporary views shadow it.
        DbQueryStocks stocks;
        stocks.IsJetForm = true;
        stocks.AddView(views);
        if (!views.queryOne(QStringLiteral("SELECT TOP 1 storeID FROM Import_Sheet_Final WHERE ") +
                            filter))
            return;

        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime today(now.date(), QTime(0, 0));

        const int32_t r = ImportTable(
            QStringLiteral("productEnterRecordDet"), views, bills, targetPath,
            QStringLiteral("期初库存"), true, passThrough, filter, true,
            DbQueryStocks::FinalViewName(),
            QStringLiteral(" ") + QString::number(billId) + QString::fromUtf8(kDetailSource),
            QString::fromUtf8(kDetailColumns));
        if (r != 0)
            throw AppError(23946,
                           QStringLiteral("DataSheetCreator.importStockThenCreateBProEntBill"),
                           QStringLiteral("导入期初库存时出错"));

        if (!bills || !bills->isOpen()) bills = reopen(targetPath, db::Credentials{});
        db::Connection& b = *bills;
        // Only this bill's lines, and only values not after the zero date need the conversion:
        // the other lines were cleared with their own bill, real dates are left at once.
        for (const char* column : {"exp", "productDate", "sterilizeExp"}) {
            const QString c = QString::fromLatin1(column);
            b.execute(QStringLiteral("UPDATE productEnterRecordDet SET ") + c +
                          QStringLiteral(" = NULL WHERE ") +
                          QStringLiteral("productEnterRecordID=? AND NOT ([") + c +
                          QStringLiteral("] > 0) AND ") + QStringLiteral("CDATE(IIF(ISNULL([") + c +
                          QStringLiteral("]), 0, [") + c + QStringLiteral("]))=0"),
                      {billId});
        }

        const QString code = QStringLiteral("RK") + now.toString(QStringLiteral("yyyy")) +
                             QLatin1Char('-') + now.toString(QStringLiteral("MM")) +
                             (inbound ? QStringLiteral("-00001") : QStringLiteral("-00002"));
        const QString remark = QStringLiteral("创建本账套时，从源账套“") + m_importPath +
                               QStringLiteral("”导入库存，生成期初库存时，由系统自动创建的单据。");
        db::Transaction tx(b);
        b.execute(
            QStringLiteral(
                "INSERT INTO productEnterRecord ( productEnterRecordID, productEnterRecordCode, "
                "enterDate, "
                "fundStateID, supplierID, systemDate, operatorID, priceAudtOperatorID, "
                "auditedDate, amount, "
                "disc, billKind, billState, editorID, editTime, gooldsAmount, wayBillID, "
                "wayBillState, "
                "priceType, isIOFinish, isDirectIO, [remark] )"
                "SELECT ? AS EXP1, ? AS EXP2, ? AS EXP3, 2 AS EXP4, 2 AS EXP5, ? AS EXP6, 1 AS "
                "EXP7, "
                "1 AS EXP8, ? AS EXP9, 0 AS EXP10, 100 AS EXP11, ? AS EXP12, -3 AS EXP13, 1 AS "
                "EXP14, "
                "? AS EXP15, 0 AS EXP16, -1 AS EXP17, -22 AS EXP18, -30 AS EXP19, -1 AS EXP20, "
                "-1 AS EXP21, ? AS EXP22"),
            {billId, code, today, now, now, inbound ? 8 : 9, now, remark});

        // Lines are numbered in the order they were written.
        b.execute(QStringLiteral("UPDATE productEnterRecordDet SET itemNo = numbered.n FROM "
                                 "(SELECT productEnterRecordDetID "
                                 "AS id, ROW_NUMBER() OVER (ORDER BY productEnterRecordDetID) AS n "
                                 "FROM productEnterRecordDet "
                                 "WHERE productEnterRecordID=?) AS numbered WHERE "
                                 "productEnterRecordDet.productEnterRecordDetID "
                                 "= numbered.id"),
                  {billId});

        const auto total =
            b.queryOne(QStringLiteral("SELECT SUM(amount) as amt FROM productEnterRecordDet WHERE "
                                      "productEnterRecordID=?"),
                       {billId});
        const double amt = total ? total->number(QStringLiteral("amt")) : 0.0;
        b.execute(QStringLiteral("UPDATE productEnterRecord SET amount=?, gooldsAmount=? WHERE "
                                 "productEnterRecordID=?"),
                  {amt, amt, billId});

        b.execute(QStringLiteral("UPDATE MAX_ID SET maxID=? WHERE tableName='productEnterRecord'"),
                  {billId});
        // The detail keys were handed out by the engine; the counter must not offer them again.
        b.execute(QStringLiteral(
            "UPDATE MAX_ID SET maxID=(SELECT IIF(ISNULL(MAX(productEnterRecordDetID)),0,"
            "MAX(productEnterRecordDetID)) FROM productEnterRecordDet) "
            "WHERE tableName='productEnterRecordDet'"));
        tx.commit();
    }
    DS_RETHROW(kCls, kOp)
}

}  // namespace ds
