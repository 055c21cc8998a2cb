#include "platform/db/pg/PgErrors.h"

#include <libpq-fe.h>

#include <QRegularExpression>
#include <functional>
#include <vector>

#include "platform/db/pg/PgEngine.h"

namespace ds::db::detail {
namespace {

const QString kSource = QStringLiteral("PostgreSQL");

// What an SQLSTATE means: an exact state, or a class ("08") when `prefix` is set.
struct StateMeaning {
    const char* state;
    bool prefix;
    int32_t number;
    const char* text;  // %1: the name the server quoted (23505: its detail, when given)
};

const StateMeaning kMeanings[] = {
    {"23505", false, ErrNo::DuplicateValue, "索引或主关键字中出现重复值（%1）。"},
    {"42P01", false, ErrNo::TableNotFound, "找不到输入表或查询“%1”。"},
    {"42703", false, ErrNo::CommandError, "找不到字段“%1”。"},
    {"3D000", false, ErrNo::FileMissingOrNotDb, "服务器上没有这个数据库。"},
    {"28", true, ErrNo::AuthFailed, "没有权限"},
    {"42501", false, ServerError::NoPrivilege, "没有权限"},
    {"25006", false, ErrNo::PermissionDenied, "没有权限"},
    {"25001", false, ErrNo::InTransaction, "在事务中不允许进行此操作。"},
    {"25P01", false, ErrNo::InTransaction, "在事务中不允许进行此操作。"},
    {"25P02", false, ErrNo::InTransaction, "事务已出错，只能回滚。"},
    {"40P01", false, ErrNo::ExclusivelyLocked, "数据库已被其他用户打开。"},
    {"40001", false, ErrNo::ExclusivelyLocked, "数据库已被其他用户打开。"},
    {"55P03", false, ErrNo::ExclusivelyLocked, "数据库已被其他用户打开。"},
    {"55006", false, ErrNo::ExclusivelyLocked, "数据库已被其他用户打开。"},
    {"53100", false, ErrNo::DiskFull, "磁盘已满：数据库服务器的磁盘没有剩余空间。"},
    {"58030", false, ErrNo::DiskIoError, "数据库服务器读写磁盘时出错（设备错误）。"},
    {"XX001", false, ErrNo::FileMissingOrNotDb, "服务器上的数据库已损坏。"},
    {"XX002", false, ErrNo::FileMissingOrNotDb, "服务器上的数据库索引已损坏。"},
    {"08", true, ErrNo::PathNotValid, "不能连接到服务器。"},
    {"57P", true, ErrNo::PathNotValid, "不能连接到服务器。"},
};

const StateMeaning* meaningOf(const QString& state) {
    for (const auto& m : kMeanings) {
        const QLatin1String s(m.state);
        if (m.prefix ? state.startsWith(s) : state == s) return &m;
    }
    return nullptr;
}

QString said(const StateMeaning& m, const QString& name) {
    const QString text = QString::fromUtf8(m.text);
    return text.contains(QLatin1String("%1")) ? text.arg(name) : text;
}

}  // namespace

int32_t pgErrorNumber(const QString& s) {
    const StateMeaning* m = meaningOf(s);
    return m ? m->number : ErrNo::CommandError;
}

AppError pgResultError(PGconn* conn, const PGresult* res) {
    const QString msg =
        QString::fromUtf8(res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr);
    QString state = QString::fromLatin1(res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr);
    const QString detail =
        QString::fromUtf8(res ? PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL) : nullptr);
    if (PQstatus(conn) == CONNECTION_BAD) state = QStringLiteral("08006");
    if (state.isEmpty()) {
        const QString all = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        AppError e(ErrNo::CommandError, kSource, QStringLiteral("数据库服务器拒绝了这条命令。"));
        e.setEngineText(all.isEmpty() ? msg : all);
        return e;
    }
    const QString text = msg.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : msg;
    // The users read Chinese; the server's own words go with the error for the administrator.
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    const StateMeaning* m = meaningOf(state);
    const QString name = quoted.match(text).captured(1);
    // The program's own server code (the support script) raises its failures in Chinese.
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    AppError e(m ? m->number : ErrNo::CommandError, kSource,
               text.contains(chinese) ? text
               : m ? said(*m, state == QLatin1String("23505") && !detail.isEmpty() ? detail : name)
                   : QStringLiteral("数据库服务器拒绝了这条命令。"));
    e.setEngineText(
        state + QStringLiteral(": ") + text +
        (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')')));
    return e;
}

