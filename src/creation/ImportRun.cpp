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
// All of it is written in one transaction.
// A price list is meaningless without the products and partners it names, so a price selection
// brings them in. Suppliers alone are an import like any other.
#include <QLocale>

#include "app/ServerInstallation.h"
#include "creation/DataSheetCreator.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/FileModule.h"
#include "databook/store/SheetStore.h"
#include "platform/UserHost.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "platform/db/SheetFileCopy.h"
#include "platform/fs/FileOps.h"

namespace ds {

bool DataSheetCreator::IsImportRequested() const {
    return IsImportCustomer || IsImportPro || IsImportStock || IsImportSysSet ||
           IsImportPrintTmpl || IsImportSupplier || IsImportInPrice || IsImportOutPrice;
}

bool DataSheetCreator::IsImportNeeded() const {
    return !m_importPath.isEmpty() && IsImportRequested();
}

std::vector<DataSheetCreator::ImportStep> DataSheetCreator::ImportPlan(
    db::Connection& source) const {
    const bool products = IsImportPro || IsImportInPrice || IsImportOutPrice || IsImportStock;
    const bool suppliers = IsImportSupplier || IsImportInPrice;
    const bool customers = IsImportCustomer || IsImportOutPrice;
    std::vector<ImportStep> steps;
    auto add = [&steps](const char* table, const char* description, const QString& filter = {}) {
        steps.push_back({QString::fromLatin1(table), QString::fromUtf8(description), filter});
    };
    if (IsImportSysSet) {
        add("sysSetting", "系统设置");
        add("operator", "操作员");
        add("operatorRight", "操作员权限");
    }
    if (IsImportPrintTmpl) {
        add("printTemplate", "打印模板");
        add("printSetting", "打印设置");
    }
    if (products) {
        add("productCategory", "商品分类");
        add("productDes", "商品资料");
    }
    if (suppliers) add("supplier", "供应商资料");
    if (customers) add("customer", "客户资料");
    // The same rule as BorrowingCustomerIDs, evaluated by the engine on the source.
    if (!customers && !BorrowingCustomerIDs(source).isEmpty())
        add("customer", "借货客户资料",
            QStringLiteral("customerID IN (SELECT customerID FROM borrow WHERE "
                           "giveBackOverFlag=0 AND billKind=60)"));
    if (IsImportStock) add("store", "仓库资料");
    if (IsImportInPrice) add("lastInPrice", "上次采购交易价");
    if (IsImportOutPrice) add("lastOutPrice", "上次销售交易价");
    return steps;
}

int32_t DataSheetCreator::RunImport(std::unique_ptr<db::Connection>& target,
                                    const QString& targetPath) {
    if (!IsImportNeeded()) {
        target.reset();
        return 0;
    }
    try {
        dataBookCtler ctl;
        // A sheet the engine cannot read across files (on a server) is imported from a local
        // copy (the blank template filled by a streamed COPY), so the engine's own cross-file
        // insert does the import as for a file.
        const std::unique_ptr<FileOps::TempFile> local =
            SheetStore::of(m_importPath)
                .fileToRead(m_importPath,
                            PathJoin(ctl.DBFilesFolder(), QStringLiteral("import.zth")),
                            [](db::Connection& open, const QString& file) {
                                db::copySheetIntoFile(open, file, [] { host().processEvents(); });
                            });
        const QString sourcePath = local ? local->path() : m_importPath;
        auto source = ctl.OpenDataSheet(sourcePath);
        if (!source) {
            target.reset();
            return CreateResult::ErrImportFileInvalid;
        }
        const auto plan = ImportPlan(*source);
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
        for (const auto& s : plan) {
            weights.push_back(rowsOf(s.table) + 1);
            total += weights.back();
        }
        const qint64 stockRows = IsImportStock ? rowsOf(QStringLiteral("stockProduct")) + 1 : 0;
        total += stockRows;
        ProgressScope progress(QStringLiteral("正在导入数据..."), total);
        qint64 done = 0;
        db::StatementTicker ticker(*source, [&] { progress.step(done); });
        const QLocale numbers(QLocale::English, QLocale::UnitedStates);

        // Every table and the opening stock in one transaction on the source's connection, the
        // new file attached: one commit for the whole import, and a failure leaves the new
        // file as it was before the run.
        target.reset();
        db::Attachment attached(*source, targetPath, QStringLiteral("jetext"));
        // The new file is not in its place yet: the creator syncs it once, whole, before it
        // renames it there (see writeSheet).
        source->executeScript(QStringLiteral("PRAGMA jetext.synchronous=OFF"));
        db::Transaction tx(*source);
        for (size_t i = 0; i < plan.size(); ++i) {
            const auto& s = plan[i];
            progress.step(done, QStringLiteral("正在导入") + s.description + QStringLiteral("（") +
                                    numbers.toString(weights[i] - 1) + QStringLiteral(" 行）..."));
            const int32_t r = ImportTable(s.table, *source, target, targetPath, s.description,
                                          false, QVariant(), s.filter);
            if (r != 0) return r;
            done += weights[i];
        }
        if (IsImportStock) {
            progress.step(done, QStringLiteral("正在生成期初库存（") +
                                    numbers.toString(stockRows - 1) + QStringLiteral(" 行）..."));
            importStockThenCreateBProEntBill(*source, target, targetPath);
            done = total;
            progress.step(done);
        }
        tx.commit();
        return 0;
    }
    DS_RETHROW(QStringLiteral("DataSheetCreator"), QStringLiteral("RunImport"))
}

}  // namespace ds
