#pragma once
// A whole data sheet moved between a file and a database on a server, streamed table by table
// (platform/db copyTableRows): the way a file sheet, a file backup or a new sheet built from a
// template gets onto the server, and the way a server sheet becomes an ordinary data-sheet file
// (an export, which every restore path accepts) or the source of an import.
#include <QString>
#include <functional>

#include "platform/AppError.h"
#include "platform/db/pg/PgServer.h"

namespace ds::ServerSheetCopy {

// Creates `database` on the server and fills it from the data-sheet file: its tables (their
// PostgreSQL form generated from the file's own schema), every row, then its indexes. The caller
// records `database` before under a temporary name (it is dropped again when this fails) and
// renames it into place once it is complete.
// `digested` gets each table's digest of the rows as they were read (TableDigest.h), so a caller
// that checks the copy needs no read of its own of the source.
void upload(const QString& file, const db::PgServer& server, const QString& database,
            const std::function<void()>& tick = {}, const db::TableDigestSink& digested = {});

// Fills the data-sheet file at `file` (a copy of the blank template, not yet in its place) with
// every row of the server database: its own rows are replaced. Raises when the server has a table
// the file lacks (nothing is left out silently).
void download(const db::PgServer& server, const QString& database, const QString& file,
              const std::function<void()>& tick = {});
// The same from a connection to the server database the caller holds open.
void download(db::Connection& source, const QString& file, const std::function<void()>& tick = {},
              const db::TableDigestSink& digested = {});

}  // namespace ds::ServerSheetCopy
