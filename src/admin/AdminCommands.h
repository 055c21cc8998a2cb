#pragma once
// The sub-commands of the administrator's command line. Each calls the same core operations as
// the manager's windows (DataBook, DataSheet, DataSheetCreator, DBTool) and turns their outcome
// into an exit status; results go to `out`, the manager's messages to the host.
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <memory>

#include "admin/AdminExit.h"
#include "admin/AdminHost.h"
#include "admin/ListJson.h"
#include "databook/DataBook.h"

namespace ds::admin {

// One parsed command line.
struct Invocation {
    QString command;
    QStringList positional;
    QMap<QString, QString> values;  // "--name X": values["name"] = "X"
    QStringList options;            // every "--option K=V", in order
    QSet<QString> flags;            // "--yes": flags has "yes"

    bool has(const QString& flag) const { return flags.contains(flag); }
    bool given(const QString& key) const { return values.contains(key); }
    QString value(const QString& key) const { return values.value(key); }
};

class AdminCommands {
  public:
    AdminCommands(AdminHost& host, FILE* out);

    int list(const Invocation& inv);
    int create(const Invocation& inv);
    int edit(const Invocation& inv);
    int remove(const Invocation& inv);  // "delete"
    int undo(const Invocation& inv);
    int hide(const Invocation& inv);
    int show(const Invocation& inv);
    int repair(const Invocation& inv);
    int backup(const Invocation& inv);
    int restore(const Invocation& inv);
    int verify(const Invocation& inv);
    int clear(const Invocation& inv);    // AdminClearCommands.cpp
    int archive(const Invocation& inv);  // AdminClearCommands.cpp
    // Client installations (AdminLinkCommands.cpp).
    int link(const Invocation& inv);
    int relink(const Invocation& inv);
    // AdminScheduleCommands.cpp: "restore FILE --over GUID" and "schedule show|set|off".
    int restoreOver(const Invocation& inv);
    int schedule(const Invocation& inv);
    // Moving a sheet to the server or back into a file (AdminMigrateCommands.cpp).
    int migrate(const Invocation& inv);
    // Restore drills and the backup register (AdminRecordCommands.cpp).
    int drill(const Invocation& inv);
    int backupReport(const Invocation& inv);
    // The operation log: "log [--since D] [--until D] [--sheet GUID] [--json|--csv]" and
    // "log verify" (AdminLogCommands.cpp).
    int log(const Invocation& inv);

  private:
    // The registered data sheet with that GUID (recycled and hidden ones included); nullptr
    // after a message when there is none.
    DataBook::SheetPtr findSheet(const QString& guid);
    // A file given on the command line, or the file of the data sheet with that GUID.
    bool resolvePath(const QString& arg, QString& path, QString& label, int& status);
    // Why an operation that answers only true/false (or a status) failed: the safe answer to a
    // question, the error number noted with its failure message, the file's in-use lock, or else
    // `fallback` (the status or result code's own exit status).
    int classifyFailure(const QString& path = QString(), int fallback = ExitFailed) const;
    int backupSheets(const Invocation& inv);
    int backupOne(const DataSheet& listed, const QString& folder, int keep, bool verify);
    // A run started by the schedule: recorded where the options window reads it.
    int scheduledBackup(const Invocation& inv);
    int scheduleSet(const Invocation& inv);
    // Drills the newest backup of each sheet of a backup run (its GUIDs, or --all), printing a
    // line each; the failures' lines go to `failures` (AdminRecordCommands.cpp).
    int drillSheets(const Invocation& inv, QStringList* failures);
    int scheduleShow();
    int verifyOne(const QString& path, const QString& label);
    // Server sheets (AdminServerCommands.cpp): an export into an ordinary data-sheet file, and
    // a new sheet restored from a pg_dump backup.
    int exportOne(const DataSheet& sheet, const QString& folder);
    int restoreDumpBackup(const Invocation& inv, const QString& path);
    // Judges one sheet that opens (a readable data-sheet file, a database taking connections),
    // called `label`; `line` prints the result under the name asked for.
    int judgeSheet(const QString& location, const QString& label,
                   const std::function<void(const QString&, const QString&)>& line);
    // The folder of --to, or the default backup folder; a status other than ExitOk after a note
    // when there is none.
    int backupFolderOf(const Invocation& inv, QString& folder);
    // The registered, clearable sheet named by the only positional argument, and the folder of
    // --to (or the default backup folder); a status other than ExitOk when there is none.
    int sheetAndFolder(const Invocation& inv, const QString& action, DataBook::SheetPtr& sheet,
                       QString& folder);
    // Links: list columns and fields, and the two-line verify of a link and its server file.
    static QStringList linkCells(const DataSheet& link);
    static ListJsonWriter::LinkFields linkFields(const DataSheet& link);
    static bool verifiesAsLink(const QString& path);
    int verifyLink(const QString& path, const QString& label);
    void print(const QString& line);

    AdminHost& m_host;
    FILE* m_out;
    // What a backup run did, for the record of scheduled runs.
    int m_backupsWritten = 0;
    QStringList m_backupFailures;
    QStringList m_secondCopyFailures;  // backups written whose second copy failed
};

// ExitRefused after a note when the command does not belong to the installation's mode (a client
// keeps links only; link and relink are a client's); ExitOk otherwise.
int checkInstallationMode(const QString& command, AdminHost& host);

// A scheduled backup whose program folder or settings could not be prepared, or that the
// installation's mode refuses, is still recorded as a failed run (AdminScheduleCommands.cpp).
// `why`: what kept it from starting; empty: no program folder or data book.
void RecordUnpreparedScheduledRun(const Invocation& inv, int status, const QString& why = {});

// A failed scheduled run: an alert for the list window's banner and the desktop
// (AdminRecordCommands.cpp).
void raiseRunAlert(const QString& what, const QString& text);
// Runs one command line inside its operation-log record (AdminLogCommands.cpp): `prepare` finds
// the program folder (and so the log), `run` gets its status and does the command. The record
// is started before `run` and finished with the exit status and the reason the command said;
// an AppError that goes through is recorded and passed on. A log that cannot be written refuses
// every command that changes something.
int RecordCommand(const Invocation& inv, AdminHost& host, const std::function<int()>& prepare,
                  const std::function<int(int)>& run);

}  // namespace ds::admin
