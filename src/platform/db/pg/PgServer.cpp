#include "platform/db/pg/PgServer.h"

#include <libpq-fe.h>

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "platform/db/EngineAccess.h"

namespace ds::db {
namespace {

const QString kCls = QStringLiteral("PgServer");
const QString kMaintenanceDb = QStringLiteral("postgres");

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

PgServer::PgServer(const QString& host, int port, const ServerLogin& login)
    : m_host(host), m_port(port), m_login(login) {}

PgServer PgServer::of(const ServerAddress& a, const ServerLogin& login) {
    return PgServer(a.host, a.port, login);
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

void PgServer::terminateSessions(const QString& database) const {
    auto c = maintenance();
    rows(*c,
         QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE "
                        "datname=$1 AND pid<>pg_backend_pid()"),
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

void PgServer::create(const QString& database) const {
    auto c = maintenance();
    if (exists(database))
        throw AppError(ErrNo::DuplicateValue, kCls,
                       QStringLiteral("服务器上已有数据库“") + database + QStringLiteral("”。"));
    run(*c, QStringLiteral("CREATE DATABASE ") + quoteIdent(database) +
                QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'"));
}

void PgServer::drop(const QString& database) const {
    if (!exists(database)) return;
    auto c = maintenance();
    run(*c, QStringLiteral("ALTER DATABASE ") + quoteIdent(database) +
                QStringLiteral(" WITH ALLOW_CONNECTIONS false"));
    terminateSessions(database);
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

void PgServer::vacuumAndReindex(const QString& database) const {
    auto c = open(database);
    run(*c, QStringLiteral("VACUUM FULL"));
    run(*c, QStringLiteral("REINDEX DATABASE ") + quoteIdent(database));
}

QString PgServer::check(const QString& database) const {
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

void PgServer::restoreDump(const QString& file, const QString& database) const {
    runTool(QStringLiteral("pg_restore"),
            {QStringLiteral("--no-password"), QStringLiteral("--no-owner"),
             QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction"),
             QStringLiteral("--dbname=") + conninfo(database), file},
            QStringLiteral("恢复数据库“") + database + QStringLiteral("”失败"));
}

}  // namespace ds::db
