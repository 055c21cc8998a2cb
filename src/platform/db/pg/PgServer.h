#pragma once
// Whole databases on a PostgreSQL server: what a file system does for a data-sheet file (exists,
// size, create, rename, remove, in use) and the engine's own maintenance (VACUUM FULL and
// REINDEX, the amcheck integrity check, pg_dump / pg_restore). Names of databases are quoted as
// identifiers, never pasted as text; the dump tools start from an argument list and find the
// password where libpq does (PGPASSFILE, the service file), never on their command line.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"

namespace ds::db {

class PgServer {
  public:
    PgServer(const QString& host, int port, const ServerLogin& login);
    // The server of a database's connection address.
    static PgServer of(const ServerAddress& a, const ServerLogin& login);

    const QString& host() const { return m_host; }
    int port() const { return m_port; }
    const ServerLogin& login() const { return m_login; }
    QString address(const QString& database) const;
    std::unique_ptr<Connection> open(const QString& database) const;

    // The longest database name the server keeps (in UTF-8 bytes); longer ones it would cut.
    static constexpr int MaxNameBytes = 63;
    // "x" -> "\"x\"": an identifier, whatever it holds.
    static QString quoteIdent(const QString& name);

    bool exists(const QString& database) const;
    // Bytes on disk; -1 when there is no such database.
    qint64 size(const QString& database) const;
    // The database's object id (stable across renames), empty when there is none.
    QString oid(const QString& database) const;
    // Names of the databases starting with `prefix`.
    QStringList databases(const QString& prefix) const;
    // Sessions connected to the database other than the caller's own (pg_stat_activity), and
    // other than the session of `besides` when one is given. A session that has just closed
    // stays listed until its server process has exited, a moment later: a count above zero is
    // looked at again for up to a second before it is believed.
    int otherSessions(const QString& database, Connection* besides = nullptr) const;
    void terminateSessions(const QString& database) const;
    bool allowsConnections(const QString& database) const;
    void setAllowConnections(const QString& database, bool allow) const;

    // An empty database (UTF-8, from template0). Raises 3022 when the name is taken.
    void create(const QString& database) const;
    // Refuses new sessions, ends the open ones, drops it. Nothing when it is not there.
    void drop(const QString& database) const;
    // False when `to` exists. Raises 3356 while another session is connected to `from`.
    bool renameNoReplace(const QString& from, const QString& to) const;
    // The database's description (what `\l+` shows), so an administrator can tell what it is.
    void setComment(const QString& database, const QString& text) const;

    // VACUUM FULL and REINDEX of the whole database.
    void vacuumAndReindex(const QString& database) const;
    // "ok", or the problems the amcheck extension finds in its tables and indexes.
    QString check(const QString& database) const;

    // pg_dump in its custom format into `file` (which the caller names and makes durable).
    void dump(const QString& database, const QString& file) const;
    // Empty when pg_restore --list reads the whole archive (and, with `dataSheet`, it holds a
    // data sheet's registration table); otherwise why not.
    QString checkDump(const QString& file, bool dataSheet = true) const;
    // Loads a custom-format archive into the (new, empty) database.
    void restoreDump(const QString& file, const QString& database) const;

    // The newest PostgreSQL client program of that name (pg_dump, pg_restore), or empty.
    static QString clientProgram(const QString& name);

  private:
    std::unique_ptr<Connection> maintenance() const;
    QString conninfo(const QString& database) const;
    // Runs a client program; raises with its error output when it fails.
    void runTool(const QString& program, const QStringList& args, const QString& what) const;

    QString m_host;
    int m_port;
    ServerLogin m_login;
};

// Every row of `table` (the columns both databases have) copied from one database into another,
// streamed: COPY ... FROM STDIN into a server, COPY ... TO STDOUT out of one, rows one by one on
// a file. The target table is expected empty. Returns the number of rows copied.
qint64 copyTableRows(Connection& from, Connection& to, const QString& table,
                     const std::function<void()>& tick = {});

}  // namespace ds::db
