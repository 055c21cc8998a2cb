// The operation log of a server installation: tables in a database of the installation on its
// server (platform/db/pg/PgLogTables.h), shared by every computer that manages it.
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>

#include "app/ServerInstallation.h"
#include "platform/AppError.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"
#include "platform/db/pg/PgLogTables.h"
#include "records/LogStorage.h"

namespace ds::records {
namespace {

// A server that does not answer refuses the operation after this many seconds (libpq's least
// is 2), and for a while after that without waiting again: one process asks once, not once per
// record it tries to write.
constexpr int kConnectTimeoutSeconds = 2;
constexpr qint64 kRememberUnreachableMs = 15000;

// When each server (host:port) last could not be reached; not there: not seen so. Threads of
// one process may open logs at once.
class UnreachableServers {
  public:
    bool recently(const db::ServerAddress& a) {
        const QMutexLocker lock(&m_mutex);
        const auto it = m_seen.constFind(key(a));
        return it != m_seen.cend() && it->elapsed() < kRememberUnreachableMs;
    }
    void note(const db::ServerAddress& a, bool unreachable) {
        const QMutexLocker lock(&m_mutex);
        if (unreachable)
            m_seen[key(a)].start();
        else
            m_seen.remove(key(a));
    }

  private:
    static QString key(const db::ServerAddress& a) {
        return a.host + QLatin1Char(':') + QString::number(a.port);
    }
    QMutex m_mutex;
    QHash<QString, QElapsedTimer> m_seen;
};

UnreachableServers& unreachableServers() {
    static UnreachableServers servers;
    return servers;
}

class LogTable : public LogStorage {
  public:
    explicit LogTable(const db::ServerAddress& a) {
        db::ServerLogin login = InstallationServer().login();
        login.connectTimeout = kConnectTimeoutSeconds;
        if (unreachableServers().recently(a))
            throw AppError(ErrNo::PathNotValid, QStringLiteral("OperationLog"),
                           QStringLiteral("不能连接到服务器 ") + a.toString() +
                               QStringLiteral("（刚才已试过）。"));
        try {
            m_conn = db::openLogDatabase(db::PgServer::of(a, login), a.database,
                                         QStringLiteral("账套管理器：本安装的操作日志"));
        } catch (const AppError& e) {
            if (e.number() == ErrNo::PathNotValid) unreachableServers().note(a, true);
            throw;
        }
        unreachableServers().note(a, false);
    }

    db::Connection& connection() override { return *m_conn; }

    void beginAppend() override {
        m_conn->beginTrans();
        try {
            db::lockLogForAppend(*m_conn);
        } catch (...) {
            rollbackAppend();
            throw;
        }
    }

    // The anchor goes in with the records: one commit, no moment where they differ.
    void commitAppend(const LogAnchor& last) override {
        const QVariantList values = {last.lastId, last.lastHash, last.brokenAt, last.removedCount};
        if (m_conn->execute(QStringLiteral("UPDATE oplog_anchor SET lastId = ?, lastHash = ?, "
                                           "brokenAt = ?, removedCount = ?"),
                            values) == 0)
            m_conn->execute(QStringLiteral("INSERT INTO oplog_anchor (lastId, lastHash, brokenAt, "
                                           "removedCount) VALUES (?, ?, ?, ?)"),
                            values);
        m_conn->commitTrans();
    }

    void rollbackAppend() noexcept override {
        try {
            if (m_conn->inTransaction()) m_conn->rollbackTrans();
        } catch (...) {
            // the server rolls back what a closed session left open
        }
    }

    std::optional<LogAnchor> anchor() override {
        const auto r = m_conn->queryOne(
            QStringLiteral("SELECT lastId, lastHash, brokenAt, removedCount FROM oplog_anchor"));
        if (!r) return std::nullopt;
        return LogAnchor{r->integer(QStringLiteral("lastId")), r->text(QStringLiteral("lastHash")),
                         r->integer(QStringLiteral("brokenAt")),
                         r->integer(QStringLiteral("removedCount"))};
    }

  private:
    std::unique_ptr<db::Connection> m_conn;
};

}  // namespace

std::unique_ptr<LogStorage> openLogTable(const QString& address) {
    const auto a = db::ServerAddress::parse(address);
    if (!a)
        throw AppError(
            ErrNo::PathNotValid, QStringLiteral("OperationLog"),
            QStringLiteral("“") + address + QStringLiteral("”不是有效的服务器连接地址。"));
    return std::make_unique<LogTable>(*a);
}

}  // namespace ds::records
