#pragma once
// The database toolbox: table clearing, compacting, schema questions, stored views and queries,
// and backup files of data sheets.
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dbtools/DbQuery.h"
#include "dbtools/SecondCopy.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileOps.h"

namespace ds {

class SheetFileOperation;

class DBTool {
  public:
    using ConnectionPtr = std::unique_ptr<db::Connection>;

    DBTool() = default;

    // ---------------------------------------------------------------- events
    // Listeners assign these; an unassigned event is simply not raised. The link-table events
    // are raised by the link-table builder, the backup events by the backup routine.
    std::function<void(const QString& tableName, int position)> CreatingLinkTable;
    std::function<void(int tableCount)> BeforeCreateLinkTable;
    std::function<void()> CompleteCreateLinkTable;
    std::function<void()> PreparingBackupData;
    std::function<void()> BackuppingData;  // after every step of the page copy
    std::function<void()> CompletedBackupData;

    void RaiseCreatingLinkTable(const QString& tableName, int position);
    void RaiseBeforeCreateLinkTable(int tableCount);
    void RaiseCompleteCreateLinkTable();

    // ---------------------------------------------------------------- shared connection
    // One slot common to every DBTool. Nothing opens it on its own: whoever needs the
    // operations that work on it assigns an open connection here (the slot owns it).
    static void SetDBConnection(ConnectionPtr connection, const QString& connectionString = {});
    static db::Connection* DBConnection();
    static QString ConnectionString();
    static int16_t restoreFileNumber();

    // "Provider=...;Password=...;User ID=...;Data Source=...;Persist Security Info=True;
    // Jet OLEDB:System database=..." of the shared connection; empty when none is assigned.
    // Holds the password: never log or show it.
    static QString FullConnectionString();
    // A new connection to `dataSource` with the shared connection's user, password and workgroup.
    static ConnectionPtr GetOtherConnection(const QString& dataSource);
    // Closes and releases the shared connection; an open transaction is rolled back first.
    static void CloseDBConnection();

    // ---------------------------------------------------------------- maintenance
    // Deletes the rows of a table (all of them when the filter is blank) and returns how many.
    // Nothing runs, and 0 comes back, when the connection is missing or closed. `filter` is SQL
    // text written by the program; values from outside go in `filterParams` as bound parameters.
    static int32_t DelAllDataOfTable(const QString& tableName, db::Connection* connection,
                                     const QString& filter = {},
                                     const QVariantList& filterParams = {});

    // Compacts a database file in place with the link account. The compacted copy is written
    // beside the file and renamed over it only when complete. Raises FixError::FileLost,
    // InUse or Failed.
    static void FixDataBase(const QString& databasePath, const QString& tempPath = {});

    // ---------------------------------------------------------------- schema questions
    // True when the shared connection's last failure was a duplicate value in a unique index.
    static bool IsIndexValueRepeat();
    static bool IsFieldExists(const db::Statement& recordset, const QString& fieldName);
    static bool IsFieldExists(const db::Row& row, const QString& fieldName);
    // Opens "SELECT * FROM [source]" first (a table or view name); false on any error.
    static bool IsFieldExists(db::Connection* connection, const QString& source,
                              const QString& fieldName);
    static bool IsAutoIncrementCol(const db::ColumnInfo& column);
    // True when "SELECT * FROM [name]" opens: tables count as well as views.
    static bool IsViewExists(db::Connection* connection, const QString& viewName);

    // Stores views in one transaction. Jet form: views that already exist are kept as they are.
    // Server form: "Create view" for each, failing when one exists. On a failure everything is
    // rolled back and the error is raised with "添加视图[name]失败。..." as its description.
    static void AddViewHelper(db::Connection* connection, const std::vector<DbQuery>& views,
                              bool jetForm);
    // Replaces the text of a stored query (stored queries are kept as views).
    static void UpdateProcedureHelper(db::Connection* connection, const QString& queryName,
                                      const QString& sqlText);

    // ---------------------------------------------------------------- backups
    // "岱衡软件数据备份文件_<name>[_V<product version>]_DB<db version>.ztk" from the data sheet.
    static QString GentBackupFileName(db::Connection& dataSheet);
    // Settings "dbCfg"/"BackupDeftPath"; empty when not set.
    static QString BackupDefaultPath();
    static void SaveBackupDefaultPath(const QString& folder);
    // The folder a command writes its backup or archive into: `folder` when given (a missing one
    // is the caller's to report); otherwise the default backup folder, asked for once and
    // remembered when none is set or it has gone. Empty when the user cancels.
    static QString BackupFolderForCommand(const QString& folder);

