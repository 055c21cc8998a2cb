// The schema catalogue of a PostgreSQL database: tables, views and columns of the current schema
// and of the session's temporary tables (which are found first, as the server finds them).
#include "platform/db/jet/JetEmitters.h"
#include "platform/db/jet/JetSql.h"
#include "platform/db/pg/PgEngine.h"

namespace ds::db::detail {
namespace {

// Names are created in lower case (see pgName); a caller's name may carry [brackets].
QString catalogueName(const QString& name) {
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']'))) n = n.mid(1, n.size() - 2);
    return n.toLower();
}

QStringList names(PgEngine& e, const char* kinds) {
    QStringList r;
    for (const auto& row :
         e.queryPg(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                  "c.relnamespace WHERE (n.nspname = current_schema() OR n.oid = "
                                  "pg_my_temp_schema()) AND c.relkind = ANY (string_to_array($1, "
                                  "',')::\"char\"[]) GROUP BY c.relname ORDER BY c.relname"),
                   {QString::fromLatin1(kinds)}))
        r << row.value(0).toString();
    return r;
}

bool exists(PgEngine& e, const QString& name, const char* kinds) {
    return !e.queryPg(
                 QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                "c.relnamespace WHERE c.oid = to_regclass(quote_ident($1)) "
                                "AND (n.nspname = current_schema() OR n.oid = "
                                "pg_my_temp_schema()) AND c.relkind = ANY (string_to_array($2, "
                                "',')::\"char\"[])"),
                 {catalogueName(name), QString::fromLatin1(kinds)})
                .empty();
}

}  // namespace

QStringList PgEngine::tables() { return names(*this, "r,p"); }
QStringList PgEngine::views() { return names(*this, "v,m"); }
bool PgEngine::tableExists(const QString& name) { return exists(*this, name, "r,p"); }
bool PgEngine::viewExists(const QString& name) { return exists(*this, name, "v,m"); }

// Columns in their order; `type` is the server's own type name (bigint, citext,
// timestamp(0) without time zone, ...). A numbered key (identity or sequence) is autoIncrement.
std::vector<ColumnInfo> PgEngine::columns(const QString& table, const QString&) {
    std::vector<ColumnInfo> cols;
    for (const auto& row : queryPg(
             QStringLiteral(
                 "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
                 "COALESCE(a.attnum = ANY (string_to_array(i.indkey::text, ' ')::int2[]), false), "
                 "a.attidentity <> '' OR COALESCE(pg_get_expr(d.adbin, d.adrelid), '') LIKE "
                 "'nextval(%' "
                 "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                 "JOIN pg_namespace n ON n.oid = c.relnamespace "
                 "LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary "
                 "LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
                 "WHERE c.oid = to_regclass(quote_ident($1)) AND (n.nspname = current_schema() OR "
                 "n.oid = pg_my_temp_schema()) AND a.attnum > 0 AND NOT "
                 "a.attisdropped ORDER BY a.attnum"),
             {catalogueName(table)})) {
        ColumnInfo c;
        c.name = row.value(0).toString();
        c.type = row.value(1).toString();
        c.notNull = row.value(2).toLongLong() != 0;
        c.primaryKey = row.value(3).toLongLong() != 0;
        c.autoIncrement = row.value(4).toLongLong() != 0;
        cols.push_back(c);
    }
    if (cols.empty()) throw itemNotFound(QStringLiteral("PostgreSQL"), table);
    return cols;
}

void PgEngine::createView(const QString& name, const QString& jetSql) {
    runScript((QStringLiteral("CREATE VIEW ") + pgName(catalogueName(name)) +
               QStringLiteral(" AS ") + translateJet(jetSql, Dialect::PostgreSQL))
                  .toUtf8());
}

}  // namespace ds::db::detail
