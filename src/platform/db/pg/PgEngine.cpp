#include "platform/db/pg/PgEngine.h"

#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>

#include "platform/db/ServerAddress.h"
#include "platform/db/jet/JetSql.h"
#include "platform/db/pg/PgErrors.h"
#include "platform/db/pg/PgSchema.h"

namespace ds::db {
namespace detail {
namespace {

// Type ids of the built-in types (pg_type.dat), as the protocol names them.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700, kTimestamp = 1114;

// Every parameter is bound, never pasted into the text: numbers, dates and bytes with their
// type, text as "unknown" so that the server takes the type the statement gives it (citext,
// timestamp, ...).
struct PgParams {
    std::vector<Oid> types;
    std::vector<QByteArray> data;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;

    explicit PgParams(const QVariantList& params) {
        const auto n = params.size();
        types.resize(n);
        data.resize(n);
        values.resize(n);
        lengths.resize(n);
        formats.resize(n);
        for (qsizetype i = 0; i < n; ++i) set(i, params[i]);
    }

    void set(qsizetype i, const QVariant& v) {
        switch (boundKind(v)) {
            case BoundKind::Null:
                return;
            case BoundKind::Integer:
                types[i] = kInt8;
                data[i] = QByteArray::number(v.toLongLong());
                break;
            case BoundKind::Real:
                types[i] = kFloat8;
                data[i] = QByteArray::number(v.toDouble(), 'g', 17);
                break;
            case BoundKind::Bytes:
                types[i] = kBytea;
                data[i] = v.toByteArray();
                formats[i] = 1;
                break;
            case BoundKind::Date: {
                const QDateTime dt = storedDateTime(v);
                if (!dt.isValid()) return;
                types[i] = kTimestamp;
                data[i] = toStoredDate(dt).toUtf8();
                break;
            }
            case BoundKind::Text:
                data[i] = v.toString().toUtf8();
                break;
        }
        values[i] = data[i].constData();
        lengths[i] = static_cast<int>(data[i].size());
    }
};

class PgStatement final : public StatementEngine {
  public:
    PgStatement(PgEngine& engine, const QString& jetSql) : m_engine(engine) {
        int n = 0;
        m_sql = translateJet(jetSql, Dialect::PostgreSQL, &n).toUtf8();
        m_params.resize(n);
    }

    void bind(int index, const QVariant& v) override {
        if (index < 1 || index > m_params.size())
            m_engine.owner().raise(AppError(ErrNo::CommandError, QStringLiteral("PostgreSQL"),
                                            QStringLiteral("参数序号超出范围。")));
        m_params[index - 1] = v;
    }
    bool next() override {
        run();
        return ++m_row < PQntuples(m_res.get());
    }
    QVariant value(int i) const override {
        if (!m_res || m_row < 0 || m_row >= PQntuples(m_res.get())) return QVariant();
        return pgValue(m_res.get(), m_row, i);
    }
    int columnCount() const override { return static_cast<int>(names()->size()); }
    const std::shared_ptr<const QStringList>& names() const override {
        if (!m_names) {
            // Asked before the first step: the server describes the statement.
            const PgResult d = m_res ? PgResult() : m_engine.describe(m_sql, m_params.size());
            setNames(m_res ? m_res.get() : d.get());
        }
        return m_names;
    }
    int exec() override {
        run();
        m_row = PQntuples(m_res.get());
        return QByteArray(PQcmdTuples(m_res.get())).toInt();
    }
    void reset() override {
        m_res.reset();
        m_row = -1;
        for (auto& p : m_params) p = QVariant();
    }

  private:
    void run() {
        if (m_res) return;
        m_res = m_engine.run(m_sql, m_params);
        m_row = -1;
        if (!m_names) setNames(m_res.get());
    }
    void setNames(const PGresult* r) const {
        auto names = std::make_shared<QStringList>();
        const int n = r ? PQnfields(r) : 0;
        for (int i = 0; i < n; ++i) names->append(QString::fromUtf8(PQfname(r, i)));
        m_names = std::move(names);
    }

