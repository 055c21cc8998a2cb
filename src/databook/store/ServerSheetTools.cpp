#include "databook/store/ServerSheetTools.h"

#include "app/ServerInstallation.h"

namespace ds {

QString CheckServerSheet(const QString& address) {
    const db::PgServer server = ServerOfAddress(address);
    const QString database = db::ServerAddress::parse(address)->database;
    const QString check = server.check(database);
    if (check != QLatin1String("ok")) return check;
    auto c = server.open(database);
    if (!c->tableExists(QStringLiteral("System_DataSheet")) ||
        c->scalar(QStringLiteral("SELECT COUNT(*) FROM System_DataSheet")).toLongLong() == 0)
        return QStringLiteral("数据库中没有账套记录");
    return check;
}

}  // namespace ds
