#include "platform/db/SheetFileCopy.h"

#include "platform/AppError.h"
#include "platform/ErrorCodes.h"
#include "platform/db/Connection.h"

namespace ds::db {
namespace {

const QString kCls = QStringLiteral("SheetFileCopy");

}  // namespace

void copySheetIntoFile(Connection& source, const QString& file, const std::function<void()>& tick,
                       const TableDigestSink& digested) {
    try {
        auto target = Connection::openUnchecked(file, false);
        target->executeScript(QStringLiteral("PRAGMA synchronous=OFF"));
        QStringList missing;
        const QStringList fileTables = target->tables();
        for (const QString& t : source.tables()) {
            bool found = false;
            for (const QString& f : fileTables)
                found = found || f.compare(t, Qt::CaseInsensitive) == 0;
            if (!found) missing << t;
        }
        if (!missing.isEmpty())
            throw AppError(ServerError::TemplateLacks, kCls,
                           QStringLiteral("空白模板中缺少服务器账套的数据表：") +
                               missing.join(QStringLiteral("、")));
        // Nor a column: a copy that left one out would lose its data without a word.
        for (const QString& t : fileTables) {
            if (!source.tableExists(t)) continue;
            const auto fileColumns = target->columns(t);
            for (const ColumnInfo& c : source.columns(t)) {
                bool found = false;
                for (const ColumnInfo& f : fileColumns)
                    found = found || f.name.compare(c.name, Qt::CaseInsensitive) == 0;
                if (!found) missing << t + QLatin1Char('.') + c.name;
            }
        }
        if (!missing.isEmpty())
            throw AppError(ServerError::TemplateLacks, kCls,
                           QStringLiteral("空白模板中缺少服务器账套的数据列：") +
                               missing.join(QStringLiteral("、")));
        Transaction tx(*target);
        for (const QString& t : fileTables) {
            target->execute(QStringLiteral("DELETE FROM [") + t + QLatin1Char(']'));
            if (!source.tableExists(t)) continue;
            if (digested)
                digested(t, copyTableRowsDigested(source, *target, t, tick));
            else
                copyTableRows(source, *target, t, tick);
        }
        tx.commit();
    }
    DS_RETHROW(kCls, QStringLiteral("copySheetIntoFile"))
}

}  // namespace ds::db
