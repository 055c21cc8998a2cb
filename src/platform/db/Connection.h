#pragma once
// The program's database connection, speaking the Jet dialect the program's statements are
// written in: an SQLite file opened with a user, a password and a workgroup file, or a database
// on a PostgreSQL server reached by its connection address. Callers see one interface; each
// engine sits behind it in files of its own (SqliteEngine, PgEngine).
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "platform/AppError.h"

namespace ds::db {

namespace detail {
class Engine;
class StatementEngine;
struct EngineAccess;
}  // namespace detail

struct Credentials {
    QString user;
    QString password;
    QString workgroupFile;
};

// One entry of the provider error list kept after a failure: an SQL state and a description.
struct ProviderError {
    QString sqlState;
    QString description;
};

struct ColumnInfo {
    QString name;
    QString type;
    bool notNull = false;
    bool primaryKey = false;
    bool autoIncrement = false;
};

// How to log in to a database server. The password is never ours to hold: libpq finds it in
// its password file or service file (PGPASSFILE, PGSERVICEFILE, ~/.pgpass).
struct ServerLogin {
    QString user;     // empty: libpq's default (PGUSER, then the login name)
    QString sslMode;  // empty: libpq's default (PGSSLMODE, then "prefer")
    // A password typed in for this one connection, handed to libpq and never kept, logged or
    // shown; empty (the rule): libpq's password file or service file.
    QString password;
    // Seconds a connection waits for the server to answer before it gives up; 0: the default.
    int connectTimeout = 0;
};

// One result row; NULL reads as an invalid QVariant, and as an empty text through text().
class Row {
  public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> names, QVariantList values)
        : m_names(std::move(names)), m_values(std::move(values)) {}

    int size() const { return m_values.size(); }
    const QStringList& names() const;
    QVariant value(int i) const { return m_values.value(i); }
    // Column lookup ignores case, as field names do; a missing column raises 3265.
    QVariant value(const QString& name) const;
    bool has(const QString& name) const;
    bool isNull(const QString& name) const { return value(name).isNull(); }
    QString text(const QString& name) const;
    qint64 integer(const QString& name, qint64 ifNull = 0) const;
    double number(const QString& name, double ifNull = 0) const;
    bool boolean(const QString& name) const;
    const QVariantList& values() const { return m_values; }

  private:
    int indexOf(const QString& name) const;
    std::shared_ptr<const QStringList> m_names;
    QVariantList m_values;
};

class Connection;

// A prepared statement; parameters are 1-based like SQLite's, values bound as QVariant.
class Statement {
  public:
    Statement(Connection& c, const QString& jetSql);
    ~Statement();
    Statement(Statement&& o) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QVariant& v);
    Statement& bindAll(const QVariantList& params);
    // Steps once; false when no row is left.
    bool next();
    Row row() const;
    QVariant value(int i) const;
    int columnCount() const;
    QString columnName(int i) const;
    // Runs to the end and returns the number of rows changed.
    int exec();
    void reset();

  private:
    Connection* m_conn;
    std::unique_ptr<detail::StatementEngine> m_impl;
};

// Whether opening a file attaches the data sources of its link catalogue (usysLinkedTables).
// Only a client link file opened as a link file does; any other open reads and writes the one
// file it names, whatever that file carries. A link file whose catalogue names a database on a
// server (ServerLink.h) opens as a connection to that database instead, on which the link
// file's own tables (usysLinkTable, usysCreateLinkTableFlag, usysLinkedTables, DataSheetVersion)
// read as they do in the file: copies for the session (temporary tables), found before the
// server's tables of the same name.
enum class LinkedSources { Ignore, Attach };

class Connection {
  public:
    enum class Kind { SQLite, PostgreSQL };

    // Opens a database after checking user and password against the workgroup file and that the
    // file belongs to that workgroup. Raises 0x80004005 (missing, unreadable or not a database),
    // 0x80040E4D (authentication), 3044 (folder cannot be reached) or 3356 (another connection
    // kept it locked for longer than `busyTimeoutMs`).
    static std::unique_ptr<Connection> open(const QString& path, const Credentials& cred,
                                            LinkedSources linked = LinkedSources::Ignore,
                                            int busyTimeoutMs = 2000);
    // Opens or creates a file with no workgroup check: installers, tests and the workgroup
    // files themselves.
    static std::unique_ptr<Connection> openUnchecked(const QString& path, bool create,
                                                     bool readOnly = false);
    // Opens a file that comes from outside the program (a backup, a file the user picked) for
    // reading only, in the engine's defensive mode: nothing stored in the file runs (triggers,
    // views and functions named in its schema are not trusted), and no statement can change
    // the file's structure. No workgroup check and no Jet functions: it is read to be judged.
    static std::unique_ptr<Connection> openOutside(const QString& path);
    // Opens a database on a PostgreSQL server by its connection address
    // ("postgresql://host:port/database", see ServerAddress.h), which never carries a password.
    // Raises 3044 "不能连接到服务器。" (refused, host unknown, timed out), 0x80040E4D (login
    // refused) or 0x80004005 (no such database).
    static std::unique_ptr<Connection> openServer(const QString& address,
                                                  const ServerLogin& login = {});

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The file path, or a server database's connection address.
    const QString& path() const { return m_path; }
    const Credentials& credentials() const { return m_cred; }
    Kind kind() const;
    bool isServer() const { return kind() == Kind::PostgreSQL; }
    bool isOpen() const;
    void close();

