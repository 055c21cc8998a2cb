#include "platform/db/pg/PgServer.h"

#include <libpq-fe.h>

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <algorithm>

#include "platform/db/EngineAccess.h"
#include "platform/db/pg/PgSchema.h"

namespace ds::db {
namespace {

const QString kCls = QStringLiteral("PgServer");
const QString kMaintenanceDb = QStringLiteral("postgres");
// pg_database.datconnlimit of a database whose DROP was interrupted.
constexpr qint64 kInvalidConnLimit = -2;

// Statements in the server's own dialect, on a connection opened to the server.
std::vector<Row> rows(Connection& c, const QString& sql, const QVariantList& params = {}) {
    return detail::EngineAccess::of(c).queryNative(sql, params);
}

void run(Connection& c, const QString& sql) { detail::EngineAccess::of(c).executeNative(sql); }

// A value of a libpq connection string: quoted, with \ and ' escaped.
QString conninfoValue(const QString& v) {
    QString s = v;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

}  // namespace

PgServer::PgServer(const QString& host, int port, const ServerLogin& login,
                   const ServerRoles& roles)
    : m_host(host), m_port(port), m_login(login), m_roles(roles) {}

PgServer PgServer::of(const ServerAddress& a, const ServerLogin& login, const ServerRoles& roles) {
    return PgServer(a.host, a.port, login, roles);
}

QString PgServer::address(const QString& database) const {
    return ServerAddress{m_host, m_port, database}.toString();
}

std::unique_ptr<Connection> PgServer::open(const QString& database) const {
    return Connection::openServer(address(database), m_login);
}

std::unique_ptr<Connection> PgServer::maintenance() const { return open(kMaintenanceDb); }

QString PgServer::quoteIdent(const QString& name) {
    QString s = name;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

bool PgServer::exists(const QString& database) const { return !oid(database).isEmpty(); }

QString PgServer::oid(const QString& database) const {
    auto c = maintenance();
    const auto r =
        rows(*c, QStringLiteral("SELECT oid::text FROM pg_database WHERE datname=$1"), {database});
    return r.empty() ? QString() : r.front().value(0).toString();
}

std::vector<PgServer::DatabaseLook> PgServer::look(const QStringList& names,
                                                   int connectTimeout) const {
    std::vector<DatabaseLook> out;
    if (names.isEmpty()) return out;
    ServerLogin login = m_login;
    login.connectTimeout = connectTimeout;
    auto c = Connection::openServer(address(kMaintenanceDb), login);
    // The names travel as one bound JSON array, whatever they hold.
    const QString list = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
    const auto r =
        rows(*c,
             QStringLiteral("SELECT d.datname::text, d.datallowconn, d.datconnlimit = -2, "
                            "CASE WHEN d.datconnlimit <> -2 AND has_database_privilege(d.oid, "
                            "'CONNECT') THEN pg_database_size(d.oid) ELSE 0 END "
                            "FROM pg_database d WHERE d.datname::text IN "
                            "(SELECT json_array_elements_text($1::json))"),
             {list});
    out.reserve(r.size());
    for (const Row& row : r)
        out.push_back({row.value(0).toString(), row.value(3).toLongLong(),
                       row.value(1).toLongLong() != 0, row.value(2).toLongLong() != 0});
    return out;
}

qint64 PgServer::size(const QString& database) const {
    auto c = maintenance();
    const auto r = rows(*c,
                        QStringLiteral("SELECT pg_database_size(oid) FROM pg_database WHERE "
                                       "datname=$1"),
                        {database});
    return r.empty() ? -1 : r.front().value(0).toLongLong();
}

QStringList PgServer::databases(const QString& prefix) const {
    auto c = maintenance();
    QStringList out;
    for (const Row& r : rows(*c,
                             QStringLiteral("SELECT datname::text FROM pg_database WHERE "
                                            "left(datname, length($1))=$1 ORDER BY datname"),
                             {prefix}))
        out << r.value(0).toString();
    return out;
}

int PgServer::otherSessions(const QString& database, Connection* besides) const {
    const qint64 own = besides ? rows(*besides, QStringLiteral("SELECT pg_backend_pid()"))
                                     .front()
                                     .value(0)
                                     .toLongLong()
                               : 0;
    auto c = maintenance();
    int count = 0;
    for (int look = 0; look < 10; ++look) {
        if (look > 0) QThread::msleep(100);
        count = static_cast<int>(
            rows(*c,
                 QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname=$1 AND "
                                "pid<>pg_backend_pid() AND pid<>$2"),
                 {database, own})
                .front()
                .value(0)
                .toLongLong());
        if (count == 0) break;
    }
    return count;
}

// Only the clients' sessions: an owner role that is no superuser may not end the server's own
// workers (autovacuum), and a DROP DATABASE ends those by itself.
void PgServer::terminateSessions(const QString& database) const {
    auto c = maintenance();
    rows(*c,
         QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE "
                        "datname=$1 AND pid<>pg_backend_pid() AND backend_type='client backend'"),
         {database});
}

bool PgServer::allowsConnections(const QString& database) const {
    auto c = maintenance();
    const auto r = rows(*c, QStringLiteral("SELECT datallowconn FROM pg_database WHERE datname=$1"),
                        {database});
    return !r.empty() && r.front().value(0).toLongLong() != 0;
}

void PgServer::setAllowConnections(const QString& database, bool allow) const {
    auto c = maintenance();
    run(*c, QStringLiteral("ALTER DATABASE ") + quoteIdent(database) +
                QStringLiteral(" WITH ALLOW_CONNECTIONS ") +
                (allow ? QStringLiteral("true") : QStringLiteral("false")));
}

bool PgServer::isTemplate(const QString& database) const {
    auto c = maintenance();
    const auto r = rows(
        *c, QStringLiteral("SELECT datistemplate FROM pg_database WHERE datname=$1"), {database});
    return !r.empty() && r.front().value(0).toLongLong() != 0;
}

void PgServer::create(const QString& database) const {
    auto c = maintenance();
    if (exists(database))
        throw AppError(ErrNo::DuplicateValue, kCls,
                       QStringLiteral("服务器上已有数据库“") + database + QStringLiteral("”。"));
    // Without the prepared template the sheet is still made; what needs an administrator
    // (the casts of citext) says so when the schema is written.
    const QString from = !m_roles.templateDb.isEmpty() && isTemplate(m_roles.templateDb)
                             ? m_roles.templateDb
                             : QStringLiteral("template0");
    run(*c, QStringLiteral("CREATE DATABASE ") + quoteIdent(database) +
                QStringLiteral(" TEMPLATE ") + quoteIdent(from) +
                QStringLiteral(" ENCODING 'UTF8'"));
    try {
        restrictAccess(database);
    } catch (...) {
        try {
            run(*c, QStringLiteral("DROP DATABASE IF EXISTS ") + quoteIdent(database) +
                        QStringLiteral(" WITH (FORCE)"));
        } catch (const AppError&) {
            // the sweep of temporary databases takes it
        }
        throw;
    }
}

void PgServer::restrictAccess(const QString& database) const {
    auto c = maintenance();
    run(*c, QStringLiteral("REVOKE ALL ON DATABASE ") + quoteIdent(database) +
                QStringLiteral(" FROM PUBLIC"));
    if (m_roles.group.isEmpty()) return;
    const auto known =
        rows(*c, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname=$1"), {m_roles.group});
    if (known.empty())
        throw AppError(ServerError::NoPrivilege, kCls,
                       QStringLiteral("没有权限：服务器上没有本安装的用户组“") + m_roles.group +
                           QStringLiteral("”。请用管理员登录运行一次 ds-install --server "
                                          "--prepare-as <管理员>。"));
    const QString group = quoteIdent(m_roles.group);
    run(*c, QStringLiteral("GRANT CONNECT, TEMPORARY ON DATABASE ") + quoteIdent(database) +
                QStringLiteral(" TO ") + group);
    // Tables and sequences made later by the owner (schema, restore, migration) follow these.
    auto d = open(database);
    run(*d, QStringLiteral("GRANT USAGE ON SCHEMA public TO ") + group +
                QStringLiteral(";\nALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT, "
                               "INSERT, UPDATE, DELETE ON TABLES TO ") +
                group +
                QStringLiteral(";\nALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT USAGE, "
                               "SELECT, UPDATE ON SEQUENCES TO ") +
                group +
                QStringLiteral(";\nGRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN "
                               "SCHEMA public TO ") +
                group +
                QStringLiteral(";\nGRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA "
                               "public TO ") +
                group);
}

void PgServer::drop(const QString& database) const {
    auto c = maintenance();
    const auto r = rows(*c, QStringLiteral("SELECT datconnlimit FROM pg_database WHERE datname=$1"),
                        {database});
    if (r.empty()) return;
    // A DROP DATABASE interrupted part way leaves the database invalid (datconnlimit -2): nobody
    // may connect to it and ALTER DATABASE refuses it; only a DROP finishes it.
    if (r.front().value(0).toLongLong() != kInvalidConnLimit) {
        run(*c, QStringLiteral("ALTER DATABASE ") + quoteIdent(database) +
                    QStringLiteral(" WITH ALLOW_CONNECTIONS false"));
        terminateSessions(database);
    }
    run(*c, QStringLiteral("DROP DATABASE IF EXISTS ") + quoteIdent(database) +
                QStringLiteral(" WITH (FORCE)"));
}

bool PgServer::renameNoReplace(const QString& from, const QString& to) const {
    if (exists(to)) return false;
    auto c = maintenance();
    try {
        run(*c, QStringLiteral("ALTER DATABASE ") + quoteIdent(from) +
                    QStringLiteral(" RENAME TO ") + quoteIdent(to));
    } catch (const AppError&) {
        if (exists(to) && !exists(from)) return true;  // the answer was lost, the rename was not
        if (exists(to)) return false;
        throw;
    }
    return true;
}

void PgServer::setComment(const QString& database, const QString& text) const {
    auto c = maintenance();
    // COMMENT takes no parameters: the server itself quotes the name and the text.
    const auto r = rows(*c,
                        QStringLiteral("SELECT format('COMMENT ON DATABASE %I IS %L', $1::text, "
                                       "$2::text)"),
                        {database, text});
    run(*c, r.front().value(0).toString());
}

void PgServer::prepareInstallation(const QString& owner, const ServerRoles& roles) const {
    auto c = maintenance();
    const QString group = quoteIdent(roles.group);
    if (!roles.group.isEmpty()) {
        if (rows(*c, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname=$1"), {roles.group})
                .empty())
            run(*c, QStringLiteral("CREATE ROLE ") + group + QStringLiteral(" NOLOGIN"));
        if (!owner.isEmpty())
            run(*c, QStringLiteral("GRANT ") + group + QStringLiteral(" TO ") + quoteIdent(owner));
    }
    if (roles.templateDb.isEmpty()) return;
    const QString tmpl = quoteIdent(roles.templateDb);
    // The description marks it ours from the start: a preparation cut short is taken up again.
    const QString mark =
        QStringLiteral("账套管理器：本安装新建账套所用的模板（citext、类型转换、amcheck）");
    const auto said = rows(*c,
                           QStringLiteral("SELECT shobj_description(oid, 'pg_database') FROM "
                                          "pg_database WHERE datname=$1"),
                           {roles.templateDb});
    if (said.empty()) {
        run(*c, QStringLiteral("CREATE DATABASE ") + tmpl +
                    QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'"));
        setComment(roles.templateDb, mark);
    } else if (said.front().value(0).toString() != mark) {
        throw AppError(ErrNo::DuplicateValue, kCls,
                       QStringLiteral("服务器上已有数据库“") + roles.templateDb +
                           QStringLiteral("”，它不是账套模板数据库。"));
    } else {
        run(*c, QStringLiteral("ALTER DATABASE ") + tmpl +
                    QStringLiteral(" WITH ALLOW_CONNECTIONS true"));
    }
    {
        auto t = open(roles.templateDb);
        run(*t, pgPrivilegedScript());
        if (!roles.group.isEmpty()) {
            for (const Row& f :
                 rows(*t, QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_depend d "
                                         "JOIN pg_proc p ON p.oid=d.objid JOIN pg_extension "
                                         "e ON e.oid=d.refobjid WHERE d.classid="
                                         "'pg_proc'::regclass AND d.deptype='e' AND "
                                         "e.extname='amcheck'")))
                // a regprocedure's text is its own quoted signature
                run(*t, QStringLiteral("GRANT EXECUTE ON FUNCTION ") + f.value(0).toString() +
                            QStringLiteral(" TO ") + group);
        }
    }
    run(*c, QStringLiteral("REVOKE ALL ON DATABASE ") + tmpl + QStringLiteral(" FROM PUBLIC"));
    run(*c, QStringLiteral("ALTER DATABASE ") + tmpl +
                QStringLiteral(" WITH IS_TEMPLATE true ALLOW_CONNECTIONS false"));
}

void PgServer::vacuumAndReindex(const QString& database) const {
    auto c = open(database);
    // The tables this login may compact: its own and, as the database's owner, the database's
    // own catalogue, never the catalogues shared by the whole server (a superuser's, of which a
    // plain VACUUM FULL would warn one by one).
    QStringList tables;
    for (const Row& r :
         rows(*c, QStringLiteral(
                      "SELECT format('%I.%I', n.nspname, c.relname) FROM pg_class c JOIN "
                      "pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'm') AND "
                      "NOT c.relisshared AND (pg_has_role(c.relowner, 'USAGE') OR pg_has_role("
                      "(SELECT datdba FROM pg_database WHERE datname = current_database()), "
                      "'USAGE')) ORDER BY 1")))
        tables << r.value(0).toString();
    if (!tables.isEmpty())
        run(*c, QStringLiteral("VACUUM (FULL) ") + tables.join(QStringLiteral(", ")));
    run(*c, QStringLiteral("REINDEX DATABASE ") + quoteIdent(database));
}

QString PgServer::check(const QString& database) const {
    try {
        return checkWithAmcheck(database);
    } catch (const AppError& e) {
        if (e.number() != ServerError::NoPrivilege) throw;
        AppError out(ServerError::NoPrivilege, kCls,
                     QStringLiteral("没有权限：账套数据库“") + database +
                         QStringLiteral("”的完整性检查需要 amcheck 扩展和执行它的权限，只有管理员"
                                        "能安装和授予。请用管理员登录运行一次 ds-install "
                                        "--server --prepare-as <管理员>（此后新建或恢复的账套"
                                        "都带有它）。"));
        out.setEngineText(e.engineText());
        throw out;
    }
}

QString PgServer::checkWithAmcheck(const QString& database) const {
    auto c = open(database);
    return detail::EngineAccess::of(*c).integrityCheck({});
}

QString PgServer::conninfo(const QString& database) const {
    QString s = QStringLiteral("host=") + conninfoValue(m_host) + QStringLiteral(" port=") +
                QString::number(m_port) + QStringLiteral(" dbname=") + conninfoValue(database) +
                QStringLiteral(" connect_timeout=10 application_name='datasheet-manager'");
    if (!m_login.user.isEmpty()) s += QStringLiteral(" user=") + conninfoValue(m_login.user);
    if (!m_login.sslMode.isEmpty())
        s += QStringLiteral(" sslmode=") + conninfoValue(m_login.sslMode);
    return s;
}

QString PgServer::clientProgram(const QString& name) {
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(),
              [&](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
    for (const QString& v : versions) {
        const QString p =
            QStringLiteral("/usr/lib/postgresql/") + v + QStringLiteral("/bin/") + name;
        if (QFileInfo(p).isExecutable()) return p;
    }
    return QStandardPaths::findExecutable(name);
}

void PgServer::runTool(const QString& program, const QStringList& args, const QString& what) const {
    const QString exe = clientProgram(program);
    if (exe.isEmpty())
        throw AppError(ErrNo::FileNotFound, kCls,
                       QStringLiteral("找不到 PostgreSQL 客户端程序 ") + program +
                           QStringLiteral("（请安装 postgresql-client）。"));
    QProcess p;
    p.setProgram(exe);
    p.setArguments(args);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(30000))
        throw AppError(ErrNo::FileNotFound, kCls,
                       QStringLiteral("无法启动 ") + exe + QStringLiteral("。"));
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // The tool's words are the server's, in its language: whether the server can be
        // reached at all is asked again instead, and its reason said when it cannot.
        AppError e(ServerError::ToolFailed, kCls, what + QStringLiteral("。"));
        try {
            maintenance();
        } catch (const AppError& reach) {
            e = AppError(reach.number(), kCls, what + QStringLiteral("：") + reach.description());
        }
        e.setEngineText(QString::fromUtf8(p.readAllStandardError()).trimmed());
        throw e;
    }
}

void PgServer::dump(const QString& database, const QString& file) const {
    runTool(QStringLiteral("pg_dump"),
            {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
             QStringLiteral("--no-owner"), QStringLiteral("--file=") + file,
             QStringLiteral("--dbname=") + conninfo(database)},
            QStringLiteral("备份数据库“") + database + QStringLiteral("”失败"));
}

QString PgServer::checkDump(const QString& file, bool dataSheet) const {
    const QString exe = clientProgram(QStringLiteral("pg_restore"));
    if (exe.isEmpty()) return QStringLiteral("找不到 pg_restore。");
    QProcess p;
    p.start(exe, {QStringLiteral("--list"), file});
    if (!p.waitForStarted(30000)) return QStringLiteral("无法启动 pg_restore。");
    p.waitForFinished(-1);
    const QString list = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError()).trimmed();
    if (dataSheet && !list.contains(QLatin1String("TABLE DATA public system_datasheet")))
        return QStringLiteral("备份中没有账套记录。");
    return QString();
}

namespace {

// The entries of `pg_restore --list` the database already has: its extensions (and their
// comments) and casts, which come from its template and belong to whoever made them there. With
// `only`, also everything but those tables and their rows: no other table, and nothing built on a
// table (index, constraint, trigger, sequence, default, view, comment).
QString restoreList(const QString& list, const QStringList& extensions, const QStringList& casts,
                    const QStringList& only) {
    static const QRegularExpression entry(QStringLiteral(
        "^\\d+; \\d+ \\d+ (EXTENSION - (\\S+)|COMMENT - EXTENSION (\\S+)|CAST - (CAST \\(.*\\)))"));
    static const QRegularExpression table(
        QStringLiteral("^\\d+; \\d+ \\d+ TABLE (?:DATA )?\\S+ (\"(?:[^\"]|\"\")*\"|\\S+) "));
    static const QRegularExpression onTable(QStringLiteral(
        "^\\d+; \\d+ \\d+ (INDEX|CONSTRAINT|FK CONSTRAINT|TRIGGER|SEQUENCE|SEQUENCE SET|"
        "SEQUENCE OWNED BY|DEFAULT|INDEX ATTACH|VIEW|MATERIALIZED VIEW|MATERIALIZED VIEW DATA|"
        "RULE|POLICY|ROW SECURITY|STATISTICS|COMMENT) "));
    QString out;
    for (const QString& line : list.split(QLatin1Char('\n'))) {
        if (!only.isEmpty()) {
            if (onTable.match(line).hasMatch()) continue;
            const auto r = table.match(line);
            if (r.hasMatch()) {
                QString name = r.captured(1);
                if (name.startsWith(QLatin1Char('"')))
                    name = name.mid(1, name.size() - 2)
                               .replace(QStringLiteral("\"\""), QStringLiteral("\""));
                if (!only.contains(name, Qt::CaseInsensitive)) continue;
            }
        }
        const auto m = entry.match(line);
        bool present = false;
        if (m.hasMatch()) {
            const QString ext = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
            QString cast = m.captured(4);
            cast.remove(QStringLiteral("public."));
            present = !ext.isEmpty()
                          ? extensions.contains(ext)
                          : std::any_of(casts.begin(), casts.end(),
                                        [&](const QString& c) { return cast.startsWith(c); });
        }
        if (!present) out += line + QLatin1Char('\n');
    }
    return out;
}

}  // namespace

void PgServer::restoreDump(const QString& file, const QString& database,
                           const QStringList& rowsOf) const {
    const QString what = QStringLiteral("恢复数据库“") + database + QStringLiteral("”失败");
    QStringList extensions, casts;
    {
        auto c = open(database);
        for (const Row& r : rows(*c, QStringLiteral("SELECT extname::text FROM pg_extension")))
            extensions << r.value(0).toString();
        for (const Row& r :
             rows(*c, QStringLiteral("SELECT format('CAST (%s AS %s)', castsource::regtype, "
                                     "casttarget::regtype) FROM pg_cast WHERE oid >= 16384")))
            casts << r.value(0).toString().remove(QStringLiteral("public."));
    }
    QProcess lister;
    const QString exe = clientProgram(QStringLiteral("pg_restore"));
    if (exe.isEmpty())
        throw AppError(ErrNo::FileNotFound, kCls,
                       QStringLiteral("找不到 PostgreSQL 客户端程序 pg_restore（请安装 "
                                      "postgresql-client）。"));
    lister.start(exe, {QStringLiteral("--list"), file});
    lister.waitForFinished(-1);
    if (lister.exitStatus() != QProcess::NormalExit || lister.exitCode() != 0) {
        AppError e(ServerError::ToolFailed, kCls, what + QStringLiteral("：备份文件无法读取。"));
        e.setEngineText(QString::fromUtf8(lister.readAllStandardError()).trimmed());
        throw e;
    }
    QTemporaryFile listFile(QDir::tempPath() + QStringLiteral("/ds-restore-XXXXXX.list"));
    if (!listFile.open() ||
        listFile.write(restoreList(QString::fromUtf8(lister.readAllStandardOutput()), extensions,
                                   casts, rowsOf)
                           .toUtf8()) < 0 ||
        !listFile.flush())
        throw AppError(ErrNo::PermissionDenied, kCls,
                       what + QStringLiteral("：无法写入临时文件。"));
    runTool(
        QStringLiteral("pg_restore"),
        {QStringLiteral("--no-password"), QStringLiteral("--no-owner"), QStringLiteral("--no-acl"),
         QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction"),
         QStringLiteral("--use-list=") + listFile.fileName(),
         QStringLiteral("--dbname=") + conninfo(database), file},
        what);
}

}  // namespace ds::db
