// Copying one table from a source data sheet into a new one. The engine does the copy itself
// (one insert from a SELECT on the source connection into the attached new file); no row passes
// through here.
#include "app/modGlobal.h"
#include "creation/DataSheetCreator.h"
#include "databook/dataBookCtler.h"
#include "platform/UserHost.h"

namespace ds {

namespace {

const QString kCls = QStringLiteral("DataSheetCreator");
// The alias of the new data sheet on the source's connection.
const QString kTarget = QStringLiteral("jetext");

QString bracket(const QString& name) { return QLatin1Char('[') + name + QLatin1Char(']'); }

void showMessage(const QString& text, MsgIcon icon) {
    BusyCursor::Pause pause;
    MsgBox(text, icon, MsgButtons::Ok, QStringLiteral("无法完成向导"));
}

}  // namespace

bool DataSheetCreator::ColumnExists(const std::vector<db::ColumnInfo>& columns,
                                    const QString& name) {
    for (const auto& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

int DataSheetCreator::BuildInsertSelect(db::Connection& source, const QString& targetPath,
                                        const QVariant& /*passThrough*/, const QString& tableName,
                                        const QString& columnList, const QString& filter,
                                        const QString& sourceTable, const QString& sourceColumns) {
    const QString columns = sourceColumns.isEmpty() ? columnList : sourceColumns;
    const QString from = sourceTable.isEmpty() ? tableName : sourceTable;
    QString select = QStringLiteral("SELECT ");
    select += columns.isEmpty() ? QStringLiteral("*") : columns;
    select += QStringLiteral(" FROM [") + from + QStringLiteral("]");
    if (!filter.trimmed().isEmpty()) select += QStringLiteral(" WHERE ") + filter;
    return source.insertInto(targetPath, tableName, columnList, select);
}

int32_t DataSheetCreator::ImportTable(const QString& tableName, db::Connection& source,
                                      std::unique_ptr<db::Connection>& target,
                                      const QString& targetPath, const QString& description,
                                      bool skipCounterUpdate, const QVariant& passThrough,
                                      const QString& filter, bool keepRows,
                                      const QString& sourceTable, const QString& sourceColumns,
                                      const QString& columnList) {
    if (events.BeforeImportingData) events.BeforeImportingData(description);
    bool lookingUp = true;
    try {
        // The engine writes into the new file itself, through the source's connection with the
        // new file attached; the creator's own connection to it must not be in the way. Inside
        // an import run the file is attached (and the transaction open) already.
        target.reset();
        db::Attachment attached(source, targetPath, kTarget);
        const auto sourceColumnsInfo = source.columns(tableName, QStringLiteral("main"));
        const auto targetColumnsInfo = source.columns(tableName, kTarget);
        lookingUp = false;

        QString columns = columnList;
        if (columns.isEmpty()) {
            QStringList kept;
            for (const auto& c : sourceColumnsInfo)
                if (ColumnExists(targetColumnsInfo, c.name)) kept << bracket(c.name);
            columns = kept.join(QLatin1Char(','));
        }
        QString key;
        for (const auto& c : sourceColumnsInfo) {
            if (c.primaryKey) {
                key = bracket(c.name);
                break;
            }
        }
        const QString table = kTarget + QLatin1Char('.') + bracket(tableName);
        if (!keepRows) source.execute(QStringLiteral("DELETE FROM ") + table);

        host().processEvents();
        BuildInsertSelect(source, targetPath, passThrough, tableName, columns, filter, sourceTable,
                          sourceColumns);

        if (!key.isEmpty() && !skipCounterUpdate) {
            const QVariant max = source.scalar(QStringLiteral("SELECT MAX(") + key +
                                               QStringLiteral(") FROM ") + table);
            const qint32 value = max.isNull() ? 0 : static_cast<qint32>(max.toLongLong());
            const int n = source.execute(QStringLiteral("UPDATE ") + kTarget +
                                             QStringLiteral(".[MAX_ID] SET [maxID]=? WHERE "
                                                            "[tableName]=?"),
                                         {value, tableName});
            // A template without the counter row would let the next key repeat an imported one.
            if (n == 0)
                source.execute(QStringLiteral("INSERT INTO ") + kTarget +
                                   QStringLiteral(".[MAX_ID] ([tableName],[maxID]) VALUES (?,?)"),
                               {tableName, value});
        }
        if (tableName.compare(QStringLiteral("productDes"), Qt::CaseInsensitive) == 0) {
            // Only names that are whole numbers are category keys (of digits alone, CAST gives
            // the number CINT would, without a call into the program per row).
            source.execute(QStringLiteral("UPDATE ") + kTarget +
                           QStringLiteral(".productDes SET categoryID=categoryName WHERE "
                                          "TRIM(categoryName)<>'' AND TRIM(categoryName) NOT "
                                          "GLOB '*[^0-9]*' AND "
                                          "categoryID<>CAST(categoryName AS INTEGER)"));
        } else if (tableName.compare(QStringLiteral("customer"), Qt::CaseInsensitive) == 0) {
            source.execute(QStringLiteral("UPDATE ") + kTarget +
                           QStringLiteral(".[customer] SET [shippingType]=0 WHERE "
                                          "[shippingType] IS NULL"));
        }
        return 0;
    } catch (const AppError& e) {
        if (e.number() == ErrNo::ItemNotFound) {
            if (!lookingUp) return 0;
            QString text = QStringLiteral("导入数据“") + tableName +
                           QStringLiteral("”时发生错误，操作无法继续");
            if (!e.description().isEmpty())
                text += QStringLiteral("\r\n\r\n内部错误:") + e.description();
            showMessage(text, MsgIcon::Exclamation);
            return CreateResult::ErrImportFileInvalid;
        }
        showMessage(QStringLiteral("导入 ") + tableName + QStringLiteral(" 数据发生异常\r\n\r\n") +
                        e.description(),
                    MsgIcon::Critical);
        return CreateResult::ErrImportFailed;
    }
}

QString DataSheetCreator::BorrowingCustomerIDs(db::Connection& conn) const {
    if (!IsImportStock || IsImportCustomer) return QString();
    try {
        const auto count = conn.queryOne(QStringLiteral(
            "SELECT COUNT(stockProductID) as recCount FROM stockProduct WHERE storeID=-1"));
        if (!count || count->integer(QStringLiteral("recCount")) <= 0) return QString();
        QStringList ids;
        for (const auto& r : conn.query(QStringLiteral("SELECT DISTINCT customerID FROM borrow "
                                                       "WHERE giveBackOverFlag=0 AND billKind=60")))
            ids << r.text(QStringLiteral("customerID"));
        return ids.join(QLatin1Char(','));
    }
    DS_RETHROW(kCls, QStringLiteral("BorrowingCustomerIDs"))
}

}  // namespace ds
