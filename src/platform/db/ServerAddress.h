#pragma once
// The connection address of a database on a server: "postgresql://host:port/database". It names
// where the data is, never how to log in: no user name, no password.
#include <QString>
#include <optional>

namespace ds::db {

struct ServerAddress {
    QString host;
    int port = 5432;
    QString database;

    // "postgresql://host:port/database", the database name percent-encoded.
    QString toString() const;
    // The parts of an address; nothing when it is not one of ours (another scheme, a user or
    // password in it, no database, query options).
    static std::optional<ServerAddress> parse(const QString& address);
    static bool isServerAddress(const QString& pathOrAddress);
    // For people to read: an address with its database name as typed ("postgresql://h:5432/总店"
    // rather than "%E6%80%BB%E5%BA%97"); anything else as it is.
    static QString readable(const QString& pathOrAddress);
};

}  // namespace ds::db
