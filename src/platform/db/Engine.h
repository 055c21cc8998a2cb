#pragma once
// What one database engine offers behind Connection and Statement. Internal to platform/db:
// callers above it talk to Connection and never learn which engine answers.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/db/Connection.h"

namespace ds::db::detail {

// One prepared statement of an engine; parameters are 1-based.
class StatementEngine {
  public:
    virtual ~StatementEngine() = default;
    virtual void bind(int index, const QVariant& v) = 0;
    // Steps once; false when no row is left.
    virtual bool next() = 0;
    virtual QVariant value(int i) const = 0;
    virtual int columnCount() const = 0;
    virtual const std::shared_ptr<const QStringList>& names() const = 0;
    // Runs to the end; the number of rows changed.
    virtual int exec() = 0;
    // Back to before the first step, with no values bound.
    virtual void reset() = 0;
};

class Engine {
  public:
    virtual ~Engine() = default;
    virtual Connection::Kind kind() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual std::unique_ptr<StatementEngine> prepare(const QString& jetSql) = 0;
    virtual void executeScript(const QString& sql) = 0;
    virtual int crossDatabaseInsert(Connection& c, const QString& table, const QString& cols,
                                    const QString& file, const QString& select,
                                    const QVariantList& params) = 0;
    virtual qint64 lastInsertRowId() = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    virtual QStringList tables() = 0;
    virtual QStringList views() = 0;
    virtual bool tableExists(const QString& name) = 0;
    virtual bool viewExists(const QString& name) = 0;
    // `schema`: empty for the engine's search order, else "main" or an attachment's alias.
    virtual std::vector<ColumnInfo> columns(const QString& table, const QString& schema) = 0;
    virtual void createView(const QString& name, const QString& jetSql) = 0;
    virtual void attach(const QString& file, const QString& alias) = 0;
    virtual void detach(const QString& alias) = 0;

    // The SQLite handle; nullptr for every other engine.
    virtual sqlite3* sqliteHandle() const { return nullptr; }
};

// How a bound value is handed to an engine, the same way by every engine: booleans and whole
// numbers as 64-bit integers, dates in the stored date form (JetSql.h).
enum class BoundKind { Null, Integer, Real, Bytes, Date, Text };
inline BoundKind boundKind(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return BoundKind::Null;
    switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return BoundKind::Integer;
        case QMetaType::Double:
        case QMetaType::Float:
            return BoundKind::Real;
        case QMetaType::QByteArray:
            return BoundKind::Bytes;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            return BoundKind::Date;
        default:
            return BoundKind::Text;
    }
}

// "在对应所需名称或序数的集合中，未找到项目。" + the name: a missing table or column (3265).
AppError itemNotFound(const QString& source, const QString& name);

}  // namespace ds::db::detail
