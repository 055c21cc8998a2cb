#include "platform/db/Connection.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include "platform/db/JetSql.h"
#include "platform/db/Workgroup.h"

namespace ds::db {
namespace {

QString quoteIdent(const QString& name) {
    QString n = name;
    if (n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']'))) n = n.mid(1, n.size() - 2);
    return QLatin1Char('"') + QString(n).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString itemNotFoundText() { return QStringLiteral("在对应所需名称或序数的集合中，未找到项目。"); }

// The engine speaks English; the users read Chinese. The common messages are put in their words,
// the engine's own text kept after it for the administrator.
QString localise(const QString& msg) {
    struct Pattern {
        const char* prefix;
        const char* text;
    };
    static const Pattern patterns[] = {
        {"no such table: ", "找不到输入表或查询“%1”。"},
        {"no such column: ", "找不到字段“%1”。"},
        {"UNIQUE constraint failed: ", "索引或主关键字中出现重复值（%1）。"},
        {"database is locked", "数据库已被其他用户以独占方式打开。%1"},
        {"database or disk is full", "磁盘已满。%1"},
        {"attempt to write a readonly database", "数据库是只读的，不能更改。%1"},
    };
    for (const auto& p : patterns) {
        const QString prefix = QString::fromLatin1(p.prefix);
        const qsizetype at = msg.indexOf(prefix);
        if (at >= 0) {
            const QString rest = msg.mid(at + prefix.size()).trimmed();
            return QString::fromUtf8(p.text).arg(rest) + QStringLiteral(" (") + msg +
                   QLatin1Char(')');
        }
    }
    return msg;
}

}  // namespace

// ---------------------------------------------------------------- errors

AppError engineError(sqlite3* db, int rc, const QString& context) {
    const int primary = rc & 0xff;
    QString msg =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty()) msg = context + QStringLiteral(": ") + msg;
    int32_t number = ErrNo::FileMissingOrNotDb;
    switch (primary) {
        case SQLITE_NOTADB:
        case SQLITE_CANTOPEN:
        case SQLITE_CORRUPT:
        case SQLITE_IOERR:
            number = ErrNo::FileMissingOrNotDb;
            break;
        case SQLITE_CONSTRAINT:
            number = (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
                         ? ErrNo::DuplicateValue
                         : ErrNo::CommandError;
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            number = ErrNo::ExclusivelyLocked;
            break;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            number = ErrNo::PermissionDenied;
            break;
        case SQLITE_FULL:
            number = ErrNo::DiskFull;
            break;
        case SQLITE_ERROR:
            if (msg.contains(QLatin1String("no such table")))
                number = ErrNo::TableNotFound;
            else if (msg.contains(QLatin1String("within transaction")))
                number = ErrNo::InTransaction;
            else
                number = ErrNo::CommandError;
            break;
        default:
            number = ErrNo::FileMissingOrNotDb;
            break;
    }
    return AppError(number, QStringLiteral("SQLite"), localise(msg));
}

void Connection::raise(int rc, const QString& context) {
    AppError e = engineError(m_db, rc, context);
    m_errors.clear();
    m_errors.push_back({QString::number(e.number()), e.description()});
    throw e;
}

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
    if (i < 0)
        throw AppError(ErrNo::ItemNotFound, QStringLiteral("Row"),
                       itemNotFoundText() + QStringLiteral(" (") + name + QLatin1Char(')'));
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
    if (!c.m_db)
        throw AppError(ErrNo::CommandError, QStringLiteral("SQLite"),
                       QStringLiteral("连接已关闭。"));
    const QByteArray sql = translateJet(jetSql).toUtf8();
    const int rc =
        sqlite3_prepare_v2(c.m_db, sql.constData(), static_cast<int>(sql.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) c.raise(rc);
    auto names = std::make_shared<QStringList>();
    const int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i) names->append(QString::fromUtf8(sqlite3_column_name(m_stmt, i)));
    m_names = std::move(names);
}

