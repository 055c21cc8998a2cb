// A whole data-sheet file loaded into a new database of the server (PgServer::createFromFile).
#include <QFile>

#include "platform/AppError.h"
#include "platform/db/TableDigest.h"
#include "platform/db/pg/PgServer.h"

namespace ds::db {
namespace {

const QString kCls = QStringLiteral("PgServer");

// The file's schema as it holds it: its tables, and apart from them its indexes, so the rows go
// in before any index is built (one sort per index instead of an update per row).
struct FileSchema {
    QStringList tables;
    QString tableScript;
    QString indexScript;
};

FileSchema schemaOf(Connection& file) {
    FileSchema s;
    QStringList tables, indexes;
    for (const auto& r :
         file.query(QStringLiteral("SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT "
                                   "NULL AND name NOT LIKE 'sqlite%' AND type IN ('table','index') "
                                   "ORDER BY rowid"))) {
        if (r.text(QStringLiteral("type")) == QLatin1String("table")) {
            tables << r.text(QStringLiteral("sql"));
            s.tables << r.text(QStringLiteral("name"));
        } else {
            indexes << r.text(QStringLiteral("sql"));
        }
    }
    s.tableScript = tables.join(QStringLiteral(";\n")) + QLatin1Char(';');
    if (!indexes.isEmpty()) s.indexScript = indexes.join(QStringLiteral(";\n")) + QLatin1Char(';');
    return s;
}

}  // namespace

void PgServer::createFromFile(const QString& file, const QString& database,
                              const std::function<void()>& tick,
                              const TableDigestSink& digested) const {
    try {
        auto source = Connection::openUnchecked(file, false, true);
        if (source->hasLinkCatalogue())
            throw AppError(ServerError::LinkFileRefused, kCls,
                           QStringLiteral("链接文件不能放到服务器上。"));
        const FileSchema schema = schemaOf(*source);
        create(database);
        auto target = open(database);
        // The database carries a temporary name until the caller renames it into place and is
        // dropped when anything fails, so one transaction over the load buys nothing; its
        // statistics are gathered by the server's own autovacuum, as after pg_restore.
        target->executeScript(schema.tableScript);
        for (const QString& t : schema.tables) {
            if (digested)
                digested(t, copyTableRowsDigested(*source, *target, t, tick));
            else
                copyTableRows(*source, *target, t, tick);
        }
        if (!schema.indexScript.isEmpty()) target->executeScript(schema.indexScript);
    }
    DS_RETHROW(kCls, QStringLiteral("createFromFile"))
}

bool PgServer::isDumpArchive(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

}  // namespace ds::db
