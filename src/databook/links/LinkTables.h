#pragma once
// The link catalogue of a client link file: which of its names are links, and to what. A linked
// table is a row of usysLinkedTables (name, data source, remote table, provider); opening the link
// file attaches each data source, so the name resolves to the table of the server data sheet.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/db/Connection.h"

namespace ds::LinkCatalogue {

// One row of the catalogue.
struct Link {
    QString name;
    QString dataSource;
    QString remoteTable;
    QString provider;
};

// Provider string of a link to a data-sheet file.
QString FileProvider();

// Creates the catalogue table when a link file does not have it yet.
void Ensure(db::Connection& linkFile);

// True when `name` is a table of the link file itself or already a link in its catalogue.
bool NameExists(db::Connection& linkFile, const QString& name);

// Records a link. When the link file is not inside a transaction, the data source is attached
// at once, so the name resolves on this connection too; otherwise from its next opening.
void Add(db::Connection& linkFile, const QString& name, const QString& dataSource,
         const QString& remoteTable, const QString& provider);

// Removes every link (the tables of the link file itself stay); returns how many went.
int RemoveAll(db::Connection& linkFile);

// The linked names in name order.
QStringList Names(db::Connection& linkFile);

// Opens a link file without attaching its data sources, so that a missing or moved server file
// does not stop the link file from being read or repaired. Raises 0x80004005 with the reason
// when the file is not a complete link file of this installation's workgroup.
std::unique_ptr<db::Connection> OpenUnattached(const QString& linkPath, bool readOnly);

// Every link of a link file in name order, read without attaching anything.
std::vector<Link> Read(const QString& linkPath);

// The data-sheet files the links of `links` point at (links to database servers left out),
// each once, in the order first met.
QStringList FileSources(const std::vector<Link>& links);

}  // namespace ds::LinkCatalogue
