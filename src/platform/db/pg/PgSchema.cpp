#include "platform/db/pg/PgSchema.h"

#include "platform/db/jet/JetEmitters.h"
#include "platform/db/jet/JetSql.h"

namespace ds::db {
namespace {

using detail::Token;
using Tokens = std::vector<Token>;

const char* const kSupport = R"SQL(
CREATE EXTENSION IF NOT EXISTS citext;
CREATE OR REPLACE FUNCTION zerodate() RETURNS timestamp(0)
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$SELECT TIMESTAMP '1899-12-30 00:00:00'$$;
CREATE OR REPLACE FUNCTION cdate(double precision) RETURNS timestamp(0)
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
    AS $$SELECT (TIMESTAMP '1899-12-30 00:00:00' + round($1 * 86400) * INTERVAL '1 second')::timestamp(0)$$;
CREATE OR REPLACE FUNCTION cdate(timestamp) RETURNS timestamp(0)
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$SELECT $1::timestamp(0)$$;
CREATE OR REPLACE FUNCTION cdate(text) RETURNS timestamp(0) LANGUAGE plpgsql STABLE STRICT AS $$
BEGIN
    IF btrim($1) ~ '^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$' THEN
        RETURN cdate(btrim($1)::double precision);
    END IF;
    RETURN $1::timestamp(0);
EXCEPTION WHEN others THEN
    RAISE EXCEPTION '类型不匹配' USING ERRCODE = '22018';
END $$;
CREATE OR REPLACE FUNCTION cint(double precision) RETURNS bigint
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$SELECT round($1)::bigint$$;
CREATE OR REPLACE FUNCTION cint(text) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
    AS $$SELECT COALESCE(cint(substring(btrim($1) from
        '^[-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?')::double precision), 0)$$;
DO $$BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_cast WHERE castsource = 'citext'::regtype
                   AND casttarget = 'bigint'::regtype) THEN
        CREATE CAST (citext AS bigint) WITH INOUT AS ASSIGNMENT;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_cast WHERE castsource = 'citext'::regtype
                   AND casttarget = 'double precision'::regtype) THEN
        CREATE CAST (citext AS double precision) WITH INOUT AS ASSIGNMENT;
    END IF;
EXCEPTION WHEN insufficient_privilege THEN
    RAISE EXCEPTION '没有权限：citext 的类型转换只有管理员能创建，本安装的账套模板数据库还没有准备好。请用管理员登录运行一次 ds-install --server --prepare-as <管理员>。'
        USING ERRCODE = '42501';
END$$;
CREATE OR REPLACE FUNCTION ds_sync_key() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    seq text := pg_get_serial_sequence(format('%I.%I', TG_TABLE_SCHEMA, TG_TABLE_NAME), TG_ARGV[0]);
    top bigint;
    last bigint;
BEGIN
    EXECUTE format('SELECT max(%I) FROM %I.%I', TG_ARGV[0], TG_TABLE_SCHEMA, TG_TABLE_NAME) INTO top;
    last := pg_sequence_last_value(seq::regclass);
    IF top IS NOT NULL AND (last IS NULL OR top > last) THEN
        PERFORM setval(seq, top);
    END IF;
    RETURN NULL;
END $$;
)SQL";

// What only an administrator may put into a database: the citext casts (they need the owner of
// citext's type, a superuser where the extension is trusted) and amcheck (not trusted).
const char* const kPrivileged = R"SQL(
CREATE EXTENSION IF NOT EXISTS citext;
DO $$BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_cast WHERE castsource = 'citext'::regtype
                   AND casttarget = 'bigint'::regtype) THEN
        CREATE CAST (citext AS bigint) WITH INOUT AS ASSIGNMENT;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_cast WHERE castsource = 'citext'::regtype
                   AND casttarget = 'double precision'::regtype) THEN
        CREATE CAST (citext AS double precision) WITH INOUT AS ASSIGNMENT;
    END IF;
END$$;
CREATE EXTENSION IF NOT EXISTS amcheck;
)SQL";

QString joinEmitted(const Tokens& t, int begin, int end) {
    int params = 0;
    return detail::emitPg(t, begin, end, params).simplified();
}

// The tokens of one statement, comments and surplus blanks left out.
Tokens significant(const Tokens& all, int begin, int end) {
    Tokens t;
    for (int i = begin; i < end; ++i) {
        if (all[i].kind == Token::Comment) continue;
        if (all[i].kind == Token::Space) {
            if (!t.empty() && t.back().kind != Token::Space) t.push_back({Token::Space, u" "});
            continue;
        }
        t.push_back(all[i]);
    }
    while (!t.empty() && t.back().kind == Token::Space) t.pop_back();
    return t;
}

QString pgType(const QString& sqliteType, bool nocase) {
    const QString u = sqliteType.toUpper();
    if (u == QLatin1String("INTEGER") || u == QLatin1String("INT")) return QStringLiteral("bigint");
    if (u == QLatin1String("TEXT"))
        return nocase ? QStringLiteral("citext") : QStringLiteral("text");
    if (u == QLatin1String("REAL") || u == QLatin1String("DOUBLE") || u == QLatin1String("FLOAT"))
        return QStringLiteral("double precision");
    if (u == QLatin1String("DATETIME") || u == QLatin1String("DATE") ||
        u == QLatin1String("TIMESTAMP"))
        return QStringLiteral("timestamp(0)");
    if (u == QLatin1String("BOOLEAN")) return QStringLiteral("smallint");
    if (u == QLatin1String("BLOB")) return QStringLiteral("bytea");
    return sqliteType;
}

