#include "platform/db/Connection.h"

#include <QFileInfo>

#include "platform/db/Engine.h"
#include "platform/db/jet/JetSql.h"

namespace ds::db {

namespace detail {

AppError itemNotFound(const QString& source, const QString& name) {
    return AppError(
        ErrNo::ItemNotFound, source,
        QStringLiteral("在对应所需名称或序数的集合中，未找到项目。 (") + name + QLatin1Char(')'));
}

}  // namespace detail

namespace {

QString sourceOf(Connection::Kind k) {
    return k == Connection::Kind::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

AppError closedError(Connection::Kind k) {
    return AppError(ErrNo::CommandError, sourceOf(k), QStringLiteral("连接已关闭。"));
}

}  // namespace

// ---------------------------------------------------------------- Row

const QStringList& Row::names() const {
    static const QStringList empty;
    return m_names ? *m_names : empty;
}

int Row::indexOf(const QString& name) const {
    if (!m_names) return -1;
    // Callers mostly spell a field as the schema does: the exact comparison finds it cheaply.
    for (int i = 0; i < m_names->size(); ++i)
        if (m_names->at(i) == name) return i;
    for (int i = 0; i < m_names->size(); ++i)
        if (m_names->at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool Row::has(const QString& name) const { return indexOf(name) >= 0; }

QVariant Row::value(const QString& name) const {
    const int i = indexOf(name);
    if (i < 0) throw detail::itemNotFound(QStringLiteral("Row"), name);
    return m_values.value(i);
}

QString Row::text(const QString& name) const {
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

qint64 Row::integer(const QString& name, qint64 ifNull) const {
    const QVariant v = value(name);
    return v.isNull() ? ifNull : v.toLongLong();
}

double Row::number(const QString& name, double ifNull) const {
    const QVariant v = value(name);
    return v.isNull() ? ifNull : v.toDouble();
}

bool Row::boolean(const QString& name) const {
    const QVariant v = value(name);
    if (v.isNull()) return false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("-1") || t == QLatin1String("1");
    }
    return v.toDouble() != 0;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Connection& c, const QString& jetSql) : m_conn(&c) {
    if (!c.isOpen()) throw closedError(c.kind());
    m_impl = c.engine().prepare(jetSql);
}

Statement::~Statement() = default;
Statement::Statement(Statement&& o) noexcept = default;

Statement& Statement::bind(int index, const QVariant& v) {
    m_impl->bind(index, v);
    return *this;
}

Statement& Statement::bindAll(const QVariantList& params) {
    for (int i = 0; i < params.size(); ++i) m_impl->bind(i + 1, params[i]);
    return *this;
}

bool Statement::next() { return m_impl->next(); }
QVariant Statement::value(int i) const { return m_impl->value(i); }

Row Statement::row() const {
    QVariantList values;
    const int n = m_impl->columnCount();
    values.reserve(n);
    for (int i = 0; i < n; ++i) values.append(m_impl->value(i));
    return Row(m_impl->names(), std::move(values));
}

int Statement::columnCount() const { return m_impl->columnCount(); }
QString Statement::columnName(int i) const { return m_impl->names()->value(i); }
int Statement::exec() { return m_impl->exec(); }
void Statement::reset() { m_impl->reset(); }

// ---------------------------------------------------------------- Connection

Connection::Connection() = default;
Connection::~Connection() = default;

detail::Engine& Connection::engine() const {
    if (!m_engine || !m_engine->isOpen()) throw closedError(kind());
    return *m_engine;
}

Connection::Kind Connection::kind() const { return m_engine ? m_engine->kind() : Kind::SQLite; }
bool Connection::isOpen() const { return m_engine && m_engine->isOpen(); }

void Connection::close() {
    if (!isOpen()) return;
    if (inTransaction()) {
        throw AppError(ErrNo::InTransaction, sourceOf(kind()),
                       QStringLiteral("在事务中不允许进行此操作。"));
    }
    m_engine->close();
}

void Connection::raise(const AppError& e) {
    m_errors.clear();
    m_errors.push_back({QString::number(e.number()), e.description()});
    throw e;
}

int Connection::insertInto(const QString& file, const QString& table, const QString& columns,
                           const QString& select, const QVariantList& params) {
    const QString cols =
        columns.trimmed().isEmpty() ? QString() : QStringLiteral("(") + columns + QLatin1Char(')');
    const int n = engine().crossDatabaseInsert(*this, table, cols, file, select, params);
    m_errors.clear();
    return n;
}

int Connection::execute(const QString& jetSql, const QVariantList& params) {
    Statement s(*this, jetSql);
    s.bindAll(params);
    const int n = s.exec();
    m_errors.clear();
    return n;
}

void Connection::executeScript(const QString& sql) { engine().executeScript(sql); }

std::vector<Row> Connection::query(const QString& jetSql, const QVariantList& params) {
    Statement s(*this, jetSql);
    s.bindAll(params);
    std::vector<Row> rows;
    while (s.next()) rows.push_back(s.row());
    m_errors.clear();
    return rows;
}

std::optional<Row> Connection::queryOne(const QString& jetSql, const QVariantList& params) {
    Statement s(*this, jetSql);
    s.bindAll(params);
    if (!s.next()) return std::nullopt;
    return s.row();
}

QVariant Connection::scalar(const QString& jetSql, const QVariantList& params) {
    Statement s(*this, jetSql);
    s.bindAll(params);
    return s.next() ? s.value(0) : QVariant();
}

qint64 Connection::lastInsertRowId() const { return engine().lastInsertRowId(); }

void Connection::setBusyTimeout(int milliseconds) {
    if (isOpen()) m_engine->setBusyTimeout(milliseconds);
}

void Connection::beginTrans() {
    if (inTransaction())
        throw AppError(ErrNo::InTransaction, sourceOf(kind()), QStringLiteral("事务已经开始。"));
    engine().begin();
}
void Connection::commitTrans() { engine().commit(); }
void Connection::rollbackTrans() {
    if (inTransaction()) engine().rollback();
}
bool Connection::inTransaction() const { return isOpen() && m_engine->inTransaction(); }

QStringList Connection::tables() const { return engine().tables(); }
QStringList Connection::views() const { return engine().views(); }
bool Connection::tableExists(const QString& name) const { return engine().tableExists(name); }
bool Connection::viewExists(const QString& name) const { return engine().viewExists(name); }
std::vector<ColumnInfo> Connection::columns(const QString& table, const QString& schema) const {
    return engine().columns(table, schema);
}

QStringList Connection::primaryKeyColumns(const QString& table) const {
    QStringList r;
    for (const auto& c : columns(table))
        if (c.primaryKey) r << c.name;
    return r;
}

void Connection::createView(const QString& name, const QString& jetSql) {
    engine().createView(name, jetSql);
}
void Connection::attach(const QString& file, const QString& alias) { engine().attach(file, alias); }
void Connection::detach(const QString& alias) { engine().detach(alias); }

QString Connection::attachedFile(const QString& alias) const {
    return isOpen() ? m_engine->attachedFile(alias) : QString();
}

// ---------------------------------------------------------------- Attachment

Attachment::Attachment(Connection& c, const QString& file, const QString& alias)
    : m_conn(c), m_alias(alias) {
    const QString attached = c.attachedFile(alias);
    if (!attached.isEmpty() &&
        QFileInfo(attached).canonicalFilePath() == QFileInfo(file).canonicalFilePath())
        return;
    c.attach(file, alias);
    m_own = true;
}

void Attachment::detach() {
    if (!m_own) return;
    m_conn.detach(m_alias);
    m_own = false;
}

Attachment::~Attachment() {
    if (!m_own || !m_conn.isOpen()) return;
    try {
        m_conn.detach(m_alias);
    } catch (const AppError&) {
    }
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Connection& c) : m_conn(c) { m_conn.beginTrans(); }
Transaction::~Transaction() {
    if (!m_done) {
        try {
            m_conn.rollbackTrans();
        } catch (...) {
        }
    }
}
void Transaction::commit() {
    m_conn.commitTrans();
    m_done = true;
}

}  // namespace ds::db
