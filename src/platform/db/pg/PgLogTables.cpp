#include "platform/db/pg/PgLogTables.h"

#include <QElapsedTimer>

#include "platform/db/EngineAccess.h"

namespace ds::db {
namespace {

// Made in one transaction the first time the log is opened. Types follow the log file's: every
// text NOT NULL, numbers bigint. The anchor keeps the newest entry's number and hash apart from
// the entries, updated in the appending transaction (see OperationLog::verify).
const char* const kLogSchema = R"SQL(
SELECT pg_advisory_xact_lock(hashtext('datasheet operation log schema'));
CREATE TABLE IF NOT EXISTS oplog (
    id bigint PRIMARY KEY, opid bigint NOT NULL, phase integer NOT NULL,
    atutc text NOT NULL, atlocal text NOT NULL, account text NOT NULL, computer text NOT NULL,
    pid bigint NOT NULL, source text NOT NULL, operation text NOT NULL,
    sheetguid text NOT NULL, sheetname text NOT NULL, sheetcode text NOT NULL,
    sheetstorage text NOT NULL, result text NOT NULL, reason text NOT NULL,
    exitstatus integer NOT NULL, details text NOT NULL,
    prevhash text NOT NULL, hash text NOT NULL);
CREATE TABLE IF NOT EXISTS opopen (opid bigint PRIMARY KEY, computer text NOT NULL,
    pid bigint NOT NULL);
CREATE TABLE IF NOT EXISTS oplog_anchor (one boolean PRIMARY KEY DEFAULT true CHECK (one),
    lastid bigint NOT NULL, lasthash text NOT NULL, brokenat bigint NOT NULL DEFAULT 0,
    removedcount bigint NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS oplog_op ON oplog (opid, phase);
CREATE INDEX IF NOT EXISTS oplog_local ON oplog (atlocal);
CREATE INDEX IF NOT EXISTS oplog_sheet ON oplog (sheetguid);
CREATE INDEX IF NOT EXISTS oplog_operation ON oplog (operation, phase);
CREATE INDEX IF NOT EXISTS oplog_account ON oplog (account, phase);
CREATE INDEX IF NOT EXISTS oplog_result ON oplog (result, phase);
CREATE OR REPLACE FUNCTION oplog_append_only() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION '操作日志只能追加，记录不能修改或删除。' USING ERRCODE = '42501';
END $$;
DROP TRIGGER IF EXISTS oplog_append_only ON oplog;
CREATE TRIGGER oplog_append_only BEFORE UPDATE OR DELETE ON oplog
    FOR EACH ROW EXECUTE FUNCTION oplog_append_only();
DROP TRIGGER IF EXISTS oplog_no_truncate ON oplog;
CREATE TRIGGER oplog_no_truncate BEFORE TRUNCATE ON oplog
    FOR EACH STATEMENT EXECUTE FUNCTION oplog_append_only();
)SQL";

std::vector<Row> rows(Connection& c, const QString& sql, const QVariantList& params = {}) {
    return detail::EngineAccess::of(c).queryNative(sql, params);
}
void run(Connection& c, const QString& sql) { detail::EngineAccess::of(c).executeNative(sql); }

void makeDatabase(const PgServer& server, const QString& database, const QString& comment) {
    auto c = server.open(QStringLiteral("postgres"));
    // Computers opening the log for the first time at once make it one after the other; the
    // lock goes with the session.
    rows(*c, QStringLiteral("SELECT pg_advisory_lock(hashtext('datasheet operation log ' || $1))"),
         {database});
    const QString name = PgServer::quoteIdent(database);
    if (!rows(*c, QStringLiteral("SELECT 1 FROM pg_database WHERE datname=$1"), {database}).empty())
        return;
    // Text ordered by its bytes, as in the log file: times compare as written.
    run(*c, QStringLiteral("CREATE DATABASE ") + name +
                QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"));
    // Nobody but the owner connects: not the installation's group, not PUBLIC.
    run(*c, QStringLiteral("REVOKE ALL ON DATABASE ") + name + QStringLiteral(" FROM PUBLIC"));
    server.setComment(database, comment);
}

// The log's database, asked twice when the first answer came at once: a database another
// computer is making at that moment is not there for the connection and there for the question
// why it failed. A server that lets the connection wait its timeout is not asked again.
std::unique_ptr<Connection> openOnce(const PgServer& server, const QString& database) {
    QElapsedTimer took;
    took.start();
    try {
        return server.open(database);
    } catch (const AppError& e) {
        if (e.number() != ErrNo::PathNotValid || took.elapsed() > 1000) throw;
    }
    return server.open(database);
}

}  // namespace

std::unique_ptr<Connection> openLogDatabase(const PgServer& server, const QString& database,
                                            const QString& comment) {
    std::unique_ptr<Connection> c;
    try {
        c = openOnce(server, database);
    } catch (const AppError& e) {
        if (e.number() != ErrNo::FileMissingOrNotDb) throw;
        makeDatabase(server, database, comment);
        c = server.open(database);
    }
    if (rows(*c, QStringLiteral("SELECT to_regclass('public.oplog_anchor') IS NULL"))
            .front()
            .value(0)
            .toLongLong() != 0) {
        Transaction t(*c);
        run(*c, QString::fromUtf8(kLogSchema));
        t.commit();
    }
    return c;
}

void lockLogForAppend(Connection& c) {
    // SHARE ROW EXCLUSIVE conflicts with itself and with every writer, not with readers.
    run(c, QStringLiteral("LOCK TABLE oplog IN SHARE ROW EXCLUSIVE MODE"));
}

}  // namespace ds::db