// One column definition; `key` receives the column's name when it is the numbered key.
QString columnDef(const Tokens& t, int begin, int end, bool& numberedKey) {
    begin = detail::skipBlank(t, begin, end);
    const QString name = t[begin].text.toString();
    int i = detail::skipBlank(t, begin + 1, end);
    const QString type = i < end && t[i].kind == Token::Word ? t[i].text.toString() : QString();
    if (!type.isEmpty()) ++i;
    bool nocase = false, primary = false;
    Tokens rest;
    for (int k = i; k < end; ++k) {
        const int next = detail::skipBlank(t, k + 1, end);
        if (t[k].isWord("COLLATE") && next < end && t[next].isWord("NOCASE")) {
            nocase = true;
            k = next;
        } else if (t[k].isWord("AUTOINCREMENT")) {
            continue;
        } else if (t[k].isWord("REFERENCES")) {
            // REFERENCES name [(cols)]: left out (see the header).
            k = next;
            const int open = detail::skipBlank(t, k + 1, end);
            if (open < end && t[open].isPunct("(")) k = detail::matchingParen(t, open, end);
        } else {
            if (t[k].isWord("PRIMARY")) primary = true;
            rest.push_back(t[k]);
        }
    }
    numberedKey = primary && pgType(type, false) == QLatin1String("bigint");
    QString def = detail::pgName(name) + QLatin1Char(' ') + pgType(type, nocase);
    if (numberedKey) def += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
    const QString tail = joinEmitted(rest, 0, static_cast<int>(rest.size()));
    return tail.isEmpty() ? def : def + QLatin1Char(' ') + tail;
}

QString createTable(const Tokens& t) {
    const int end = static_cast<int>(t.size());
    int open = 0;
    while (open < end && !t[open].isPunct("(")) ++open;
    const int close = detail::matchingParen(t, open, end);
    int nameAt = open - 1;
    while (nameAt > 0 && t[nameAt].blank()) --nameAt;
    const QString table = t[nameAt].text.toString();
    QStringList defs;
    QString key;
    int keys = 0;
    for (const auto& [b, e] : detail::splitArgs(t, open, close)) {
        const int first = detail::skipBlank(t, b, e);
        static const char* const constraints[] = {"UNIQUE", "PRIMARY", "CHECK", "FOREIGN",
                                                  "CONSTRAINT"};
        bool isConstraint = false;
        for (const char* c : constraints) isConstraint = isConstraint || t[first].isWord(c);
        if (isConstraint) {
            if (t[first].isWord("PRIMARY")) keys += 2;
            if (!t[first].isWord("FOREIGN")) defs << joinEmitted(t, b, e);
            continue;
        }
        bool numbered = false;
        defs << columnDef(t, b, e, numbered);
        if (numbered) {
            key = t[first].text.toString();
            ++keys;
        }
    }
    QString sql = joinEmitted(t, 0, open) + QStringLiteral(" (\n    ") +
                  defs.join(QStringLiteral(",\n    ")) + QStringLiteral("\n);\n");
    if (keys == 1 && !key.isEmpty()) {
        sql += QStringLiteral("CREATE OR REPLACE TRIGGER ") +
               detail::pgName(table.toLower() + QStringLiteral("_ds_key")) +
               QStringLiteral(" AFTER INSERT ON ") + detail::pgName(table) +
               QStringLiteral(" FOR EACH STATEMENT EXECUTE FUNCTION ds_sync_key('") +
               key.toLower() + QStringLiteral("');\n");
    }
    return sql;
}

QString statement(const Tokens& t) {
    const int end = static_cast<int>(t.size());
    if (end == 0) return {};
    if (t[0].isWord("PRAGMA")) return {};  // SQLite's own settings
    const int second = detail::skipBlank(t, 1, end);
    const int third = detail::skipBlank(t, second + 1, end);
    if (t[0].isWord("CREATE") && second < end && t[second].isWord("TABLE")) return createTable(t);
    if (t[0].isWord("INSERT") && second < end && t[second].isWord("OR") && third < end &&
        t[third].isWord("IGNORE")) {
        return QStringLiteral("INSERT") + joinEmitted(t, third + 1, end).prepend(QLatin1Char(' ')) +
               QStringLiteral(" ON CONFLICT DO NOTHING;\n");
    }
    return translateJet(joinEmitted(t, 0, end), Dialect::PostgreSQL) + QStringLiteral(";\n");
}

}  // namespace

QString pgSupportScript() { return QString::fromUtf8(kSupport); }

QString pgPrivilegedScript() { return QString::fromUtf8(kPrivileged); }

QString pgSchemaScript(const QString& sqliteScript) {
    const Tokens all = detail::tokenize(sqliteScript);
    QString out;
    int start = 0;
    const int n = static_cast<int>(all.size());
    int depth = 0;
    for (int i = 0; i <= n; ++i) {
        if (i < n && all[i].isPunct("(")) ++depth;
        if (i < n && all[i].isPunct(")")) --depth;
        if (i == n || (depth == 0 && all[i].isPunct(";"))) {
            out += statement(significant(all, start, i));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace ds::db
