#pragma once
// Moving a registered data sheet between a file and a database on the installation's server, both
// ways (datasheet-admin migrate, the list window's "迁移到服务器" / "迁移为本地文件"):
//   to the server - the file is copied into a new database under a temporary name (streamed,
//     PgServer::createFromFile), every table of the copy is read back and checked against the
//     file (row count and checksum, platform/db/TableDigest.h, of the file's rows taken as the
//     copy read them: the original is read once), the sheet's own record is pointed at its new
//     place, the database is renamed to the sheet's name, and the registration follows in one
//     transaction with the record of the operation. The old file then goes into the recycler
//     folder, kept as
//     "<name>_迁移到服务器前_<yyyyMMdd-HHmmss>.zth".
//   to a file - the database takes no new connections while it is exported into a new data-sheet
//     file written beside its target (a copy of the blank template filled by COPY ... TO STDOUT),
//     checked the same way, put in place and registered. The old database is renamed aside as
//     the recycler does ("dsrecycle_..."), keeps refusing connections, and is not dropped: it is
//     registered in the recycler as a sheet of its own (a new GUID, the migrated sheet's name
//     with "（迁移前）", the next free code, its remark) in the same transaction, so undo brings it
//     back and a permanent delete removes it.
// The sheet's operation lock is held throughout, and the file's in-use lock (on the server:
// connections shut out), so nobody works on the sheet meanwhile. Killed at any instant, the sheet
// is registered where it was or where it went, whole; the recovery removes a half-made copy and
// finishes putting the old one aside (databook/PendingMigration.cpp). Every outcome is told
// through the user host.
#include <QString>
#include <cstdint>

namespace ds {

enum class MigrationStatus {
    Done,
    NotServerInstallation,  // only a server installation has a server to migrate to and from
    Refused,   // already there, a link, recycled, its name taken on the server or in the folder
    InUse,     // another program, session or operation works on the sheet
    NotFound,  // no such registration, its file or database missing, no folder, no template
    Mismatch,  // the copy did not read back as the original: nothing changed
    Failed,
};

struct MigrationResult {
    MigrationStatus status = MigrationStatus::Failed;
    QString location;         // where the sheet is registered now
    QString keptAt;           // the old file in the recycler folder, or the old database's address
    int tables = 0;           // tables checked
    qint64 rows = 0;          // rows checked in them
    bool oldKept = false;     // the old one is aside already (else the next recovery puts it there)
    int32_t errorNumber = 0;  // the error number of a failure raised on the way; 0 otherwise
};

MigrationResult MigrateSheetToServer(const QString& guid);
// `folder` empty: the default data-sheet folder.
MigrationResult MigrateSheetToFile(const QString& guid, const QString& folder = QString());

}  // namespace ds
