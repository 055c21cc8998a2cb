#include "BigSource.h"

#include "installer/Installer.h"
#include "platform/db/Connection.h"

namespace ds::bench {

SourceSize SourceSize::scaled(double f) const {
    auto s = [f](int n) { return n * f < 1 ? 1 : static_cast<int>(n * f); };
    return {s(products), s(customers), s(suppliers), s(stockLines), s(lendingLines)};
}

void generateSource(const QString& path, const SourceSize& n) {
    install::createBlankDataSheet(path);
    auto c = db::Connection::openUnchecked(path, false);
    c->executeScript(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"));
    const QString seq =
        QStringLiteral("WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM s WHERE x<%1) ");
    auto run = [&](int count, const QString& body) { c->executeScript(seq.arg(count) + body); };

    c->executeScript(QStringLiteral(
        "DELETE FROM productCategory; DELETE FROM productDes; DELETE FROM customer; DELETE FROM "
        "supplier;"
        "DELETE FROM store; DELETE FROM stockProduct; DELETE FROM borrow; DELETE FROM borrowDet;"
        "DELETE FROM [order]; DELETE FROM orderDet; DELETE FROM lastInPrice; DELETE FROM "
        "lastOutPrice;"));
    run(50, QStringLiteral("INSERT INTO productCategory (categoryID, categoryCode, categoryName) "
                           "SELECT x, 'C'||x, '分类'||x FROM s;"));
    run(10, QStringLiteral("INSERT INTO store (storeID, storeCode, storeName) SELECT x, 'S'||x, "
                           "'仓库'||x FROM s;"));
    run(n.suppliers,
        QStringLiteral("INSERT INTO supplier (supplierID, supplierCode, name, tel, address) "
                       "SELECT x, 'G'||x, '供应商'||x, '0571-'||x, '地址'||x FROM s;"));
    run(n.products, QStringLiteral("INSERT INTO productDes (productDesID, productCode, "
                                   "productName, productSpec, unit, categoryID, categoryName, "
                                   "manufacturer, proRegCode, supplierID, inPrice, outPrice) "
                                   "SELECT x, 'P'||x, '商品'||x, 'φ'||(x%30)||'mm', "
                                   "'个', CASE WHEN x%10=0 THEN 0 ELSE x%50+1 END, CAST(x%50+1 AS "
                                   "TEXT), '厂家'||(x%500), '注'||x, "
                                   "x%%S+1, 10+x%90, 15+x%120 FROM s;")
                        .replace("%%S", "%" + QString::number(n.suppliers)));
    run(n.customers,
        QStringLiteral(
            "INSERT INTO customer (customerID, customerCode, name, tel, address, shippingType) "
            "SELECT x, 'K'||x, '客户'||x, '0571-'||x, '地址'||x, CASE WHEN x%3=0 THEN NULL ELSE 1 "
            "END FROM s;"));
    const QString products = QString::number(n.products);
    run(n.stockLines,
        QStringLiteral(
            "INSERT INTO stockProduct (stockProductID, productDesID, exp, supplierID, storeID, "
            "lot, enterDate, "
            "sterilizeDate, productDate, price, stockQuantity, proRegCode, sterilizeLot, "
            "sterilizeExp, serialCode) "
            "SELECT x, x%%P+1, CASE WHEN x%13=0 THEN NULL ELSE date('2027-01-01', '+'||(x%700)||' "
            "days')||' 00:00:00' END, "
            "x%7+1, CASE WHEN x%50=0 THEN -1 ELSE x%10+1 END, CASE WHEN x%17=0 THEN NULL ELSE "
            "'L'||(x%5) END, "
            "'2026-01-01 00:00:00', NULL, CASE WHEN x%3=0 THEN NULL ELSE '2025-06-01 00:00:00' "
            "END, 10+x%40, "
            "CASE WHEN x%997=0 THEN -2 ELSE x%20+1 END, '注'||(x%%P+1), NULL, NULL, NULL FROM s;")
            .replace("%%P", "%" + products));
    // Lending bills of five lines each; one bill in ten given back, one in twenty not audited.
    const int bills = n.lendingLines / 5 > 0 ? n.lendingLines / 5 : 1;
    run(bills, QStringLiteral("INSERT INTO borrow (borrowID, borrowCode, billKind, billState, "
                              "giveBackOverFlag, customerID, storeID) "
                              "SELECT x, 'JH'||x, 60, CASE WHEN x%20=0 THEN 0 ELSE -3 END, CASE "
                              "WHEN x%10=0 THEN 1 ELSE 0 END, "
                              "x%1000+1, x%10+1 FROM s;"));
    run(n.lendingLines, QStringLiteral("INSERT INTO borrowDet (borrowDetID, borrowID, itemNo, "
                                       "productDesID, exp, storeID, lot, costPrice, price, "
                                       "stockQty) SELECT x, (x-1)/5+1, (x-1)%5+1, (x*7)%%P+1, "
                                       "NULL, x%10+1, 'L'||(x%5), 12, 20, x%9+2 FROM s;")
                            .replace("%%P", "%" + products));
    // Returns: one in three lent lines partly given back, some returns not audited.
    const int returns = n.lendingLines / 3 > 0 ? n.lendingLines / 3 : 1;
    const QString base = QString::number(bills);
    const QString lineBase = QString::number(n.lendingLines);
    run(returns,
        QStringLiteral(
            "INSERT INTO borrow (borrowID, borrowCode, billKind, billState, giveBackOverFlag, "
            "customerID) "
            "SELECT %1+x, 'HH'||x, 61, CASE WHEN x%7=0 THEN 0 ELSE -3 END, 1, x%1000+1 FROM s;")
            .arg(base));
    run(returns,
        QStringLiteral("INSERT INTO borrowDet (borrowDetID, borrowID, itemNo, productDesID, "
                       "storeID, lot, costPrice, stockQty, "
                       "referBillID, referItemNo, referBillKind) SELECT %1+x, %2+x, 1, "
                       "d.productDesID, d.storeID, d.lot, 12, 1, "
                       "d.borrowID, d.itemNo, 60 FROM s JOIN borrowDet d ON d.borrowDetID=x*3;")
            .arg(lineBase, base));
    // Invoices of lent goods: one in four lines, some orders not audited.
    const int invoices = n.lendingLines / 4 > 0 ? n.lendingLines / 4 : 1;
    run(invoices,
        QStringLiteral(
            "INSERT INTO [order] (orderID, orderCode, billKind, billState, customerID) "
            "SELECT x, 'XS'||x, 20, CASE WHEN x%9=0 THEN 0 ELSE -3 END, x%1000+1 FROM s;"));
    run(invoices,
        QStringLiteral("INSERT INTO orderDet (orderDetID, orderID, itemNo, productDesID, storeID, "
                       "lot, price, stockQty, "
                       "referBillID, referItemNo, referBillKind) SELECT x, x, 1, d.productDesID, "
                       "d.storeID, d.lot, 20, 1, "
                       "d.borrowID, d.itemNo, 60 FROM s JOIN borrowDet d ON d.borrowDetID=x*4;"));
    run(n.products,
        QStringLiteral(
            "INSERT INTO lastInPrice (lastInPriceID, supplierID, productDesID, price, billDate) "
            "SELECT x, x%%S+1, x, 10+x%90, '2026-03-01 00:00:00' FROM s;")
            .replace("%%S", "%" + QString::number(n.suppliers)));
    run(n.customers,
        QStringLiteral(
            "INSERT INTO lastOutPrice (lastOutPriceID, customerID, productDesID, price, billDate) "
            "SELECT x, x, x%%P+1, 15+x%120, '2026-03-02 00:00:00' FROM s;")
            .replace("%%P", "%" + products));
    run(20, QStringLiteral("INSERT OR IGNORE INTO [operator] (operatorID, operatorCode, name) "
                           "SELECT x, 'op'||x, '操作员'||x FROM s;"));
    run(400, QStringLiteral(
                 "INSERT INTO operatorRight (operatorRightID, operatorID, rightCode, rightName) "
                 "SELECT x, (x-1)/20+1, 'R'||((x-1)%20), '权限' FROM s;"));
    run(30, QStringLiteral("INSERT INTO sysSetting (sysSettingID, settingKey, settingValue) "
                           "SELECT x, 'key'||x, 'v'||x FROM s;"));
    run(20, QStringLiteral(
                "INSERT INTO printTemplate (printTemplateID, billKind, templateName, templateData) "
                "SELECT x, x, '模板'||x, printf('%.*c', 2000, 'x') FROM s;"));
    run(20, QStringLiteral("INSERT INTO printSetting (printSettingID, billKind, printTemplateID) "
                           "SELECT x, x, x FROM s;"));
    c->executeScript(QStringLiteral("COMMIT;"));
}

}  // namespace ds::bench
