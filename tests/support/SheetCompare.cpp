#include "support/SheetCompare.h"

#include "platform/db/Connection.h"

namespace ds::test {
namespace {

QStringList rowsOf(db::Connection& c, const QString& table) {
    QStringList rows;
    if (!c.tableExists(table)) return rows;
    for (const auto& r :
         c.query(QStringLiteral("SELECT * FROM [") + table + QStringLiteral("] ORDER BY rowid"))) {
        QStringList cells;
        for (const QVariant& v : r.values())
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

}  // namespace

TableDump dumpTables(const QString& path) {
    auto c = db::Connection::openUnchecked(path, false, true);
    TableDump out;
    for (const QString& t : c->tables()) out.insert(t.toLower(), rowsOf(*c, t));
    return out;
}

TableDump dumpTables(const QString& path, const QStringList& tables) {
    auto c = db::Connection::openUnchecked(path, false, true);
    TableDump out;
    for (const QString& t : tables) out.insert(t.toLower(), rowsOf(*c, t));
    return out;
}

}  // namespace ds::test
