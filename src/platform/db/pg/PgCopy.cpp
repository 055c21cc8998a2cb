#include "platform/db/pg/PgCopy.h"

#include "platform/db/Connection.h"
#include "platform/db/pg/PgEngine.h"
#include "platform/db/pg/PgErrors.h"

namespace ds::db::detail {
namespace {
const QString kCls = QStringLiteral("PgCopy");

// The server's error said of `what`, its number and engine text kept.
AppError prefixed(AppError e, const QString& what) {
    e.setSource(kCls);
    e.setDescription(what + QStringLiteral("：") + e.description());
    return e;
}
}  // namespace

void raisePg(Connection& c, PGconn* conn, const QString& what) {
    // A lost connection is the server gone; anything else broke the copy itself.
    const bool lost = PQstatus(conn) == CONNECTION_BAD;
    AppError e(
        lost ? ErrNo::PathNotValid : ServerError::CopyFailed, kCls,
        what + QStringLiteral("：") +
            (lost ? QStringLiteral("与服务器的连接中断了。") : QStringLiteral("数据复制中断了。")));
    e.setEngineText(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    c.raise(e);
}

void expectResult(Connection& c, PGconn* conn, ExecStatusType want, const QString& what) {
    PgResult r(PQgetResult(conn));
    if (!r || PQresultStatus(r.get()) != want) {
        if (r) {
            const AppError e = pgResultError(conn, r.get());
            while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
            c.raise(prefixed(e, what));
        }
        raisePg(c, conn, what);
    }
    while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
}

void startCopy(Connection& c, PGconn* conn, const QString& sql, ExecStatusType want) {
    PgResult r(PQexec(conn, sql.toUtf8().constData()));
    if (PQresultStatus(r.get()) != want) {
        c.raise(prefixed(pgResultError(conn, r.get()), sql));
    }
}

std::vector<std::optional<QByteArray>> splitCopyLine(const char* data, int len) {
    std::vector<std::optional<QByteArray>> fields;
    QByteArray field;
    bool isNull = false;
    auto flush = [&] {
        fields.push_back(isNull ? std::nullopt : std::optional<QByteArray>(field));
        field.clear();
        isNull = false;
    };
    for (int i = 0; i < len; ++i) {
        const char ch = data[i];
        if (ch == '\t') {
            flush();
        } else if (ch == '\\' && i + 1 < len) {
            const char e = data[++i];
            switch (e) {
                case 'N':
                    isNull = true;
                    break;
                case 'b':
                    field += '\b';
                    break;
                case 'f':
                    field += '\f';
                    break;
                case 'n':
                    field += '\n';
                    break;
                case 'r':
                    field += '\r';
                    break;
                case 't':
                    field += '\t';
                    break;
                case 'v':
                    field += '\v';
                    break;
                default:
                    field += e;
            }
        } else {
            field += ch;
        }
    }
    flush();
    return fields;
}

}  // namespace ds::db::detail
