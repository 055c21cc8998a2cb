// The import run of a new data sheet: which tables each selection copies from the source data
// sheet, in which order, and the opening stock at the end.
//
// Order (each table through ImportTable, which first empties the target table):
//   1. system settings:  sysSetting, operator, operatorRight          (IsImportSysSet)
//   2. print settings:   printTemplate, printSetting                  (IsImportPrintTmpl)
//   3. products:         productCategory, productDes                  (IsImportPro, and every
//                        selection that refers to products: in-prices, out-prices, stock)
//   4. suppliers:        supplier                                     (IsImportSupplier, in-prices)
//   5. customers:        customer                                     (IsImportCustomer,
//   out-prices);
//                        with stock but without customers, only the customers that still hold
//                        lent goods (BorrowingCustomerIDs), so the lending history stays readable
//   6. stores:           store                                        (stock: the bills name them)
//   7. last prices:      lastInPrice (IsImportInPrice), lastOutPrice (IsImportOutPrice)
//   8. opening stock:    bill 1 (inbound) and bill 2 (outbound) from the stock views
// A price list is meaningless without the products and partners it names, so a price selection
// brings them in. Suppliers alone are an import like any other.
#include <QLocale>

#include "creation/DataSheetCreator.h"
#include "databook/dataBookCtler.h"
#include "platform/UserHost.h"
#include "platform/db/Maintenance.h"

namespace ds {

namespace {

struct TableStep {
    const char* table;
    const char* description;
};

}  // namespace

bool DataSheetCreator::IsImportRequested() const {
    return IsImportCustomer || IsImportPro || IsImportStock || IsImportSysSet ||
           IsImportPrintTmpl || IsImportSupplier || IsImportInPrice || IsImportOutPrice;
}

bool DataSheetCreator::IsImportNeeded() const {
    return !m_importPath.isEmpty() && IsImportRequested();
}

int32_t DataSheetCreator::RunImport(std::unique_ptr<db::Connection>& target,
                                    const QString& targetPath) {
    if (!IsImportNeeded()) {
        target.reset();
        return 0;
    }
    try {
        dataBookCtler ctl;
        auto source = ctl.OpenDataSheet(m_importPath);
        if (!source) {
            target.reset();
            return CreateResult::ErrImportFileInvalid;
        }
        const bool products = IsImportPro || IsImportInPrice || IsImportOutPrice || IsImportStock;
        const bool suppliers = IsImportSupplier || IsImportInPrice;
        const bool customers = IsImportCustomer || IsImportOutPrice;

        std::vector<TableStep> steps;
        if (IsImportSysSet) {
            steps.push_back({"sysSetting", "系统设置"});
            steps.push_back({"operator", "操作员"});
            steps.push_back({"operatorRight", "操作员权限"});
        }
        if (IsImportPrintTmpl) {
            steps.push_back({"printTemplate", "打印模板"});
            steps.push_back({"printSetting", "打印设置"});
        }
        if (products) {
            steps.push_back({"productCategory", "商品分类"});
            steps.push_back({"productDes", "商品资料"});
        }
        if (suppliers) steps.push_back({"supplier", "供应商资料"});
        if (customers) steps.push_back({"customer", "客户资料"});
        // Progress in rows: each table weighs its rows (and one for itself), the opening stock
        // the stock lines.
        const auto rowsOf = [&source](const QString& table) -> qint64 {
            try {
                return source
                    ->scalar(QStringLiteral("SELECT COUNT(*) FROM [") + table + QStringLiteral("]"))
                    .toLongLong();
            } catch (const AppError&) {
                return 0;  // the import itself reports a missing table
            }
        };
        std::vector<qint64> weights;
        qint64 total = 0;
        for (const auto& s : steps) {
            weights.push_back(rowsOf(QString::fromLatin1(s.table)) + 1);
            total += weights.back();
        }
        const qint64 stockRows = IsImportStock ? rowsOf(QStringLiteral("stockProduct")) + 1 : 0;
        total += stockRows;
        ProgressScope progress(QStringLiteral("正在导入数据..."), total);
        qint64 done = 0;
        db::StatementTicker ticker(*source, [&] { progress.step(done); });
        const QLocale numbers(QLocale::English, QLocale::UnitedStates);
        for (size_t i = 0; i < steps.size(); ++i) {
            const auto& s = steps[i];
            progress.step(done, QStringLiteral("正在导入") + QString::fromUtf8(s.description) +
                                    QStringLiteral("（") + numbers.toString(weights[i] - 1) +
                                    QStringLiteral(" 行）..."));
            const int32_t r = ImportTable(QString::fromLatin1(s.table), *source, target, targetPath,
                                          QString::fromUtf8(s.description));
            if (r != 0) return r;
            done += weights[i];
        }
        if (!customers && !BorrowingCustomerIDs(*source).isEmpty()) {
            // The same rule as BorrowingCustomerIDs, evaluated by the engine on the source.
            const int32_t r =
                ImportTable(QStringLiteral("customer"), *source, target, targetPath,
                            QStringLiteral("借货客户资料"), false, QVariant(),
                            QStringLiteral("customerID IN (SELECT customerID FROM borrow WHERE "
                                           "giveBackOverFlag=0 AND billKind=60)"));
            if (r != 0) return r;
        }
        if (IsImportStock) {
            const int32_t r = ImportTable(QStringLiteral("store"), *source, target, targetPath,
                                          QStringLiteral("仓库资料"));
            if (r != 0) return r;
        }
        if (IsImportInPrice) {
            const int32_t r = ImportTable(QStringLiteral("lastInPrice"), *source, target,
                                          targetPath, QStringLiteral("上次采购交易价"));
            if (r != 0) return r;
        }
        if (IsImportOutPrice) {
            const int32_t r = ImportTable(QStringLiteral("lastOutPrice"), *source, target,
                                          targetPath, QStringLiteral("上次销售交易价"));
            if (r != 0) return r;
        }
        if (IsImportStock) {
            progress.step(done, QStringLiteral("正在生成期初库存（") +
                                    numbers.toString(stockRows - 1) + QStringLiteral(" 行）..."));
            importStockThenCreateBProEntBill(true, *source, target, targetPath);
            done += stockRows / 2;
            progress.step(done);
            host().processEvents();
            importStockThenCreateBProEntBill(false, *source, target, targetPath);
            done = total;
            progress.step(done);
        }
        target.reset();
        return 0;
    }
    DS_RETHROW(QStringLiteral("DataSheetCreator"), QStringLiteral("RunImport"))
}

}  // namespace ds
