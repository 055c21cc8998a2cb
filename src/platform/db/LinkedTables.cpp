#include <QFileInfo>
#include <QRegularExpression>

#include "platform/db/Connection.h"
#include "platform/db/ServerLink.h"

namespace ds::db {

namespace {

// Links to a database server carry an ODBC connect string instead of a file; this build has no
// ODBC layer to reach them through, so they are not attached and their names do not resolve.
bool isOdbcSource(const QString& source) {
    return source.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive);
}

// The server's type for a column of the link file, by its declared type (as the schema generator
// maps them); every text of a link file compares without regard to case.
QString serverType(const QString& declared) {
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT"))) return QStringLiteral("bigint");
    if (t.contains(QLatin1String("BOOL"))) return QStringLiteral("smallint");
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")))
        return QStringLiteral("double precision");
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return QStringLiteral("timestamp(0)");
    return QStringLiteral("citext");
}

// The link file's own tables as temporary tables of the server session: the temporary schema
// comes first in the server's search order, so they are found as in the link file.
void copyOwnTables(Connection& file, Connection& server) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (const QString& table : file.tables()) {
        if (!plain.match(table).hasMatch()) continue;
        QStringList defs, names, marks;
        for (const auto& c : file.columns(table, QStringLiteral("main"))) {
            if (!plain.match(c.name).hasMatch()) continue;
            defs << c.name.toLower() + QLatin1Char(' ') + serverType(c.type);
            names << c.name.toLower();
            marks << QStringLiteral("?");
        }
        if (names.isEmpty()) continue;
        server.execute(QStringLiteral("CREATE TEMP TABLE ") + table.toLower() +
                       QStringLiteral(" (") + defs.join(QStringLiteral(", ")) +
                       QStringLiteral(")"));
        const QString insert = QStringLiteral("INSERT INTO ") + table.toLower() +
                               QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                               QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                               QStringLiteral(")");
        for (const auto& row :
             file.query(QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM main.") + table))
            server.execute(insert, row.values());
    }
}

// Opens the server database of a link file. The three ways it fails keep their numbers, with a
// text that names the server sheet rather than the link file: unreachable (3044,
// "不能连接到服务器。"), login refused (0x80040E4D, "没有权限"), and no such database (3011: the
// link file is sound, so this must not read as a missing or damaged file).
std::unique_ptr<Connection> openServerOfLink(const ServerLink& link) {
    const QString where = link.address.toString();
    try {
        return Connection::openServer(where, link.login);
    } catch (const AppError& e) {
        if (e.number() != ErrNo::FileMissingOrNotDb) throw;
        throw AppError(ErrNo::ObjectNotFound, e.source(),
                       QStringLiteral("链接的服务器账套“") + where +
                           QStringLiteral("”不存在：服务器上没有这个数据库，它可能已被删除、改名"
                                          "或者移到了别的服务器。请在服务器上检查该账套，或者"
                                          "重新创建到服务器账套的链接。"));
    }
}

}  // namespace

std::unique_ptr<Connection> Connection::resolveLinkedSources(std::unique_ptr<Connection> file) {
    if (!file->hasLinkCatalogue()) return file;
    std::optional<ServerLink> server;
    bool files = false;
    for (const auto& r : file->query(QStringLiteral(
             "SELECT DISTINCT dataSource FROM usysLinkedTables ORDER BY dataSource"))) {
        const QString src = r.text(QStringLiteral("dataSource"));
        if (const auto l = ServerLink::parse(src)) {
            if (server && server->address.toString() != l->address.toString())
                throw AppError(ErrNo::CommandError, QStringLiteral("PostgreSQL"),
                               QStringLiteral("链接文件链接到多个服务器账套，无法打开。"));
            server = l;
        } else if (!isOdbcSource(src)) {
            files = true;
        }
    }
    if (!server) {
        file->attachLinkedSources();
        return file;
    }
    if (files)
        throw AppError(ErrNo::CommandError, QStringLiteral("PostgreSQL"),
                       QStringLiteral("链接文件同时链接了账套文件和服务器账套，无法打开。"));
    auto c = openServerOfLink(*server);
    copyOwnTables(*file, *c);
    c->m_cred = file->m_cred;
    return c;
}

bool Connection::hasLinkCatalogue() const {
    return tableExists(QStringLiteral("usysLinkedTables"));
}

// A client link file lists its linked tables in usysLinkedTables (name, data source, remote
// table, provider). Opening it as a link file attaches every data source, so the linked names
// resolve to the server's tables for reads and writes: SQLite looks an unqualified name up in the
// link file first and then in the attached files, and a name linked here is never a table of the
// link file.
void Connection::attachLinkedSources() {
    if (!hasLinkCatalogue()) return;
    const qint64 ownId = scalar(QStringLiteral("PRAGMA application_id")).toLongLong();
    const auto rows = query(
        QStringLiteral("SELECT DISTINCT dataSource FROM usysLinkedTables ORDER BY dataSource"));
    int n = 0;
    for (const auto& r : rows) {
        const QString src = r.text(QStringLiteral("dataSource"));
        if (isOdbcSource(src)) continue;
        // A server file that was moved, renamed or whose share is gone: say so plainly, before
        // the first read fails with a missing table.
        if (!QFileInfo(src).isFile()) {
            throw AppError(
                ErrNo::PathNotValid, QStringLiteral("SQLite"),
                QStringLiteral("链接的服务器账套文件“") + src +
                    QStringLiteral(
                        "”不存在或已被移动。请确认服务器计算机已开机、共享文件夹可以访问，"
                        "或者重新创建到服务器账套的链接。"));
        }
        const QString alias = QStringLiteral("lnk%1").arg(++n);
        const QString invalid =
            QStringLiteral("链接的服务器账套文件“") + src + QStringLiteral("”不是有效的账套文件。");
        qint64 srcId = 0;
        try {
            attach(src, alias);
            srcId = scalar(QStringLiteral("PRAGMA ") + alias + QStringLiteral(".application_id"))
                        .toLongLong();
            scalar(QStringLiteral("SELECT count(*) FROM ") + alias +
                   QStringLiteral(".sqlite_schema"));
        } catch (const AppError&) {
            throw AppError(ErrNo::CommandError, QStringLiteral("SQLite"), invalid);
        }
        // The server file must belong to the link file's workgroup, as the link file itself does.
        if (srcId != ownId) {
            throw AppError(ErrNo::CommandError, QStringLiteral("SQLite"),
                           invalid + QStringLiteral("该文件不属于当前工作组。"));
        }
    }
}

}  // namespace ds::db
