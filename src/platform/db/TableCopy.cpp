// Rows of one table copied between two databases of either engine, streamed: the source engine
// reads them (a server through COPY ... TO STDOUT in its text format, a file one prepared
// statement at a time) and the target engine writes them (COPY ... FROM STDIN into a server,
// prepared inserts into a file). No table is ever held in memory whole.
#include "platform/db/EngineAccess.h"
#include "platform/db/pg/PgServer.h"

namespace ds::db {
namespace detail {

std::vector<BulkColumn> sharedBulkColumns(Connection& from, Connection& to, const QString& table) {
    const auto target = to.columns(table);
    std::vector<detail::BulkColumn> out;
    for (const ColumnInfo& c : from.columns(table)) {
        for (const ColumnInfo& t : target) {
            if (t.name.compare(c.name, Qt::CaseInsensitive) != 0) continue;
            const bool bytes = t.type.contains(QLatin1String("bytea"), Qt::CaseInsensitive) ||
                               c.type.contains(QLatin1String("bytea"), Qt::CaseInsensitive);
            out.push_back({t.name, c.type, bytes});
            break;
        }
    }
    return out;
}

}  // namespace detail

qint64 copyTableRows(Connection& from, Connection& to, const QString& table,
                     const std::function<void()>& tick) {
    const auto cols = detail::sharedBulkColumns(from, to, table);
    if (cols.empty()) return 0;
    const auto rows = detail::EngineAccess::of(from).readRows(table, cols);
    return detail::EngineAccess::of(to).writeRows(table, cols, *rows, tick);
}

}  // namespace ds::db
