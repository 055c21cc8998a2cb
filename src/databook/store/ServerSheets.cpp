#include "databook/store/ServerSheets.h"

#include <algorithm>

#include "app/ServerInstallation.h"
#include "platform/db/Connection.h"

namespace ds {

db::ServerLink ServerLinkOf(const QString& address) {
    db::ServerLink l;
    if (const auto a = db::ServerAddress::parse(address)) l.address = *a;
    if (const ServerSettings cfg = InstallationServer();
        cfg.isSet() && cfg.host.compare(l.address.host, Qt::CaseInsensitive) == 0 &&
        cfg.port == l.address.port)
        l.login = cfg.login();
    return l;
}

std::vector<ServerSheetEntry> ListServerDataSheets() {
    std::vector<ServerSheetEntry> out;
    const ServerSettings cfg = InstallationServer();
    if (!cfg.isSet()) return out;
    QStringList databases;
    {
        auto c = db::Connection::openServer(cfg.addressOf(QStringLiteral("postgres")), cfg.login());
        for (const auto& r : c->query(QStringLiteral(
                 "SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate AND "
                 "has_database_privilege(datname, 'CONNECT') AND datname <> 'postgres' "
                 "ORDER BY datname")))
            databases << r.text(QStringLiteral("datname"));
    }
    for (const QString& db : databases) {
        try {
            auto c = db::Connection::openServer(cfg.addressOf(db), cfg.login());
            if (!c->tableExists(QStringLiteral("System_DataSheet")) ||
                !c->tableExists(QStringLiteral("s_QryClassConfig")))
                continue;
            const auto row =
                c->queryOne(QStringLiteral("SELECT TOP 1 Name, Code FROM System_DataSheet "
                                           "ORDER BY DataSheetID"));
            if (!row) continue;  // not initialised: nothing a client can link to
            out.push_back({cfg.addressOf(db), db, row->text(QStringLiteral("Name")),
                           row->text(QStringLiteral("Code"))});
        } catch (const AppError&) {
            // A database this login cannot read is none of its data sheets.
        }
    }
    std::sort(out.begin(), out.end(),
              [](const ServerSheetEntry& a, const ServerSheetEntry& b) { return a.name < b.name; });
    return out;
}

}  // namespace ds
