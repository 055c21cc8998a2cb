#pragma once
// The throwaway PostgreSQL cluster that scripts/test starts (scripts/pg-test-cluster), found
// through libpq's environment: PGHOST, PGPORT, PGUSER, PGPASSFILE. The tests log in as PGUSER,
// an ordinary owner role with CREATEDB; DS_PG_ADMIN_USER, the cluster's superuser, only sets up
// what an administrator would (other roles, a prepared server).
#include <QString>
#include <memory>

#include "app/ServerInstallation.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"

namespace ds::test {

class PgTestServer {
  public:
    // In CI (CI set, or DS_REQUIRE_PG=1) a server test fails when the server cannot be reached;
    // elsewhere it is skipped.
    static bool required();
    // Empty when the server answers; otherwise why not.
    static QString unavailable();
    static QString host();
    static int port();
    static QString address(const QString& database);
    static db::ServerLogin login();
    // The cluster's superuser where it is named, else login().
    static db::ServerLogin adminLogin();
    // The settings of a server installation on the server at host:port owned by login(), its
    // group and template prepared once (as `ds-install --server --prepare-as` does) by the
    // cluster's superuser.
    static ServerSettings installation(const QString& host = PgTestServer::host(),
                                       int port = PgTestServer::port());
};

// A database of its own for one test, made empty on construction and dropped at the end.
class PgTestDatabase {
  public:
    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    const QString& name() const { return m_name; }
    QString address() const { return PgTestServer::address(m_name); }
    std::unique_ptr<db::Connection> open() const;

  private:
    QString m_name;
};

}  // namespace ds::test

// First line of a server test.
#define DS_REQUIRE_PG_SERVER()                                                      \
    do {                                                                            \
        const QString why_ = ::ds::test::PgTestServer::unavailable();               \
        if (!why_.isEmpty()) {                                                      \
            if (::ds::test::PgTestServer::required())                               \
                FAIL() << "PostgreSQL test server required but not reachable: "     \
                       << why_.toStdString();                                       \
            GTEST_SKIP() << "no PostgreSQL test server (run scripts/test, or eval " \
                            "\"$(scripts/pg-test-cluster start)\"): "               \
                         << why_.toStdString();                                     \
        }                                                                           \
    } while (0)
