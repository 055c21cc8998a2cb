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

// What an administrator prepared once for an installation (`ds-install --server --prepare-as`):
// the group role whose members (the clients' own logins) may connect to the installation's
// sheets, and the template database every sheet is made from (citext with its casts, amcheck
// with EXECUTE granted to the group), since those need more than the owner role's CREATEDB.
// Either may be empty: sheets are then made from template0 and only their owner connects.
struct TableDigest;
// Told the digest of each table's rows as a copy reads them (copyTableRowsDigested).
using TableDigestSink = std::function<void(const QString& table, const TableDigest& digest)>;

struct ServerRoles {
    QString group;
    QString templateDb;
};

class PgServer {
  public:
    PgServer(const QString& host, int port, const ServerLogin& login,
             const ServerRoles& roles = {});
    // The server of a database's connection address.
    static PgServer of(const ServerAddress& a, const ServerLogin& login,
                       const ServerRoles& roles = {});

    const QString& host() const { return m_host; }
    int port() const { return m_port; }
    const ServerLogin& login() const { return m_login; }
    const ServerRoles& roles() const { return m_roles; }
    QString address(const QString& database) const;
    std::unique_ptr<Connection> open(const QString& database) const;

    // The longest database name the server keeps (in UTF-8 bytes); longer ones it would cut.
    static constexpr int MaxNameBytes = 63;
    // "x" -> "\"x\"": an identifier, whatever it holds.
    static QString quoteIdent(const QString& name);

    // What the catalogue says of one database (pg_database), read for many in one query.
    struct DatabaseLook {
        QString name;
        qint64 bytes = 0;               // 0 when the login may not connect to it
        bool allowsConnections = true;  // false: put aside (recycled, or set aside by a move)
        bool invalid = false;           // a drop was cut off halfway (datconnlimit -2)
    };
    // The databases of `names` that are there, in one connection and one query; a name missing
    // from the answer is no database. `connectTimeout` (seconds, 0: the default) bounds the wait
    // for a server that does not answer.
    std::vector<DatabaseLook> look(const QStringList& names, int connectTimeout = 0) const;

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

    // An empty database (UTF-8, from the installation's template when it has one, otherwise
    // template0). Nobody but its owner and the installation's group may connect to it; the
    // group gets the rights on its tables the main program needs. Raises 3022 when the name is
    // taken.
    void create(const QString& database) const;
    // True when `database` is there and is a template (datistemplate).
    bool isTemplate(const QString& database) const;
    // Refuses new sessions, ends the open ones, drops it. Nothing when it is not there. A
    // database left invalid by an interrupted drop is dropped straight away.
    void drop(const QString& database) const;
    // False when `to` exists. Raises 3356 while another session is connected to `from`.
    bool renameNoReplace(const QString& from, const QString& to) const;
    // The database's description (what `\l+` shows), so an administrator can tell what it is.
    void setComment(const QString& database, const QString& text) const;

    // Run once with an administrator's login (a superuser, or one with CREATEROLE and CREATEDB
    // that owns citext's type): makes the group role when it is not there (NOLOGIN) and makes
    // `owner` (the installation's owner role, when named) a member; makes or renews the template
    // database (citext, its casts, amcheck with EXECUTE on its functions for the group), which
    // then refuses connections and is marked a template, so the owner role creates sheets from
    // it. Refuses (3022) a template name taken by a database it did not make.
    void prepareInstallation(const QString& owner, const ServerRoles& roles) const;

    // VACUUM FULL of every table of the database the login may compact (the catalogues the
    // whole server shares are left to a superuser's maintenance) and REINDEX of the database.
    void vacuumAndReindex(const QString& database) const;
    // "ok", or the problems the amcheck extension finds in its tables and indexes. Raises
    // ServerError::NoPrivilege when amcheck is not in the database and the login cannot
    // create it, or may not run its functions.
    QString check(const QString& database) const;

    // Creates `database` and fills it from the data-sheet file: its tables (their PostgreSQL
    // form generated from the file's own schema), every row, then its indexes. The caller
    // records `database` before under a temporary name (it is dropped again when this fails) and
    // renames it into place once it is complete. A client link file is refused. `digested`, when
    // given, gets each table's digest of the file's rows (TableDigest.h) as they were sent.
    void createFromFile(const QString& file, const QString& database,
                        const std::function<void()>& tick = {},
                        const TableDigestSink& digested = {}) const;
    // True when `file` is a pg_dump archive in the custom format (it starts with "PGDMP").
    static bool isDumpArchive(const QString& file);

    // pg_dump in its custom format into `file` (which the caller names and makes durable).
    void dump(const QString& database, const QString& file) const;
    // Empty when pg_restore --list reads the whole archive (and, with `dataSheet`, it holds a
    // data sheet's registration table); otherwise why not.
    QString checkDump(const QString& file, bool dataSheet = true) const;
    // Loads a custom-format archive into the (new, empty) database. The archive's ACLs are left
    // out (the database's own rights apply), and so are the extensions, their comments and the
    // casts the database already has from its template: only their owner may touch them.
    // `rowsOf` not empty: only those tables (names in any case) are made, with their rows and
    // nothing built on them (no index, constraint, trigger or sequence): enough to read a
    // sheet's registration without loading the whole archive.
    void restoreDump(const QString& file, const QString& database,
                     const QStringList& rowsOf = {}) const;

    // The newest PostgreSQL client program of that name (pg_dump, pg_restore), or empty.
    static QString clientProgram(const QString& name);

  private:
    std::unique_ptr<Connection> maintenance() const;
    // PUBLIC's CONNECT and TEMP revoked; the group's CONNECT and its default table rights.
    void restrictAccess(const QString& database) const;
    QString checkWithAmcheck(const QString& database) const;
    QString conninfo(const QString& database) const;
    // Runs a client program; raises with its error output when it fails.
    void runTool(const QString& program, const QStringList& args, const QString& what) const;

    QString m_host;
    int m_port;
    ServerLogin m_login;
    ServerRoles m_roles;
};

// Every row of `table` (the columns both databases have) copied from one database into another,
// streamed: COPY ... FROM STDIN into a server, COPY ... TO STDOUT out of one, rows one by one on
// a file. The target table is expected empty. Returns the number of rows copied.
qint64 copyTableRows(Connection& from, Connection& to, const QString& table,
                     const std::function<void()>& tick = {});

}  // namespace ds::db
