// The server engine's answers to the maintenance of a whole database: its own integrity check
// (amcheck); compaction and online backup into a file are the server tools' (PgServer).
#include "platform/db/pg/PgEngine.h"
#include "platform/db/pg/PgServer.h"

namespace ds::db::detail {
namespace {

AppError notSupported() {
    return AppError(ErrNo::NotSupported, QStringLiteral("Maintenance"),
                    QStringLiteral("服务器账套不支持此操作。"));
}

}  // namespace

void PgEngine::compactInto(const QString&) { throw notSupported(); }

void PgEngine::backupInto(const QString&, const std::function<void(int, int)>&) {
    throw notSupported();
}

QString PgEngine::integrityCheck(const std::function<void()>& tick) {
    // Made once by the installation's template; only an administrator may create it here.
    if (queryPg(QStringLiteral("SELECT 1 FROM pg_extension WHERE extname='amcheck'"), {}).empty())
        runScript("CREATE EXTENSION amcheck");
    QStringList problems;
    for (const Row& t : queryPg(QStringLiteral("SELECT c.oid::bigint, c.relname::text FROM "
                                               "pg_class c JOIN pg_namespace n ON "
                                               "n.oid=c.relnamespace WHERE c.relkind='r' AND "
                                               "n.nspname='public' ORDER BY 2"),
                                {})) {
        if (tick) tick();
        for (const Row& p : queryPg(QStringLiteral("SELECT blkno, offnum, msg FROM "
                                                   "verify_heapam($1::bigint::oid)"),
                                    {t.value(0)}))
            problems << t.value(1).toString() + QStringLiteral(": ") +
                            p.text(QStringLiteral("msg"));
    }
    for (const Row& i : queryPg(QStringLiteral("SELECT c.oid::bigint, c.relname::text FROM "
                                               "pg_index x JOIN pg_class c ON c.oid=x.indexrelid "
                                               "JOIN pg_namespace n ON n.oid=c.relnamespace JOIN "
                                               "pg_am a ON a.oid=c.relam WHERE a.amname='btree' "
                                               "AND n.nspname='public' AND x.indisvalid AND "
                                               "x.indisready ORDER BY 2"),
                                {})) {
        if (tick) tick();
        try {
            queryPg(QStringLiteral("SELECT bt_index_check($1::bigint::oid, true)"), {i.value(0)});
        } catch (const AppError& e) {
            if (e.number() == ServerError::NoPrivilege) throw;
            problems << i.value(1).toString() + QStringLiteral(": ") + e.description();
        }
    }
    return problems.isEmpty() ? QStringLiteral("ok") : problems.join(QLatin1Char('\n'));
}

}  // namespace ds::db::detail
