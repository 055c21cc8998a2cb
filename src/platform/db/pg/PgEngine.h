#pragma once
// The PostgreSQL engine behind Connection: one database on a server, through libpq.
#include "platform/db/Engine.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace ds::db::detail {

struct PgResultDeleter {
    void operator()(PGresult* r) const;
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

class PgEngine final : public Engine {
  public:
    PgEngine(Connection& owner, PGconn* conn) : m_owner(owner), m_conn(conn) {}
    ~PgEngine() override;

    Connection::Kind kind() const override { return Connection::Kind::PostgreSQL; }
    bool isOpen() const override { return m_conn != nullptr; }
    void close() override;
    std::unique_ptr<StatementEngine> prepare(const QString& jetSql) override;
    void executeScript(const QString& sql) override;
    int crossDatabaseInsert(Connection& c, const QString& table, const QString& cols,
                            const QString& file, const QString& select,
                            const QVariantList& params) override;
    qint64 lastInsertRowId() override;

    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;

    QStringList tables() override;
    QStringList views() override;
    bool tableExists(const QString& name) override;
    bool viewExists(const QString& name) override;
    // One database per connection: the schema argument names no other.
    std::vector<ColumnInfo> columns(const QString& table, const QString& schema) override;
    void createView(const QString& name, const QString& jetSql) override;
    void attach(const QString& file, const QString& alias) override;
    void detach(const QString& alias) override;
    QString attachedFile(const QString&) override { return QString(); }

    std::vector<Row> queryNative(const QString& sql, const QVariantList& params) override {
        return queryPg(sql, params);
    }
    void executeNative(const QString& sql) override { runScript(sql.toUtf8()); }

    // A server waits for its locks on its own terms.
    void setBusyTimeout(int) override {}
    // A server database is compacted and copied with the server's tools (PgServer), not into a
    // file: both raise ErrNo::NotSupported.
    void compactInto(const QString& target) override;
    void backupInto(const QString& target, const std::function<void(int, int)>& progress) override;
    // The amcheck extension's checks of every table and B-tree index.
    QString integrityCheck(const std::function<void()>& tick) override;
    // A statement runs on the server: there is nothing to call back from.
    std::unique_ptr<EngineScope> tickDuring(std::function<void()>) override { return nullptr; }

    std::unique_ptr<RowReader> readRows(const QString& table,
                                        const std::vector<BulkColumn>& columns) override;
    qint64 writeRows(const QString& table, const std::vector<BulkColumn>& columns, RowReader& rows,
                     const std::function<void()>& tick) override;

    // Runs PostgreSQL text with its parameters ($1..$n) and returns the result; raises the
    // mapped error. Inside a transaction every statement runs under a savepoint, so a failing
    // statement leaves the transaction usable, as the program expects of its engine.
    PgResult run(const QByteArray& sql, const QVariantList& params);
    // Runs PostgreSQL text of one or more statements with no parameters.
    PgResult runScript(const QByteArray& sql);
    // Rows of a catalogue query written in PostgreSQL.
    std::vector<Row> queryPg(const QString& sql, const QVariantList& params);
    // The result columns of `sql` without running it.
    PgResult describe(const QByteArray& sql, int params);

    PGconn* conn() const { return m_conn; }
    Connection& owner() const { return m_owner; }

  private:
    template <typename Fn>
    PgResult guarded(Fn fn);
    PgResult plain(const char* sql);
    void ensureSupport();

    Connection& m_owner;
    PGconn* m_conn;
    bool m_savepoint = false;  // a statement savepoint is open in this transaction
    bool m_supportChecked = false;
};

// A value of a result cell in the form the program reads (as the SQLite engine gives it).
QVariant pgValue(const PGresult* res, int row, int col);

}  // namespace ds::db::detail
