#include "databook/store/ServerSheetTools.h"

#include "app/ServerInstallation.h"
#include "app/modGlobal.h"
#include "databook/DataSheet.h"

namespace ds {

int32_t FixServerSheet(const QString& address) {
    try {
        const db::PgServer server = ServerOfAddress(address);
        const QString database = db::ServerAddress::parse(address)->database;
        if (!server.exists(database)) {
            FailureMsgBox(ErrNo::FileNotFound, DataSheet::MissingFileText(address),
                          MsgIcon::Critical, QStringLiteral("账套丢失"));
            return DataSheetStatus::FileMissing;
        }
        if (server.otherSessions(database) > 0) {
            FailureMsgBox(
                ErrNo::ExclusivelyLocked,
                QStringLiteral("数据修复和压缩失败！请关闭已打开的数据库,再进行数据修复。"),
                MsgIcon::Critical, QStringLiteral("修复失败"));
            return DataSheetStatus::RepairFailed;
        }
        server.vacuumAndReindex(database);
        return DataSheetStatus::Success;
    } catch (const AppError& e) {
        FailureMsgBox(e.number(), QStringLiteral("数据修复和压缩失败！原因:") + e.description(),
                      MsgIcon::Critical, QStringLiteral("修复失败"));
        return DataSheetStatus::RepairFailed;
    }
}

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
