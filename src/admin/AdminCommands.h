#pragma once
// The sub-commands of the administrator's command line. Each calls the same core operations as
// the manager's windows (DataBook, DataSheet, DataSheetCreator, DBTool) and turns their outcome
// into an exit status; results go to `out`, the manager's messages to the host.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "admin/AdminHost.h"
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
    // AdminScheduleCommands.cpp: "restore FILE --over GUID" and "schedule show|set|off".
    int restoreOver(const Invocation& inv);
    int schedule(const Invocation& inv);

  private:
    // The registered data sheet with that GUID (recycled and hidden ones included); nullptr
    // after a message when there is none.
    DataBook::SheetPtr findSheet(const QString& guid);
    // A file given on the command line, or the file of the data sheet with that GUID.
    bool resolvePath(const QString& arg, QString& path, QString& label, int& status);
    // Why an operation that answers only true/false failed, from what it told the user.
    int classifyFailure(const QString& path = QString()) const;
    int backupSheets(const Invocation& inv);
    int backupOne(const DataSheet& sheet, const QString& folder, int keep, bool verify);
    // A run started by the schedule: recorded where the options window reads it.
    int scheduledBackup(const Invocation& inv);
    int scheduleSet(const Invocation& inv);
    int scheduleShow();
    int verifyOne(const QString& path, const QString& label);
    void print(const QString& line);

    AdminHost& m_host;
    FILE* m_out;
    // What a backup run did, for the record of scheduled runs.
    int m_backupsWritten = 0;
    QStringList m_backupFailures;
};

// A scheduled backup whose program folder or settings could not be prepared is still recorded as
// a failed run (AdminScheduleCommands.cpp).
void RecordUnpreparedScheduledRun(const Invocation& inv, int status);

// Exit status for a result code of DataSheetCreator::SaveDataSheet.
int exitForCreateResult(int32_t result, const AdminHost& host);
// Exit status for a DataSheetStatus value.
int exitForSheetStatus(int32_t status);

}  // namespace ds::admin