namespace {

// Runs `fn` on a connection with the same login to one of the server's own databases, or
// answers false when none can be opened.
bool onMaintenanceDatabase(const char* const* keys, const char* const* values,
                           const std::function<void(PGconn*)>& fn) {
    std::vector<const char*> v;
    int dbname = -1;
    for (int i = 0; keys[i]; ++i) {
        v.push_back(values[i]);
        if (qstrcmp(keys[i], "dbname") == 0) dbname = i;
    }
    v.push_back(nullptr);
    if (dbname < 0) return false;
    for (const char* maintenance : {"postgres", "template1"}) {
        v[dbname] = maintenance;
        PGconn* m = PQconnectdbParams(keys, v.data(), 0);
        const bool ok = m && PQstatus(m) == CONNECTION_OK;
        if (ok) fn(m);
        if (m) PQfinish(m);
        if (ok) return true;
    }
    return false;
}

const char* valueOf(const char* const* keys, const char* const* values, const char* key) {
    for (int i = 0; keys[i]; ++i)
        if (qstrcmp(keys[i], key) == 0) return values[i];
    return "";
}

}  // namespace

// libpq gives a refused connection no SQLSTATE, and its text is the server's, in the server's
// language. The reason is asked instead: whether the server answers at all, and when it does,
// whether the same login opens one of its own databases and finds this one there.
AppError pgConnectError(PGconn* conn, const QString& address, const char* const* keys,
                        const char* const* values, bool waitedOut) {
    const QString msg = QString::fromUtf8(conn ? PQerrorMessage(conn) : "out of memory").trimmed();
    const QString where = QStringLiteral("“") + address + QStringLiteral("”");
    const auto error = [&](int32_t number, const QString& text) {
        AppError e(number, kSource, text);
        e.setEngineText(msg);
        return e;
    };
    const AppError unreachable =
        error(ErrNo::PathNotValid, QStringLiteral("不能连接到服务器。 ") + where);
    const AppError refused =
        error(ErrNo::AuthFailed, QStringLiteral("没有权限：服务器拒绝了登录 ") + where);
    if (conn && PQconnectionNeedsPassword(conn)) return refused;
    if (waitedOut) return unreachable;
    // The connection has waited its timeout already where the server did not answer; the
    // question needs only a moment more.
    std::vector<const char*> pingValues;
    for (int i = 0; keys[i]; ++i)
        pingValues.push_back(qstrcmp(keys[i], "connect_timeout") == 0 ? "2" : values[i]);
    pingValues.push_back(nullptr);
    if (PQpingParams(keys, pingValues.data(), 0) != PQPING_OK) return unreachable;
    enum { Unknown, Missing, Closed, NoRight, Present } found = Unknown;
    const bool loggedIn = onMaintenanceDatabase(keys, values, [&](PGconn* m) {
        const char* name = valueOf(keys, values, "dbname");
        PgResult r(PQexecParams(
            m,
            "SELECT datallowconn, has_database_privilege(datname, 'CONNECT') FROM pg_database "
            "WHERE datname = $1",
            1, nullptr, &name, nullptr, nullptr, 0));
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) return;
        if (PQntuples(r.get()) == 0)
            found = Missing;
        else if (*PQgetvalue(r.get(), 0, 0) != 't')
            found = Closed;
        else if (*PQgetvalue(r.get(), 0, 1) != 't')
            found = NoRight;
        else
            found = Present;
    });
    if (!loggedIn || found == NoRight) return refused;
    if (found == Missing)
        return error(ErrNo::FileMissingOrNotDb,
                     QStringLiteral("服务器上没有数据库 ") + where + QStringLiteral("。"));
    return unreachable;
}

}  // namespace ds::db::detail