    PgEngine& m_engine;
    QByteArray m_sql;
    QVariantList m_params;
    PgResult m_res;
    int m_row = -1;
    mutable std::shared_ptr<const QStringList> m_names;
};

bool failed(const PGresult* r) {
    switch (PQresultStatus(r)) {
        case PGRES_COMMAND_OK:
        case PGRES_TUPLES_OK:
        case PGRES_EMPTY_QUERY:
        case PGRES_COPY_IN:
        case PGRES_COPY_OUT:
            return false;
        default:
            return true;
    }
}

}  // namespace

void PgResultDeleter::operator()(PGresult* r) const { PQclear(r); }

QVariant pgValue(const PGresult* res, int row, int col) {
    if (PQgetisnull(res, row, col)) return QVariant();
    const char* v = PQgetvalue(res, row, col);
    const int len = PQgetlength(res, row, col);
    switch (PQftype(res, col)) {
        case kBool:
            return QVariant(static_cast<qlonglong>(v[0] == 't' ? 1 : 0));
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return QVariant(QByteArray::fromRawData(v, len).toLongLong());
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return QVariant(QByteArray::fromRawData(v, len).toDouble());
        case kBytea: {
            size_t n = 0;
            unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
            QByteArray out(reinterpret_cast<const char*>(b), static_cast<qsizetype>(n));
            PQfreemem(b);
            return QVariant(out);
        }
        default:
            // Text of every kind, and dates as "YYYY-MM-DD HH:MM:SS" (ISO date style), the form
            // the SQLite engine stores them in.
            return QVariant(QString::fromUtf8(v, len));
    }
}

PgEngine::~PgEngine() {
    if (m_conn) PQfinish(m_conn);
}

void PgEngine::close() {
    PQfinish(m_conn);
    m_conn = nullptr;
}

PgResult PgEngine::plain(const char* sql) { return PgResult(PQexec(m_conn, sql)); }

template <typename Fn>
PgResult PgEngine::guarded(Fn fn) {
    const bool inTx = inTransaction();
    if (inTx) {
        PgResult sp = plain(m_savepoint ? "RELEASE SAVEPOINT ds_stmt; SAVEPOINT ds_stmt"
                                        : "SAVEPOINT ds_stmt");
        if (failed(sp.get())) m_owner.raise(pgResultError(m_conn, sp.get()));
        m_savepoint = true;
    }
    PgResult r = fn();
    if (failed(r.get())) {
        const AppError e = pgResultError(m_conn, r.get());
        if (inTx && PQstatus(m_conn) == CONNECTION_OK) plain("ROLLBACK TO SAVEPOINT ds_stmt");
        m_owner.raise(e);
    }
    return r;
}

PgResult PgEngine::run(const QByteArray& sql, const QVariantList& params) {
    const PgParams p(params);
    return guarded([&] {
        return PgResult(PQexecParams(m_conn, sql.constData(), static_cast<int>(p.types.size()),
                                     p.types.data(), p.values.data(), p.lengths.data(),
                                     p.formats.data(), 0));
    });
}

PgResult PgEngine::runScript(const QByteArray& sql) {
    return guarded([&] { return plain(sql.constData()); });
}

PgResult PgEngine::describe(const QByteArray& sql, int params) {
    return guarded([&] {
        PgResult r(PQprepare(m_conn, "", sql.constData(), params, nullptr));
        if (failed(r.get())) return r;
        return PgResult(PQdescribePrepared(m_conn, ""));
    });
}

std::vector<Row> PgEngine::queryPg(const QString& sql, const QVariantList& params) {
    const PgResult r = run(sql.toUtf8(), params);
    auto names = std::make_shared<QStringList>();
    for (int i = 0; i < PQnfields(r.get()); ++i)
        names->append(QString::fromUtf8(PQfname(r.get(), i)));
    std::vector<Row> rows;
    for (int row = 0; row < PQntuples(r.get()); ++row) {
        QVariantList values;
        for (int i = 0; i < names->size(); ++i) values.append(pgValue(r.get(), row, i));
        rows.emplace_back(names, std::move(values));
    }
    return rows;
}

std::unique_ptr<StatementEngine> PgEngine::prepare(const QString& jetSql) {
    return std::make_unique<PgStatement>(*this, jetSql);
}

// The generated schema needs the support objects (citext, CDATE, ...); a database made by the
// program has them, one made otherwise gets them before its first script.
void PgEngine::ensureSupport() {
    if (m_supportChecked) return;
    const auto r = queryPg(QStringLiteral("SELECT to_regprocedure('cdate(double precision)') IS "
                                          "NOT NULL AND to_regtype('citext') IS NOT NULL"),
                           {});
    if (r.front().value(0).toLongLong() == 0) runScript(pgSupportScript().toUtf8());
    m_supportChecked = true;
}

void PgEngine::executeScript(const QString& sql) {
    const QString pg = pgSchemaScript(sql);
    static const QRegularExpression needsSupport(
        QStringLiteral("\\b(citext|cdate|cint|zerodate|ds_sync_key)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (pg.contains(needsSupport)) ensureSupport();
    runScript(pg.toUtf8());
}

int PgEngine::crossDatabaseInsert(Connection&, const QString&, const QString&, const QString&,
                                  const QString&, const QVariantList&) {
    m_owner.raise(AppError(ErrNo::NotSupported, QStringLiteral("PostgreSQL"),
                           QStringLiteral("服务器账套不支持向文件账套插入数据。")));
}

qint64 PgEngine::lastInsertRowId() {
    try {
        return queryPg(QStringLiteral("SELECT lastval()"), {}).front().value(0).toLongLong();
    } catch (const AppError&) {
        return 0;  // nothing numbered yet in this session
    }
}

void PgEngine::begin() {
    runScript("BEGIN");
    m_savepoint = false;
}
void PgEngine::commit() {
    m_savepoint = false;
    const PgResult r = plain("COMMIT");
    if (failed(r.get())) m_owner.raise(pgResultError(m_conn, r.get()));
}
void PgEngine::rollback() {
    m_savepoint = false;
    const PgResult r = plain("ROLLBACK");
    if (failed(r.get())) m_owner.raise(pgResultError(m_conn, r.get()));
}
bool PgEngine::inTransaction() const {
    const auto s = PQtransactionStatus(m_conn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void PgEngine::attach(const QString&, const QString&) {
    m_owner.raise(AppError(ErrNo::NotSupported, QStringLiteral("PostgreSQL"),
                           QStringLiteral("服务器账套不能附加数据库文件。")));
}
void PgEngine::detach(const QString& alias) { attach(QString(), alias); }

}  // namespace detail

// ---------------------------------------------------------------- opening

namespace {
// A server that does not answer is given up after this many seconds (libpq's connect_timeout):
// the list and every operation answer in bounded time when the server is down.
constexpr const char* kConnectTimeoutSeconds = "5";
}  // namespace

std::unique_ptr<Connection> Connection::openServer(const QString& address,
                                                   const ServerLogin& login) {
    const auto a = ServerAddress::parse(address);
    if (!a) {
        throw AppError(ErrNo::PathNotValid, QStringLiteral("PostgreSQL"),
                       QStringLiteral("“") + address +
                           QStringLiteral("”不是有效的服务器连接地址（postgresql://主机:端口/"
                                          "数据库，不含用户名和密码）。"));
    }
    // Each part is its own keyword, so nothing in a database name is read as an option.
    const QByteArray host = a->host.toUtf8(), port = QByteArray::number(a->port),
                     db = a->database.toUtf8(), user = login.user.toUtf8(),
                     ssl = login.sslMode.toUtf8(), password = login.password.toUtf8(),
                     timeout = login.connectTimeout > 0
                                   ? QByteArray::number(std::max(2, login.connectTimeout))
                                   : QByteArray(kConnectTimeoutSeconds);
    std::vector<const char*> keys = {
        "host",   "port", "dbname", "connect_timeout", "application_name", "client_encoding",
        "options"};
    std::vector<const char*> values = {host.constData(),
                                       port.constData(),
                                       db.constData(),
                                       timeout.constData(),
                                       "datasheet-manager",
                                       "UTF8",
                                       "-c datestyle=ISO,YMD -c client_min_messages=warning"};
    if (!user.isEmpty()) {
        keys.push_back("user");
        values.push_back(user.constData());
    }
    if (!ssl.isEmpty()) {
        keys.push_back("sslmode");
        values.push_back(ssl.constData());
    }
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    QElapsedTimer took;
    took.start();
    PGconn* pg = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!pg || PQstatus(pg) != CONNECTION_OK) {
        // A server that let the whole timeout pass gave no answer: asking it again only waits.
        // libpq counts the timeout in whole seconds of the wall clock, so "whole" may be up to a
        // second short of it.
        const bool waitedOut = took.elapsed() >= (timeout.toLongLong() - 1) * 1000;
        const AppError e = detail::pgConnectError(pg, ServerAddress::readable(a->toString()),
                                                  keys.data(), values.data(), waitedOut);
        if (pg) PQfinish(pg);
        throw e;
    }
    std::unique_ptr<Connection> c(new Connection());
    c->m_path = a->toString();
    c->m_engine = std::make_unique<detail::PgEngine>(*c, pg);
    return c;
}

}  // namespace ds::db
