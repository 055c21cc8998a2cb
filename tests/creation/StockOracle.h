#pragma once
// The opening stock a stock import must book, computed from the source rows line by line
// without the stock views, and the stock the opening bills of a sheet hold.
#include <map>
#include <tuple>

#include "platform/db/Connection.h"

namespace ds::test {

using StockKey = std::tuple<qint64, qint64, QString>;  // store, product, lot ('' for none)
using Stock = std::map<StockKey, double>;

// What the opening stock must hold, computed from the source rows without the views: every
// stock line outside store -1 and key 0, plus each line of an audited, open lending bill with
// what is still out after its audited returns and audited invoices.
inline Stock expectedStock(db::Connection& src) {
    Stock s;
    for (const auto& r :
         src.query("SELECT storeID, productDesID, lot, stockQuantity FROM stockProduct "
                   "WHERE storeID<>-1 AND stockProductID>0"))
        s[{r.integer("storeID"), r.integer("productDesID"), r.text("lot")}] +=
            r.number("stockQuantity");
    for (const auto& d :
         src.query("SELECT d.* FROM borrowDet d JOIN borrow b ON b.borrowID=d.borrowID "
                   "WHERE b.billKind=60 AND b.billState=-3 AND b.giveBackOverFlag=0")) {
        double out = d.number("stockQty");
        for (const auto& r :
             src.query("SELECT r.stockQty, rb.billState FROM borrowDet r JOIN borrow rb ON "
                       "rb.borrowID=r.borrowID WHERE r.referBillID=? AND r.referItemNo=? AND "
                       "r.referBillKind=60",
                       {d.value("borrowID"), d.value("itemNo")}))
            if (r.integer("billState") == -3) out -= r.number("stockQty");
        for (const auto& o :
             src.query("SELECT o.stockQty, ob.billState FROM orderDet o JOIN [order] ob ON "
                       "ob.orderID=o.orderID WHERE o.referBillID=? AND o.referItemNo=? AND "
                       "o.referBillKind=60",
                       {d.value("borrowID"), d.value("itemNo")}))
            if (o.integer("billState") == -3) out -= o.number("stockQty");
        if (out > 0) s[{d.integer("storeID"), d.integer("productDesID"), d.text("lot")}] += out;
    }
    for (auto it = s.begin(); it != s.end();) it = (it->second == 0) ? s.erase(it) : std::next(it);
    return s;
}

inline Stock billedStock(db::Connection& target) {
    Stock s;
    for (const auto& r :
         target.query("SELECT storeID, productDesID, lot, quantity FROM productEnterRecordDet"))
        s[{r.integer("storeID"), r.integer("productDesID"), r.text("lot")}] += r.number("quantity");
    return s;
}

}  // namespace ds::test
