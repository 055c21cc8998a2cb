#include <QFileInfo>

#include "platform/db/Connection.h"

namespace ds::db {

namespace {

// Links to a database server carry an ODBC connect string instead of a file; this build has no
// ODBC layer to reach them through, so they are not attached and their names do not resolve.
bool isOdbcSource(const QString& source) {
    return source.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive);
}

}  // namespace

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
