#pragma once
// The SQLite engine behind Connection: one database file (and the files attached to it).
#include "platform/db/Engine.h"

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

    sqlite3* sqliteHandle() const override { return m_db; }

  private:
    Connection& m_owner;
    sqlite3* m_db;
};

}  // namespace ds::db::detail
