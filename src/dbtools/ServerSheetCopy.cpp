#include "dbtools/ServerSheetCopy.h"

#include "platform/AppError.h"
#include "platform/db/Connection.h"
#include "platform/db/TableDigest.h"

namespace ds::ServerSheetCopy {
namespace {

const QString kCls = QStringLiteral("ServerSheetCopy");

}  // namespace

void upload(const QString& file, const db::PgServer& server, const QString& database,
            const std::function<void()>& tick, const db::TableDigestSink& digested) {
    try {
        server.createFromFile(file, database, tick, digested);
    }
    DS_RETHROW(kCls, QStringLiteral("upload"))
}

void download(const db::PgServer& server, const QString& database, const QString& file,
              const std::function<void()>& tick) {
    try {
        auto source = server.open(database);
        download(*source, file, tick);
    }
    DS_RETHROW(kCls, QStringLiteral("download"))
}

void download(db::Connection& source, const QString& file, const std::function<void()>& tick,
              const db::TableDigestSink& digested) {
    try {
        auto target = db::Connection::openUnchecked(file, false);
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
            for (const db::ColumnInfo& c : source.columns(t)) {
                bool found = false;
                for (const db::ColumnInfo& f : fileColumns)
                    found = found || f.name.compare(c.name, Qt::CaseInsensitive) == 0;
                if (!found) missing << t + QLatin1Char('.') + c.name;
            }
        }
        if (!missing.isEmpty())
            throw AppError(ServerError::TemplateLacks, kCls,
                           QStringLiteral("空白模板中缺少服务器账套的数据列：") +
                               missing.join(QStringLiteral("、")));
        db::Transaction tx(*target);
        for (const QString& t : fileTables) {
            target->execute(QStringLiteral("DELETE FROM [") + t + QLatin1Char(']'));
            if (!source.tableExists(t)) continue;
            if (digested)
                digested(t, db::copyTableRowsDigested(source, *target, t, tick));
            else
                db::copyTableRows(source, *target, t, tick);
        }
        tx.commit();
    }
    DS_RETHROW(kCls, QStringLiteral("download"))
}

}  // namespace ds::ServerSheetCopy
