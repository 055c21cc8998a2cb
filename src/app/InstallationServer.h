#pragma once
// The database server an installation works with, configured once in
// P/DataBook/installation.ini, section "[Installation]": ServerHost, ServerPort (default 5432),
// ServerUser (empty: libpq's default) and ServerSslMode (empty: libpq's default). No password:
// libpq's password file or service file holds it. A client offers that server's data sheets
// when it links one.
#include <QString>
#include <optional>

#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"

namespace ds {

struct InstallationServerConfig {
    QString host;
    int port = 5432;
    db::ServerLogin login;

    // The address of one database on this server.
    QString addressOf(const QString& database) const {
        return db::ServerAddress{host, port, database}.toString();
    }
};

// None when no server is configured (no ServerHost).
std::optional<InstallationServerConfig> InstallationServer(
    const QString& programFolder = QString());

// Written by the installer and the tests; an empty host removes the configuration. Raises 70 when
// the file cannot be written.
void WriteInstallationServer(const QString& programFolder, const InstallationServerConfig& server);

}  // namespace ds
