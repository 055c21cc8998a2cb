// The opening stock of a new data sheet: the source's stock (lent goods still out included),
// summed per store, product and batch by the stock views, booked as one system-made goods
// receipt per direction: bill 1 for what is there (inbound), bill 2 for negative stock.
#include <QDateTime>
#include <optional>

#include "creation/DataSheetCreator.h"
#include "creation/DbQueryStocks.h"
#include "creation/OpeningStockSql.h"
#include "platform/Clock.h"
#include "platform/UserHost.h"
#include "platform/db/Connection.h"

namespace ds {

namespace {

const QString kCls = QStringLiteral("DataSheetCreator");
const QString kOp = QStringLiteral("importStockThenCreateBProEntBill");
const QString kTarget = QStringLiteral("jetext");

}  // namespace

// The views live on the source connection only (temporary views), so the final stock is
// computed there once, into a temporary table, and both bills are written from it into the new
// data sheet attached to that connection, in one transaction: the import run's, when it has one
// open, so the new sheet gets every table and both bills or nothing.
void DataSheetCreator::importStockThenCreateBProEntBill(db::Connection& views,
                                                        std::unique_ptr<db::Connection>& bills,
                                                        const QString& targetPath) {
    using namespace OpeningStockSql;
    if (events.BeforeImportingData) events.BeforeImportingData(QStringLiteral("期初库存"));
    try {
        // Only views of this connection count: a view chain stored in the source file by an
        // older program would be the faulty one, and the temporary views shadow it.
        DbQueryStocks stocks;
        stocks.IsJetForm = true;
        stocks.AddView(views);
        // The engine writes into the new file through this connection; the creator's own
        // connection to it must not be in the way.
        bills.reset();
        db::Attachment attached(views, targetPath, kTarget);
        std::optional<db::Transaction> tx;
        if (!views.inTransaction()) tx.emplace(views);

        views.executeScript(MaterialiseScript());
        host().processEvents();
        const QDateTime now = Clock::now();
        const QDateTime today(now.date(), QTime(0, 0));
        const QString remark = QStringLiteral("创建本账套时，从源账套“") + m_importPath +
                               QStringLiteral("”导入库存，生成期初库存时，由系统自动创建的单据。");
        int lastBill = 0;
        for (int billId : {1, 2}) {
            if (views.scalar(AnyLineSql(billId)).toInt() == 0) continue;
            views.execute(DetailInsertSql(billId, kTarget));
            const QString code = QStringLiteral("RK") + now.toString(QStringLiteral("yyyy")) +
                                 QLatin1Char('-') + now.toString(QStringLiteral("MM")) +
                                 QStringLiteral("-0000") + QString::number(billId);
            views.execute(HeaderInsertSql(kTarget),
                          {billId, code, today, now, now, billId == 1 ? 8 : 9, now, remark});
            lastBill = billId;
        }
        if (lastBill != 0) {
            views.execute(BillCounterSql(kTarget), {lastBill});
            // The detail keys were handed out by the engine; the counter must not offer them
            // again.
            views.execute(DetailCounterSql(kTarget));
        }
        views.executeScript(QStringLiteral("DROP TABLE temp.") + RowsTable());
        if (tx) tx->commit();
    } catch (AppError& e) {
        e.setDescription(QStringLiteral("导入期初库存时出错。\r\n\r\n") + e.description());
        e.extendSource(kCls, kOp);
        throw;
    }
}

}  // namespace ds
