#pragma once
// Where an installation's database server is and how to log in to it, set once per installation
// in P/DataBook/installation.ini, section "[Installation]": ServerHost, ServerPort (default
// 5432), ServerUser and ServerSslMode (empty: libpq's defaults), ServerGroup and ServerTemplate
// (the group role whose members may connect to the installation's sheets, and the template
// database they are made from; both prepared by `ds-install --server --prepare-as ADMIN`). With
// Mode=server (written by `ds-install --server`) the installation keeps its new data sheets on that
// server; a client (Mode=client) offers that server's data sheets when it links one. No password is
// ever written there: libpq finds it in its password file or service file (PGPASSFILE,
// PGSERVICEFILE, ~/.pgpass), as every PostgreSQL program does.
#include <QString>

#include "platform/db/Connection.h"
#include "platform/db/pg/PgServer.h"

namespace ds {

struct ServerSettings {
    QString host;
    int port = 5432;
    QString user;        // empty: libpq's default
    QString sslMode;     // empty: libpq's default
    QString group;       // empty: only the owner role connects to the sheets
    QString templateDb;  // empty: sheets are made from template0
    bool isSet() const { return !host.isEmpty(); }
    db::ServerLogin login() const { return {user, sslMode, QString()}; }
    db::ServerRoles roles() const { return {group, templateDb}; }
    db::PgServer server() const { return db::PgServer(host, port, login(), roles()); }
    // The address of one database on this server.
    QString addressOf(const QString& database) const {
        return db::ServerAddress{host, port, database}.toString();
    }
};

// True when the installation keeps its new data sheets on the database server.
bool IsServerInstallation(const QString& programFolder = QString());
// The server settings of the installation (empty host when none are set).
ServerSettings InstallationServer(const QString& programFolder = QString());
// The server a registered sheet's address names, logged in as the installation says.
db::PgServer ServerOfAddress(const QString& address);
// "postgresql://host:port/" of the installation's server: the save "folder" of its new sheets.
QString ServerRoot(const ServerSettings& s);
// The address of `database` on the server that `rootOrAddress` ("postgresql://host:port/", or
// any database's address there) names; empty when it names none.
QString ServerSheetAddress(const QString& rootOrAddress, const QString& database);
// A fresh name for a temporary database of this installation: "dstmp_<8 hex>_<12 hex>", the
// first part taken from the program folder, so installations sharing a server never take each
// other's temporary databases for leftovers of their own.
QString ServerTempName(const QString& programFolder = QString());
// "dstmp_<8 hex>_": what every temporary database of this installation starts with.
QString ServerTempPrefix(const QString& programFolder = QString());
// The name a recycled database of this installation gets: "dsrecycle_<8 hex>_<12 hex>".
QString ServerRecycleName(const QString& programFolder = QString());
// Writes the server keys only (the mode stays); an empty host removes them. Raises 70 when the
// file cannot be written.
void WriteInstallationServer(const QString& programFolder, const ServerSettings& s);
// The group and template names `ds-install --server` gives when none are named: after the
// owner role ("<user>_clients", "<user>_template"), or "datasheet_clients" / "..._template".
QString DefaultServerGroup(const ServerSettings& s);
QString DefaultServerTemplate(const ServerSettings& s);
// Prepares the server for the installation, logged in as `adminUser` (password from libpq's
// files): what needs more than the owner role's CREATEDB (see db::PgServer::prepareInstallation).
void PrepareServerInstallation(const ServerSettings& s, const QString& adminUser);
// Writes the server keys and Mode=server: a server installation. Raises 70 like the above.
void WriteServerInstallation(const QString& programFolder, const ServerSettings& s);

}  // namespace ds