Statement::~Statement() {
    if (m_stmt) sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& o) noexcept
    : m_conn(o.m_conn), m_stmt(o.m_stmt), m_names(std::move(o.m_names)) {
    o.m_stmt = nullptr;
}

Statement& Statement::bind(int index, const QVariant& v) {
    int rc = SQLITE_OK;
    if (v.isNull() || !v.isValid()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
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
                rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(m_stmt, index, b.constData(), static_cast<int>(b.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime: {
                const QByteArray t = toStoredDate(v.toDateTime()).toUtf8();
                rc = sqlite3_bind_text(m_stmt, index, t.constData(), static_cast<int>(t.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDate: {
                const QByteArray t = toStoredDate(QDateTime(v.toDate(), QTime(0, 0))).toUtf8();
                rc = sqlite3_bind_text(m_stmt, index, t.constData(), static_cast<int>(t.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(m_stmt, index, t.constData(), static_cast<int>(t.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
        }
    }
    if (rc != SQLITE_OK) m_conn->raise(rc);
    return *this;
}

Statement& Statement::bindAll(const QVariantList& params) {
    for (int i = 0; i < params.size(); ++i) bind(i + 1, params[i]);
    return *this;
}

bool Statement::next() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    m_conn->raise(rc);
}

QVariant Statement::value(int i) const {
    switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(m_stmt, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, i));
        case SQLITE_TEXT: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
            return QVariant(QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, i)));
        }
        case SQLITE_BLOB: {
            const auto* b = static_cast<const char*>(sqlite3_column_blob(m_stmt, i));
            return QVariant(QByteArray(b, sqlite3_column_bytes(m_stmt, i)));
        }
        default:
            return QVariant();
    }
}

Row Statement::row() const {
    QVariantList values;
    const int n = columnCount();
    values.reserve(n);
    for (int i = 0; i < n; ++i) values.append(value(i));
    return Row(m_names, std::move(values));
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }
QString Statement::columnName(int i) const { return m_names->value(i); }

int Statement::exec() {
    while (next()) {
    }
    return sqlite3_changes(m_conn->m_db);
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

// ---------------------------------------------------------------- Connection

std::unique_ptr<Connection> Connection::openUnchecked(const QString& path, bool create,
                                                      bool readOnly) {
    std::unique_ptr<Connection> c(new Connection());
    c->m_path = path;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly) flags |= SQLITE_OPEN_CREATE;
    const QByteArray p = QFile::encodeName(path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(p.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    c->m_db = db;
    if (rc != SQLITE_OK) {
        AppError e = engineError(db, rc, path);
        sqlite3_close_v2(db);
        c->m_db = nullptr;
        throw e;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    c->registerFunctions();
    return c;
}

std::unique_ptr<Connection> Connection::open(const QString& path, const Credentials& cred,
                                             LinkedSources linked, int busyTimeoutMs) {
    const QFileInfo fi(path);
    if (!fi.exists()) {
        if (!fi.absoluteDir().exists()) {
            AppError e(ErrNo::PathNotValid, QStringLiteral("SQLite"),
                       QStringLiteral("“") + path +
                           QStringLiteral("”不是一个有效的路径。请确认路径名称拼写是否正确，以及是"
                                          "否连接到文件所在的服务器。"));
            throw e;
        }
        throw AppError(ErrNo::FileMissingOrNotDb, QStringLiteral("SQLite"),
                       QStringLiteral("找不到文件“") + path + QStringLiteral("”。"));
    }
    if (!fi.isFile() || fi.size() == 0) {
        throw AppError(ErrNo::FileMissingOrNotDb, QStringLiteral("SQLite"),
                       QStringLiteral("无法识别的数据库格式“") + path + QStringLiteral("”。"));
    }
    if (!fi.isReadable()) {
        throw AppError(ErrNo::FileAccessDenied, QStringLiteral("SQLite"),
                       QStringLiteral("没有读取文件“") + path + QStringLiteral("”的权限。"));
    }
    if (!QFileInfo::exists(cred.workgroupFile)) {
        throw AppError(ErrNo::WorkgroupMissing, QStringLiteral("SQLite"),
                       QStringLiteral("工作组信息文件丢失：") + cred.workgroupFile);
    }
    const int32_t wgId = Workgroup::authenticate(cred.workgroupFile, cred.user, cred.password);
    auto c = openUnchecked(path, false);
    c->m_cred = cred;
    c->setBusyTimeout(busyTimeoutMs);
    qint64 appId = 0;
    try {
        appId = c->scalar(QStringLiteral("PRAGMA application_id")).toLongLong();
        c->scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    } catch (AppError& e) {
        // Locked by another connection for too long is no sign of a damaged file.
        if (e.number() == ErrNo::ExclusivelyLocked) throw;
        throw AppError(ErrNo::FileMissingOrNotDb, QStringLiteral("SQLite"),
                       QStringLiteral("无法识别的数据库格式“") + path + QStringLiteral("”。"));
    }
    if (static_cast<int32_t>(appId) != wgId) {
        throw AppError(ErrNo::AuthFailed, QStringLiteral("SQLite"),
                       QStringLiteral("您没有打开“") + path +
                           QStringLiteral("”的必要权限：文件不属于当前工作组。"));
    }
    if (linked == LinkedSources::Attach) c->attachLinkedSources();
    return c;
}

Connection::~Connection() {
    if (m_db) {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
}

void Connection::close() {
    if (!m_db) return;
    if (inTransaction()) {
        throw AppError(ErrNo::InTransaction, QStringLiteral("SQLite"),
                       QStringLiteral("在事务中不允许进行此操作。"));
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void Connection::registerFunctions() { registerJetFunctions(m_db); }

int Connection::execute(const QString& jetSql, const QVariantList& params) {
    if (auto x = parseCrossDatabaseInsert(jetSql))
        return executeCrossDatabaseInsert(x->table, x->columns, x->file, x->select, params);
    Statement s(*this, jetSql);
    s.bindAll(params);
    const int n = s.exec();
    m_errors.clear();
    return n;
}

int Connection::executeCrossDatabaseInsert(const QString& table, const QString& cols,
                                           const QString& file, const QString& select,
                                           const QVariantList& params) {
    if (!QFileInfo::exists(file)) {
        throw AppError(ErrNo::FileMissingOrNotDb, QStringLiteral("SQLite"),
                       QStringLiteral("找不到文件“") + file + QStringLiteral("”。"));
    }
    const QString alias = QStringLiteral("jetext");
    // A caller that attached the file itself (to write several tables in one transaction)
    // keeps its attachment.
    Attachment target(*this, file, alias);
    Statement s(*this, QStringLiteral("INSERT INTO ") + alias + QLatin1Char('.') +
                           quoteIdent(table) + QLatin1Char(' ') + cols + QLatin1Char(' ') + select);
    s.bindAll(params);
    const int n = s.exec();
    m_errors.clear();
    return n;
}

void Connection::executeScript(const QString& sql) {
    char* err = nullptr;
    const QByteArray s = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, s.constData(), nullptr, nullptr, &err);
    if (err) sqlite3_free(err);
    if (rc != SQLITE_OK) raise(rc);
}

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

qint64 Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

void Connection::setBusyTimeout(int milliseconds) {
    if (m_db) sqlite3_busy_timeout(m_db, milliseconds);
}

void Connection::beginTrans() {
    if (inTransaction())
        throw AppError(ErrNo::InTransaction, QStringLiteral("SQLite"),
                       QStringLiteral("事务已经开始。"));
    // Every transaction of the program writes: taking the write lock at the start means a
    // second writer waits (busy timeout) instead of failing when it tries to upgrade its read lock.
    executeScript(QStringLiteral("BEGIN IMMEDIATE"));
}
void Connection::commitTrans() { executeScript(QStringLiteral("COMMIT")); }
void Connection::rollbackTrans() {
    if (inTransaction()) executeScript(QStringLiteral("ROLLBACK"));
}
bool Connection::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

QStringList Connection::tables() const {
    QStringList r;
    auto* self = const_cast<Connection*>(this);
    for (const auto& row :
         self->query(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name "
                                    "NOT LIKE 'sqlite_%' ORDER BY name")))
        r << row.text(QStringLiteral("name"));
    return r;
}

QStringList Connection::views() const {
    QStringList r;
    auto* self = const_cast<Connection*>(this);
    for (const auto& row : self->query(
             QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'view' ORDER BY name")))
        r << row.text(QStringLiteral("name"));
    return r;
}

bool Connection::tableExists(const QString& name) const {
    auto* self = const_cast<Connection*>(this);
    return self->scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' "
                                       "AND name = ? COLLATE NOCASE"),
                        {name})
               .toInt() > 0;
}

bool Connection::viewExists(const QString& name) const {
    auto* self = const_cast<Connection*>(this);
    return self->scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'view' AND "
                                       "name = ? COLLATE NOCASE"),
                        {name})
               .toInt() > 0;
}

std::vector<ColumnInfo> Connection::columns(const QString& table, const QString& schema) const {
    auto* self = const_cast<Connection*>(this);
    std::vector<ColumnInfo> cols;
    int pkCount = 0;
    const QString sql = QStringLiteral("SELECT name, type, \"notnull\", pk, hidden FROM ") +
                        (schema.isEmpty() ? QStringLiteral("pragma_table_xinfo(?)")
                                          : QStringLiteral("pragma_table_xinfo(?, ?)"));
    const QVariantList params =
        schema.isEmpty() ? QVariantList{table} : QVariantList{table, schema};
    for (const auto& row : self->query(sql, params)) {
        if (row.integer(QStringLiteral("hidden")) != 0) continue;
        ColumnInfo c;
        c.name = row.text(QStringLiteral("name"));
        c.type = row.text(QStringLiteral("type"));
        c.notNull = row.integer(QStringLiteral("notnull")) != 0;
        c.primaryKey = row.integer(QStringLiteral("pk")) != 0;
        if (c.primaryKey) ++pkCount;
        cols.push_back(c);
    }
    if (cols.empty()) {
        throw AppError(ErrNo::ItemNotFound, QStringLiteral("SQLite"),
                       itemNotFoundText() + QStringLiteral(" (") + table + QLatin1Char(')'));
    }
    // An INTEGER PRIMARY KEY alone is the row id: the engine numbers it, like an AutoNumber.
    if (pkCount == 1)
        for (auto& c : cols)
            if (c.primaryKey && c.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                c.autoIncrement = true;
    return cols;
}

QStringList Connection::primaryKeyColumns(const QString& table) const {
    QStringList r;
    for (const auto& c : columns(table))
        if (c.primaryKey) r << c.name;
    return r;
}

void Connection::createView(const QString& name, const QString& jetSql) {
    executeScript(QStringLiteral("CREATE VIEW ") + quoteIdent(name) + QStringLiteral(" AS ") +
                  translateJet(jetSql));
}

void Connection::attach(const QString& file, const QString& alias) {
    Statement s(*this, QStringLiteral("ATTACH DATABASE ? AS ") + quoteIdent(alias));
    s.bind(1, file);
    s.exec();
}

void Connection::detach(const QString& alias) {
    executeScript(QStringLiteral("DETACH DATABASE ") + quoteIdent(alias));
}

QString Connection::attachedFile(const QString& alias) const {
    auto* self = const_cast<Connection*>(this);
    return self
        ->scalar(QStringLiteral("SELECT file FROM pragma_database_list WHERE name=?"), {alias})
        .toString();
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
