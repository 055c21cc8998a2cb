#pragma once
// What one database engine offers behind Connection and Statement. Internal to platform/db:
// callers above it talk to Connection and never learn which engine answers.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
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

// One column of a bulk copy: its name, its declared type in the database rows are read from,
// and whether its values are bytes on either side (bytea on a server).
struct BulkColumn {
    QString name;
    QString type;
    bool bytes = false;
};

// Rows of one table read for a bulk copy or a digest, streamed: never the table whole.
class RowReader {
  public:
    virtual ~RowReader() = default;
    // Steps to the next row; false when no row is left.
    virtual bool next() = 0;
    // Value `i` of the row, as a statement of that engine gives it (bytes columns as bytes).
    virtual QVariant value(int i) const = 0;
    // The row in the text format of COPY (fields between tabs, \N for NULL, backslash escapes),
    // when the engine reads rows in that form, so another engine that takes the same form can
    // pass the line on untouched; nullptr otherwise.
    virtual const QByteArray* copyLine() const { return nullptr; }
    // Value `i` in the canonical text of a table digest (TableDigest.h); none for NULL.
    virtual std::optional<QByteArray> canonical(int i) const = 0;
};

// Something an engine switched on for a while (a progress callback); undone when destroyed.
class EngineScope {
  public:
    virtual ~EngineScope() = default;
};

// Every capability below is a member of each engine. An engine that cannot do one raises
// ErrNo::NotSupported with a text that says what it cannot do; callers never ask which engine
// they have.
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

    // The file attached under `alias`, or an empty text (always empty on a server).
    virtual QString attachedFile(const QString& alias) = 0;

    // Statements written in the engine's own dialect (not Jet), with the engine's own parameter
    // marks: catalogue and maintenance queries of the layer itself.
    virtual std::vector<Row> queryNative(const QString& sql, const QVariantList& params) = 0;
    virtual void executeNative(const QString& sql) = 0;

    // How long a statement waits for another connection's lock before it fails (3356).
    virtual void setBusyTimeout(int milliseconds) = 0;
    // Writes a compacted copy of the database to `target` (which must not exist), showing
    // progress through the user host.
    virtual void compactInto(const QString& target) = 0;
    // A consistent copy of the database written into `target` while others may write;
    // `progress` gets (remaining, total) pages after each step.
    virtual void backupInto(const QString& target,
                            const std::function<void(int, int)>& progress) = 0;
    // "ok", or the problems the engine's integrity check finds, one a line. `tick` (may be
    // empty) runs now and then during a long check.
    virtual QString integrityCheck(const std::function<void()>& tick) = 0;
    // While the returned scope lives, `tick` runs now and then during long statements. Nothing
    // `tick` raises reaches the engine. An engine that cannot call back returns an empty scope.
    virtual std::unique_ptr<EngineScope> tickDuring(std::function<void()> tick) = 0;

    // Bulk copy: the rows of `columns` of `table`, and rows written into `table` (which the
    // caller expects empty) from any engine's reader. `tick` runs every few thousand rows.
    virtual std::unique_ptr<RowReader> readRows(const QString& table,
                                                const std::vector<BulkColumn>& columns) = 0;
    virtual qint64 writeRows(const QString& table, const std::vector<BulkColumn>& columns,
                             RowReader& rows, const std::function<void()>& tick) = 0;
};

// How often the bulk copy of either engine lets the caller's tick run.
constexpr qint64 kBulkTickRows = 5000;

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
