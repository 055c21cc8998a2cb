#pragma once
// Data sheets on the database server an installation is configured for (ServerInstallation.h),
// as a client sees them: which databases there are data sheets, and how a link to one logs in.
#include <QString>
#include <vector>

#include "platform/db/ServerLink.h"

namespace ds {

struct ServerSheetEntry {
    QString address;  // postgresql://host:port/database
    QString database;
    QString name;  // the sheet's registered name and code
    QString code;
};

// The link to the server sheet at `address`: the login is the installation's configured one when
// the address is on the configured server, else libpq's defaults.
db::ServerLink ServerLinkOf(const QString& address);

// The data sheets on the configured server, in name order: every database this login may
// connect to that holds a registered data sheet (databases that refuse connections, such as
// recycled ones, are left out). Empty when no server is configured; raises the connection's
// error (3044 "不能连接到服务器。", 0x80040E4D) when the server cannot be asked.
std::vector<ServerSheetEntry> ListServerDataSheets();

}  // namespace ds
