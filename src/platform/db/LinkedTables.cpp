#include <QFileInfo>

#include "platform/db/Connection.h"

namespace ds::db {

// A client link file lists its linked tables in usysLinkedTables (name, data source, remote
// table, provider). Opening it attaches every data source, so the linked names resolve to the
// server's tables for reads and writes.
void Connection::attachLinkedSources() {
    if (!tableExists(QStringLiteral("usysLinkedTables"))) return;
    const auto rows = query(QStringLiteral("SELECT DISTINCT dataSource FROM usysLinkedTables ORDER BY dataSource"));
    int n = 0;
    for (const auto& r : rows) {
        const QString src = r.text(QStringLiteral("dataSource"));
        if (!QFileInfo::exists(src)) {
            throw AppError(ErrNo::PathNotValid, QStringLiteral("SQLite"),
                           QStringLiteral("链接的服务器账套文件“") + src + QStringLiteral("”不存在或已被移动。"));
        }
        attach(src, QStringLiteral("lnk%1").arg(++n));
    }
}

}  // namespace ds::db
