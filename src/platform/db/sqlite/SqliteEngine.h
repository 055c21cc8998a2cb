#pragma once
// The SQLite engine behind Connection: one database file (and the files attached to it).
#include "platform/db/Engine.h"

typedef struct sqlite3 sqlite3;

namespace ds::db::detail {

class SqliteEngine final : public Engine {
  public:
    // Takes over an open handle; `owner` receives the provider errors of failures.
    SqliteEngine(Connection& owner, sqlite3* db) : m_owner(owner), m_db(db) {}
    ~SqliteEngine() override;

    Connection::Kind kind() const override { return Connection::Kind::SQLite; }
    bool isOpen() const override { return m_db != nullptr; }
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
    std::vector<ColumnInfo> columns(const QString& table, const QString& schema) override;
    void createView(const QString& name, const QString& jetSql) override;
    void attach(const QString& file, const QString& alias) override;
    void detach(const QString& alias) override;

    QString attachedFile(const QString& alias) override;

    std::vector<Row> queryNative(const QString& sql, const QVariantList& params) override;
    void executeNative(const QString& sql) override { executeScript(sql); }

    void setBusyTimeout(int milliseconds) override;
    void compactInto(const QString& target) override;
    void backupInto(const QString& target, const std::function<void(int, int)>& progress) override;
    QString integrityCheck(const std::function<void()>& tick) override;
    std::unique_ptr<EngineScope> tickDuring(std::function<void()> tick) override;

    std::unique_ptr<RowReader> readRows(const QString& table,
                                        const std::vector<BulkColumn>& columns) override;
    qint64 writeRows(const QString& table, const std::vector<BulkColumn>& columns, RowReader& rows,
                     const std::function<void()>& tick) override;

    // Opens a database file's handle as every connection of the program has it (extended
    // result codes, a busy timeout of two seconds); raises the mapped error when it cannot.
    static sqlite3* openHandle(const QString& path, int flags);

  private:
    Connection& m_owner;
    sqlite3* m_db;
};

}  // namespace ds::db::detail