    // Runs one statement (Jet dialect, translated) and returns the number of rows it changed.
    int execute(const QString& jetSql, const QVariantList& params = {});
    // Inserts the rows of `select` (Jet dialect, run on this connection with `params`) into
    // `table` of the data-sheet file `file`, and returns their number. `columns` lists the
    // target's columns ("[a],[b]"; empty: the select's columns in the table's order). The file is
    // attached as "jetext" for the statement, unless the caller attached it under that name
    // already (to write several tables in one transaction).
    int insertInto(const QString& file, const QString& table, const QString& columns,
                   const QString& select, const QVariantList& params = {});
    // Runs several statements with no parameters (schema scripts), written for SQLite; a server
    // connection runs them in their generated PostgreSQL form (PgSchema.h).
    void executeScript(const QString& sql);
    std::vector<Row> query(const QString& jetSql, const QVariantList& params = {});
    std::optional<Row> queryOne(const QString& jetSql, const QVariantList& params = {});
    QVariant scalar(const QString& jetSql, const QVariantList& params = {});
    Statement prepare(const QString& jetSql) { return Statement(*this, jetSql); }
    qint64 lastInsertRowId() const;
    // How long a statement waits for another connection's lock before it fails (3356). A server
    // waits for its locks on its own terms: there it changes nothing.
    void setBusyTimeout(int milliseconds);

    // Transactions (one level, as the engine the program was written for). A transaction takes
    // the write lock of every attached database when it begins.
    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const;

    // Schema catalogue.
    QStringList tables() const;  // user tables, in name order
    QStringList views() const;
    bool tableExists(const QString& name) const;
    bool viewExists(const QString& name) const;
    // True when the file carries a link catalogue: it is a client link file (or claims to be).
    bool hasLinkCatalogue() const;
    // Raises 3265 when missing. Without a schema the engine's search order applies (main,
    // temp, then attached files); "main" or an attachment's alias names one file.
    std::vector<ColumnInfo> columns(const QString& table, const QString& schema = {}) const;
    QStringList primaryKeyColumns(const QString& table) const;
    void createView(const QString& name, const QString& jetSql);

    // Other files reachable by name from this connection (SQLite only; 445 on a server).
    void attach(const QString& file, const QString& alias);
    void detach(const QString& alias);
    // The file attached under `alias`, or an empty text.
    QString attachedFile(const QString& alias) const;

    // Provider errors of the last failure (cleared on success of execute/query).
    const std::vector<ProviderError>& errors() const { return m_errors; }

    // Raises `e` after putting it in the provider error list (every engine).
    [[noreturn]] void raise(const AppError& e);

  private:
    Connection();
    detail::Engine& engine() const;
    // Opening a link file as one (LinkedTables.cpp): its file sources attached, or the server
    // database its catalogue names opened in its place.
    static std::unique_ptr<Connection> resolveLinkedSources(std::unique_ptr<Connection> file);
    void attachLinkedSources();

    std::unique_ptr<detail::Engine> m_engine;
    QString m_path;
    Credentials m_cred;
    std::vector<ProviderError> m_errors;
    friend class Statement;
    friend struct detail::EngineAccess;
};

// Commits only on an explicit commit(); rolls back when the scope is left any other way.
class Transaction {
  public:
    explicit Transaction(Connection& c);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

  private:
    Connection& m_conn;
    bool m_done = false;
};

// Attaches a file for the life of the scope, unless that file is attached under the alias
// already (then the attachment is the caller's and stays). Every way out of the scope detaches
// what the scope attached; detach() does it now and says when it cannot.
class Attachment {
  public:
    Attachment(Connection& c, const QString& file, const QString& alias);
    ~Attachment();
    void detach();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

  private:
    Connection& m_conn;
    QString m_alias;
    bool m_own = false;
};

}  // namespace ds::db
