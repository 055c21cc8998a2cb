#pragma once
// A whole data sheet copied from any open database (a server sheet, usually) into a data-sheet
// file made from the blank template: the way a server sheet becomes an ordinary data-sheet file
// (an export, which every restore path accepts) or the source of an import. The other way, a
// file onto a server, is the server's own (PgServer::createFromFile).
#include <QString>
#include <functional>

#include "platform/db/TableDigest.h"
#include "platform/db/pg/PgServer.h"  // copyTableRows, TableDigestSink

namespace ds::db {

class Connection;

// Fills the data-sheet file at `file` (a copy of the blank template, not yet in its place) with
// every row of `source`: the file's own rows are replaced. Raises ServerError::TemplateLacks when
// `source` has a table or column the file lacks (nothing is left out silently). `digested` gets
// each table's digest of the rows as they were read (TableDigest.h).
void copySheetIntoFile(Connection& source, const QString& file,
                       const std::function<void()>& tick = {},
                       const TableDigestSink& digested = {});

}  // namespace ds::db
