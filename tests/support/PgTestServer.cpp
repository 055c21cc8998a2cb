#include "support/PgTestServer.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

namespace ds::test {

bool PgTestServer::required() {
    return !qEnvironmentVariableIsEmpty("CI") ||
           qEnvironmentVariable("DS_REQUIRE_PG") == QLatin1String("1");
}

QString PgTestServer::host() {
    const QString h = qEnvironmentVariable("PGHOST");
    return h.isEmpty() || h.startsWith(QLatin1Char('/')) ? QStringLiteral("127.0.0.1") : h;
}

int PgTestServer::port() {
    bool ok = false;
    const int p = qEnvironmentVariable("PGPORT").toInt(&ok);
    return ok ? p : 5432;
}

QString PgTestServer::address(const QString& database) {
    return db::ServerAddress{host(), port(), database}.toString();
}

db::ServerLogin PgTestServer::login() { return {qEnvironmentVariable("PGUSER"), {}, {}}; }

db::ServerLogin PgTestServer::adminLogin() {
    const QString admin = qEnvironmentVariable("DS_PG_ADMIN_USER");
    return admin.isEmpty() ? login() : db::ServerLogin{admin, {}, {}};
}

ServerSettings PgTestServer::installation(const QString& host, int port) {
    ServerSettings s;
    s.host = host;
    s.port = port;
    s.user = login().user;
    s.sslMode = login().sslMode;
    s.group = DefaultServerGroup(s);
    s.templateDb = DefaultServerTemplate(s);
    static QMutex mutex;
    static QSet<QString> prepared;
    const QMutexLocker locked(&mutex);
    const QString key = host + QLatin1Char(':') + QString::number(port);
    if (prepared.contains(key)) return s;
    // Test programs running side by side prepare a server once: the first under the lock, the
    // others find its template.
    QLockFile lock(QDir::temp().filePath(QStringLiteral("ds-pg-prepare-%1.lock").arg(port)));
    lock.lock();
    if (!s.server().isTemplate(s.templateDb)) PrepareServerInstallation(s, adminLogin().user);
    prepared.insert(key);
    return s;
}

QString PgTestServer::unavailable() {
    static const QString why = [] {
        if (qEnvironmentVariableIsEmpty("PGPORT")) return QStringLiteral("PGPORT is not set");
        try {
            db::Connection::openServer(address(QStringLiteral("postgres")), login());
            return QString();
        } catch (const AppError& e) {
            return e.description();
        }
    }();
    return why;
}

PgTestDatabase::PgTestDatabase() {
    static QAtomicInt counter;
    m_name = QStringLiteral("ds_test_%1_%2_%3")
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter.fetchAndAddRelaxed(1))
                 .arg(QRandomGenerator::global()->bounded(1000000));
    auto admin = db::Connection::openServer(PgTestServer::address(QStringLiteral("postgres")),
                                            PgTestServer::login());
    // Made as the installation makes its sheets: from the template its administrator prepared.
    const ServerSettings installation = PgTestServer::installation();
    admin->execute(QStringLiteral("CREATE DATABASE \"") + m_name +
                   QStringLiteral("\" TEMPLATE \"") + installation.templateDb + QLatin1Char('"'));
}

PgTestDatabase::~PgTestDatabase() {
    try {
        auto admin = db::Connection::openServer(PgTestServer::address(QStringLiteral("postgres")),
                                                PgTestServer::login());
        admin->execute(QStringLiteral("DROP DATABASE IF EXISTS \"") + m_name +
                       QStringLiteral("\" WITH (FORCE)"));
    } catch (...) {
    }
}

std::unique_ptr<db::Connection> PgTestDatabase::open() const {
    return db::Connection::openServer(address(), PgTestServer::login());
}

}  // namespace ds::test