    // Writes a backup of the data-sheet file `source` to `backupFile` without asking.
    QString BakupLocalMDBDatabase(const QString& source, const QString& backupFile);
    // Writes a backup of `source` into a file of its own, never replacing one: candidate(1) is
    // tried first, then candidate(2), ... while the name is taken. Returns the written path.
    // The new backup is then copied into the second backup folder when one is set
    // (SecondCopy.h); what became of that copy is LastSecondCopy() and the backup record's.
    QString BakupToNewFile(const QString& source,
                           const std::function<QString(int attempt)>& candidate);
    // The second copy of the last backup BakupToNewFile wrote.
    const SecondCopyResult& LastSecondCopy() const { return m_secondCopy; }
    // As BakupToNewFile, for an operation that already holds the sheet's operation lock (a
    // restore over the sheet, a clear): the backup does not ask for the lock again. Its
    // temporary file is recorded as a place of `heldBy` (when given) before it is made.
    QString BakupHeldSheet(const QString& source,
                           const std::function<QString(int attempt)>& candidate,
                           SheetFileOperation* heldBy = nullptr);
    // As above, but asks first when `backupFile` exists; empty when the user declines.
    QString BakupLocalSQLDatabase(const QString& source, const QString& backupFile,
                                  bool option1 = false, bool option2 = false);

    // The "备份账套" command: backs the data sheet at `sheetPath` (called `sheetName` in the
    // messages) up into `folder` (blank: the user picks one, the dialog opening at
    // BackupFolderToOffer, and the choice becomes the default backup folder). The file is named
    // by GentBackupFileName plus the moment it is made (StampedBackupFileName), so it never
    // replaces an earlier backup. Shows the result; returns the written backup path, empty when
    // cancelled or failed.
    QString BackupDataSheet(const QString& sheetPath, const QString& sheetName,
                            const QString& folder = {});
    // Where the backup folder dialog opens: the default backup folder when it exists, else the
    // user's documents folder (or home folder).
    static QString BackupFolderToOffer();

    // Before a backup (or any file) is restored: true when the file is intact and a usable
    // data sheet; otherwise the reason is shown and false comes back.
    static bool CheckRestoreFile(const QString& backupFile);

    // The sheet at `location` exported into an ordinary data-sheet file, checked, and put at
    // the first free name of candidate(1), candidate(2), ... (a database's rows streamed into a
    // copy of the blank template; a file copied as a backup is). Returns the written path.
    QString ExportSheet(const QString& location,
                        const std::function<QString(int attempt)>& candidate);

    // ---------------------------------------------------------------- server links
    // Links every table named in usysLinkTable of the link file at `linkFilePath` to the table
    // of the same name in a data sheet on a PostgreSQL server: `server` is "host" or
    // "host:port", `database` the sheet's database, `user` the login (blank: libpq's default).
    // `password` is used for this one connection and never kept; opening the link later takes
    // the password from libpq's password file. The link catalogue keeps the connect string of
    // platform/db/ServerLink.h (no password). Links made before are removed first; names the
    // server lacks are skipped after the user agrees. `progress` (may be empty) receives the
    // step captions. False when the user declines (nothing changed); other failures are raised
    // (3044 server unreachable, 0x80004005 no such database, 0x80040E4D login refused) and
    // leave the link file as it was. Implemented in AttachDSNLessTable.cpp.
    bool AttachDSNLessTable(const QString& linkFilePath, const QString& server,
                            const QString& database, const QString& user, const QString& password,
                            const std::function<void(const QString& caption)>& progress = {});
    // The connect string of such a link, with ";PWD=" when a password is given: never log or
    // show it. The link catalogue keeps it without the password.
    static QString DSNLessConnectString(const QString& server, const QString& database,
                                        const QString& user, const QString& password);

  private:
    // Renames the synced temporary file to candidate(1) (`first`), candidate(2), ... at the first
    // name free (or over `first` with `replace`); the name it took.
    static QString PlaceAtFreeName(FileOps::TempFile& tmp, const QString& first,
                                   const std::function<QString(int)>& candidate, bool replace);
    QString BackupDatabase(const QString& source, const QString& backupFile, bool bringUpToDate);
    QString WriteBackup(const QString& source, const std::function<QString(int)>& candidate,
                        bool replace, bool takeSheetLock = true,
                        SheetFileOperation* heldBy = nullptr);
    static void raise(const std::function<void()>& event) {
        if (event) event();
    }

    SecondCopyResult m_secondCopy;
};

}  // namespace ds
