#include "platform/db/sqlite/SqliteEngine.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include "platform/db/Workgroup.h"
#include "platform/db/jet/JetSql.h"
#include "platform/db/sqlite/SqliteErrors.h"
#include "platform/db/sqlite/SqliteJetFunctions.h"

namespace ds::db {
namespace {

QString quoteIdent(const QString& name) {
    QString n = name;
    if (n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']'))) n = n.mid(1, n.size() - 2);
    return QLatin1Char('"') + QString(n).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// ---------------------------------------------------------------- statement

class SqliteStatement final : public detail::StatementEngine {
  public:
    // `native`: the text is the engine's own dialect and is not translated.
    SqliteStatement(Connection& owner, sqlite3* db, const QString& jetSql, bool native = false)
        : m_owner(owner), m_db(db) {
        const QString text = native ? jetSql : translateJet(jetSql);
        const QByteArray sql = text.toUtf8();
        const int rc =
            sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK) owner.raise(detail::sqliteError(db, rc, {}, text));
        auto names = std::make_shared<QStringList>();
        const int n = sqlite3_column_count(m_stmt);
        for (int i = 0; i < n; ++i)
            names->append(QString::fromUtf8(sqlite3_column_name(m_stmt, i)));
        m_names = std::move(names);
    }
    ~SqliteStatement() override {
        if (m_stmt) sqlite3_finalize(m_stmt);
    }

    void bind(int index, const QVariant& v) override;
    bool next() override {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        m_owner.raise(detail::sqliteError(m_db, rc));
    }
    QVariant value(int i) const override;
    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    const std::shared_ptr<const QStringList>& names() const override { return m_names; }
    int exec() override {
        while (next()) {
        }
        return sqlite3_changes(m_db);
    }
    void reset() override {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

  private:
    void bindText(int index, const QString& text, int& rc) {
        const QByteArray t = text.toUtf8();
        rc = sqlite3_bind_text(m_stmt, index, t.constData(), static_cast<int>(t.size()),
                               SQLITE_TRANSIENT);
    }

    Connection& m_owner;
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    std::shared_ptr<const QStringList> m_names;
};

void SqliteStatement::bind(int index, const QVariant& v) {
    int rc = SQLITE_OK;
    switch (detail::boundKind(v)) {
        case detail::BoundKind::Null:
            rc = sqlite3_bind_null(m_stmt, index);
            break;
        case detail::BoundKind::Integer:
            rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
            break;
        case detail::BoundKind::Real:
            rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
            break;
        case detail::BoundKind::Bytes: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, b.constData(), static_cast<int>(b.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        case detail::BoundKind::Date:
            bindText(index, toStoredDate(storedDateTime(v)), rc);
            break;
        case detail::BoundKind::Text:
            bindText(index, v.toString(), rc);
            break;
    }
    if (rc != SQLITE_OK) m_owner.raise(detail::sqliteError(m_db, rc));
}

QVariant SqliteStatement::value(int i) const {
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

}  // namespace

// ---------------------------------------------------------------- opening

std::unique_ptr<Connection> Connection::openUnchecked(const QString& path, bool create,
                                                      bool readOnly) {
    std::unique_ptr<Connection> c(new Connection());
    c->m_path = path;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = detail::SqliteEngine::openHandle(path, flags);
    c->m_engine = std::make_unique<detail::SqliteEngine>(*c, db);
    registerJetFunctions(db);
    return c;
}

std::unique_ptr<Connection> Connection::openOutside(const QString& path) {
    std::unique_ptr<Connection> c(new Connection());
    c->m_path = path;
    sqlite3* db = detail::SqliteEngine::openHandle(path, SQLITE_OPEN_READONLY);
    c->m_engine = std::make_unique<detail::SqliteEngine>(*c, db);
    // Nothing in an outside file runs: no triggers, views, extensions or untrusted functions.
    int set = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &set);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &set);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &set);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &set);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &set);
    c->execute(QStringLiteral("PRAGMA cell_size_check=ON"));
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
        // Locked by another connection for too long, or a device that fails to read, is no
        // sign of a damaged file.
        if (e.number() == ErrNo::ExclusivelyLocked || e.number() == ErrNo::DiskIoError) throw;
        AppError notDb(ErrNo::FileMissingOrNotDb, QStringLiteral("SQLite"),
                       QStringLiteral("无法识别的数据库格式“") + path + QStringLiteral("”。"));
        notDb.setEngineText(e.engineText());
        throw notDb;
    }
    if (static_cast<int32_t>(appId) != wgId) {
        throw AppError(ErrNo::AuthFailed, QStringLiteral("SQLite"),
                       QStringLiteral("您没有打开“") + path +
                           QStringLiteral("”的必要权限：文件不属于当前工作组。"));
    }
    if (linked == LinkedSources::Attach) return resolveLinkedSources(std::move(c));
    return c;
}

