#pragma once
// Where the linked tables of a client link file live when its data sheet is a database on a
// server: the connect string that DBTool::AttachDSNLessTable keeps in the link catalogue,
//   ODBC;DRIVER=PostgreSQL;SERVER=host;PORT=5432;DATABASE=name[;UID=user][;SSLMODE=mode]
// It says where the sheet is and who logs in, never the password (libpq's password file or
// service file holds that).
#include <QString>
#include <optional>

#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"

namespace ds::db {

struct ServerLink {
    ServerAddress address;
    ServerLogin login;

    QString connectString() const;
    // The server a connect string of the form above names; nothing for any other text (a data-
    // sheet file, another ODBC driver, a string without server or database).
    static std::optional<ServerLink> parse(const QString& connectString);
};

// One value of a connect string: with a separator or a brace it is enclosed in braces (a closing
// brace doubled), so that a value can never add attributes of its own.
QString connectStringValue(const QString& value);

}  // namespace ds::db
