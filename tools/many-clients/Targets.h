#pragma once
// What ds-many-clients runs against, opened the way the program opens it: a client link file
// (the link account; its catalogue leads to the server's data sheet), a data-sheet file (the
// data-sheet account) or a database on a server by its connection address.
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/db/Connection.h"

namespace ds::many {

struct Target {
    enum class Kind { None, Link, Sheet, Server } kind = Kind::None;
    QString where;          // link file, data-sheet file or server address
    QString programFolder;  // installation whose workgroup opens the link or sheet file
    db::ServerLogin login;

    std::unique_ptr<db::Connection> open() const;
    // The arguments that name this target again (for the clients).
    QStringList arguments() const;
    QString describe() const;
};

// A new database on the server of libpq's environment (PGHOST, PGPORT), made with the generated
// data-sheet schema; its address.
QString createServerSheet(const db::ServerLogin& login, const QString& name);
void dropServerSheet(const db::ServerLogin& login, const QString& address);

// A program folder installed in `folder` and a blank data-sheet file in it; the sheet's path.
QString createFileSheet(const QString& folder);

// A program folder installed in `folder` and a client link file in it, linked with
// DBTool::AttachDSNLessTable to the server sheet at `address`; the link file's path.
QString createLinkToServer(const QString& folder, const QString& address,
                           const db::ServerLogin& login);

// What the engine does to make a commit durable, for the report.
QString durability(db::Connection& c);

}  // namespace ds::many