namespace detail {

// ---------------------------------------------------------------- engine

sqlite3* SqliteEngine::openHandle(const QString& path, int flags) {
    const QByteArray p = QFile::encodeName(path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(p.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        AppError e = sqliteError(db, rc, path);
        sqlite3_close_v2(db);
        throw e;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    return db;
}

SqliteEngine::~SqliteEngine() {
    if (m_db) {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
}

void SqliteEngine::close() {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

std::unique_ptr<StatementEngine> SqliteEngine::prepare(const QString& jetSql) {
    return std::make_unique<SqliteStatement>(m_owner, m_db, jetSql);
}

void SqliteEngine::executeScript(const QString& sql) {
    char* err = nullptr;
    const QByteArray s = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, s.constData(), nullptr, nullptr, &err);
    if (err) sqlite3_free(err);
    if (rc != SQLITE_OK) m_owner.raise(sqliteError(m_db, rc, {}, sql));
}

int SqliteEngine::crossDatabaseInsert(Connection& c, const QString& table, const QString& cols,
                                      const QString& file, const QString& select,
                                      const QVariantList& params) {
    if (!QFileInfo::exists(file)) {
        throw AppError(ErrNo::FileMissingOrNotDb, QStringLiteral("SQLite"),
                       QStringLiteral("找不到文件“") + file + QStringLiteral("”。"));
    }
    const QString alias = QStringLiteral("jetext");
    // A caller that attached the file itself (to write several tables in one transaction)
    // keeps its attachment.
    Attachment target(c, file, alias);
    Statement s(c, QStringLiteral("INSERT INTO ") + alias + QLatin1Char('.') + quoteIdent(table) +
                       QLatin1Char(' ') + cols + QLatin1Char(' ') + select);
    s.bindAll(params);
    return s.exec();
}

qint64 SqliteEngine::lastInsertRowId() { return sqlite3_last_insert_rowid(m_db); }

// Every transaction of the program writes: taking the write lock at the start means a second
// writer waits (busy timeout) instead of failing when it tries to upgrade its read lock.
void SqliteEngine::begin() { executeScript(QStringLiteral("BEGIN IMMEDIATE")); }
void SqliteEngine::commit() { executeScript(QStringLiteral("COMMIT")); }
void SqliteEngine::rollback() { executeScript(QStringLiteral("ROLLBACK")); }
bool SqliteEngine::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

QStringList SqliteEngine::tables() {
    QStringList r;
    for (const auto& row :
         m_owner.query(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                                      "name NOT LIKE 'sqlite_%' ORDER BY name")))
        r << row.text(QStringLiteral("name"));
    return r;
}

QStringList SqliteEngine::views() {
    QStringList r;
    for (const auto& row : m_owner.query(
             QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'view' ORDER BY name")))
        r << row.text(QStringLiteral("name"));
    return r;
}

bool SqliteEngine::tableExists(const QString& name) {
    return m_owner
               .scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' "
                                      "AND name = ? COLLATE NOCASE"),
                       {name})
               .toInt() > 0;
}

bool SqliteEngine::viewExists(const QString& name) {
    return m_owner
               .scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'view' AND "
                                      "name = ? COLLATE NOCASE"),
                       {name})
               .toInt() > 0;
}

std::vector<ColumnInfo> SqliteEngine::columns(const QString& table, const QString& schema) {
    std::vector<ColumnInfo> cols;
    int pkCount = 0;
    const QString sql = QStringLiteral("SELECT name, type, \"notnull\", pk, hidden FROM ") +
                        (schema.isEmpty() ? QStringLiteral("pragma_table_xinfo(?)")
                                          : QStringLiteral("pragma_table_xinfo(?, ?)"));
    const QVariantList params =
        schema.isEmpty() ? QVariantList{table} : QVariantList{table, schema};
    for (const auto& row : m_owner.query(sql, params)) {
        if (row.integer(QStringLiteral("hidden")) != 0) continue;
        ColumnInfo c;
        c.name = row.text(QStringLiteral("name"));
        c.type = row.text(QStringLiteral("type"));
        c.notNull = row.integer(QStringLiteral("notnull")) != 0;
        c.primaryKey = row.integer(QStringLiteral("pk")) != 0;
        if (c.primaryKey) ++pkCount;
        cols.push_back(c);
    }
    if (cols.empty()) throw itemNotFound(QStringLiteral("SQLite"), table);
    // An INTEGER PRIMARY KEY alone is the row id: the engine numbers it, like an AutoNumber.
    if (pkCount == 1)
        for (auto& c : cols)
            if (c.primaryKey && c.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                c.autoIncrement = true;
    return cols;
}

void SqliteEngine::createView(const QString& name, const QString& jetSql) {
    executeScript(QStringLiteral("CREATE VIEW ") + quoteIdent(name) + QStringLiteral(" AS ") +
                  translateJet(jetSql));
}

void SqliteEngine::attach(const QString& file, const QString& alias) {
    Statement s(m_owner, QStringLiteral("ATTACH DATABASE ? AS ") + quoteIdent(alias));
    s.bind(1, file);
    s.exec();
}

void SqliteEngine::detach(const QString& alias) {
    executeScript(QStringLiteral("DETACH DATABASE ") + quoteIdent(alias));
}

QString SqliteEngine::attachedFile(const QString& alias) {
    SqliteStatement s(m_owner, m_db,
                      QStringLiteral("SELECT file FROM pragma_database_list WHERE name=?"));
    s.bind(1, alias);
    return s.next() ? s.value(0).toString() : QString();
}

std::vector<Row> SqliteEngine::queryNative(const QString& sql, const QVariantList& params) {
    SqliteStatement s(m_owner, m_db, sql, true);
    for (int i = 0; i < params.size(); ++i) s.bind(i + 1, params[i]);
    std::vector<Row> rows;
    while (s.next()) {
        QVariantList values;
        for (int i = 0; i < s.columnCount(); ++i) values.append(s.value(i));
        rows.emplace_back(s.names(), std::move(values));
    }
    return rows;
}

void SqliteEngine::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(m_db, milliseconds); }

}  // namespace detail
}  // namespace ds::db
