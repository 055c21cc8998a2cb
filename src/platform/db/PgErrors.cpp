#include "platform/db/PgErrors.h"

#include <libpq-fe.h>

#include <QRegularExpression>

namespace ds::db::detail {
namespace {

const QString kSource = QStringLiteral("PostgreSQL");

QString cannotConnect() { return QStringLiteral("不能连接到服务器。"); }

// The users read Chinese; the server's own text is kept after it for the administrator.
QString localise(const QString& state, const QString& msg, const QString& detail) {
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    const QString name = quoted.match(msg).captured(1);
    QString text;
    if (state == QLatin1String("42P01"))
        text = QStringLiteral("找不到输入表或查询“%1”。").arg(name);
    else if (state == QLatin1String("42703"))
        text = QStringLiteral("找不到字段“%1”。").arg(name);
    else if (state == QLatin1String("23505"))
        text = QStringLiteral("索引或主关键字中出现重复值（%1）。")
                   .arg(detail.isEmpty() ? name : detail);
    else if (state == QLatin1String("53100"))
        text = QStringLiteral("磁盘已满。");
    else if (state == QLatin1String("25006") || state == QLatin1String("42501"))
        text = QStringLiteral("没有权限");
    else if (state == QLatin1String("55006"))
        text = QStringLiteral("数据库已被其他用户打开。");
    else if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01"))
        text = cannotConnect();
    return text.isEmpty() ? msg : text + QStringLiteral(" (") + msg + QLatin1Char(')');
}

}  // namespace

int32_t pgErrorNumber(const QString& s) {
    if (s == QLatin1String("23505")) return ErrNo::DuplicateValue;
    if (s == QLatin1String("42P01")) return ErrNo::TableNotFound;
    if (s == QLatin1String("3D000")) return ErrNo::FileMissingOrNotDb;  // no such database
    if (s.startsWith(QLatin1String("28"))) return ErrNo::AuthFailed;
    if (s == QLatin1String("42501") || s == QLatin1String("25006")) return ErrNo::PermissionDenied;
    if (s == QLatin1String("25001") || s == QLatin1String("25P01") || s == QLatin1String("25P02"))
        return ErrNo::InTransaction;
    if (s == QLatin1String("40P01") || s == QLatin1String("40001") || s == QLatin1String("55P03") ||
        s == QLatin1String("55006"))
        return ErrNo::ExclusivelyLocked;
    if (s == QLatin1String("53100")) return ErrNo::DiskFull;
    if (s.startsWith(QLatin1String("08")) || s.startsWith(QLatin1String("57P")))
        return ErrNo::PathNotValid;
    return ErrNo::CommandError;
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
        return AppError(ErrNo::CommandError, kSource, all.isEmpty() ? msg : all);
    }
    const QString text = msg.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : msg;
    return AppError(pgErrorNumber(state), kSource, localise(state, text, detail));
}

// A refused connection carries no SQLSTATE through libpq: the server's message tells a refused
// login and a missing database from an unreachable server.
AppError pgConnectError(PGconn* conn, const QString& address) {
    const QString msg = QString::fromUtf8(conn ? PQerrorMessage(conn) : "out of memory").trimmed();
    const QString where = QStringLiteral("“") + address + QStringLiteral("”");
    const bool auth =
        (conn && PQconnectionNeedsPassword(conn)) ||
        msg.contains(QLatin1String("authentication failed")) ||
        msg.contains(QLatin1String("no password supplied")) ||
        msg.contains(QLatin1String("pg_hba.conf")) ||
        (msg.contains(QLatin1String("role \"")) && msg.contains(QLatin1String("does not exist"))) ||
        msg.contains(QStringLiteral("认证失败"));
    if (auth)
        return AppError(ErrNo::AuthFailed, kSource,
                        QStringLiteral("没有权限：服务器拒绝了登录 ") + where +
                            QStringLiteral(" (") + msg + QLatin1Char(')'));
    if (msg.contains(QLatin1String("database \"")) && msg.contains(QLatin1String("does not exist")))
        return AppError(ErrNo::FileMissingOrNotDb, kSource,
                        QStringLiteral("服务器上没有数据库 ") + where + QStringLiteral("。 (") +
                            msg + QLatin1Char(')'));
    return AppError(
        ErrNo::PathNotValid, kSource,
        cannotConnect() + QLatin1Char(' ') + where + QStringLiteral(" (") + msg + QLatin1Char(')'));
}

}  // namespace ds::db::detail
