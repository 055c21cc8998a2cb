#pragma once
// The operation log (操作日志): every operation of the manager, of datasheet-admin and of the
// scheduled runs, failures and refusals included, in a file of its own beside the data book
// (P/DataBook/OperationLog.ztl), or on a server installation in a database of the installation on
// its server, one log with one sequence for every computer that manages it (LogStorage.h).
// Restoring or replacing the data book never touches it, and the program never prunes it.
//
// Each operation is written as a pair of records: "started" before the operation changes
// anything, "finished" (成功 / 失败, the reason and the exit status) after it. A crash in between
// leaves the started record alone; the next start of the manager or of datasheet-admin closes it
// as interrupted (中断). So an operation that was done always has its record, and a record says
// 成功 only for an operation that returned.
//
// Tamper evidence: every record carries the BLAKE2b hash of its content and of the previous
// record's hash. verify() walks the chain and names the first record that was changed, removed
// or inserted; the anchor kept outside the records (LogStorage.h) tells when the newest records
// were taken out, which the chain alone cannot show.
//
// Use from an operation: OperationRecord (OperationRecord.h) writes the pair around a scope.
// Use for a report or a window: entries() / forEach() with a LogFilter, verify().
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "records/LogStorage.h"
#include "records/OperationSource.h"

namespace ds {
class DataSheet;
struct ServerSettings;
namespace db {
class Connection;
}
}  // namespace ds

namespace ds::records {

// The sheet an operation was about; all empty for an operation on no sheet (backup --all, the
// options).
struct SheetRef {
    QString guid;
    QString name;
    QString code;
    QString storage;  // "文件" or "服务器"

    static SheetRef of(const DataSheet& sheet);
    bool isEmpty() const { return guid.isEmpty() && name.isEmpty(); }
    bool onServer() const { return storage == QStringLiteral("服务器"); }
};

// What an operation is and who started it, written in the started record.
struct OperationStart {
    OperationSource source = OperationSource::Window;
    QString operation;  // "备份", "删除", ...
    SheetRef sheet;
    QString details;
};

// How it ended, written in the finished record.
struct OperationEnd {
    bool ok = false;
    bool interrupted = false;  // closed by the recovery: the process ended before it finished
    QString reason;            // why it failed (the message the user saw), empty on success
    int exitStatus = 0;
    QString details;  // backup or safety-copy path, rows cleared, ...
    SheetRef sheet;   // when the operation learnt its sheet only at the end (create, restore)
};

// Results as the log writes them.
QString resultOk();           // "成功"
QString resultFailed();       // "失败"
QString resultInterrupted();  // "中断"

// One operation as read back: its started record joined with its finished one.
struct LogEntry {
    qint64 id = 0;        // number of the started record
    QString timeUtc;      // "yyyy-MM-dd HH:mm:ss", UTC
    QString timeLocal;    // "yyyy-MM-dd HH:mm:ss +hh:mm", local time of the computer
    QString finishedUtc;  // empty while the operation runs
    QString account;
    QString computer;
    QString source;  // sourceText()
    QString operation;
    SheetRef sheet;
    QString result;  // "成功", "失败", "中断", empty while running
    QString reason;
    int exitStatus = 0;
    QString details;
};

// Which operations to read; an empty field does not filter. Dates are local days, inclusive.
struct LogFilter {
    QDate since;
    QDate until;
    QString sheetGuid;
    QString operation;
    QString account;
    QString result;
    int limit = 0;  // 0: all; otherwise the newest `limit` entries
};

// The outcome of walking the chain.
struct ChainCheck {
    enum class Problem {
        None,
        Changed,
        Removed,
        Inserted,
        RemovedAtEnd,  // the newest records are gone: the anchor names one past the end
        EndRewritten,  // the record the anchor names is not the one it was
        EndUnknown     // records but no anchor: the end cannot be checked
    };
    Problem problem = Problem::None;
    qint64 records = 0;   // records checked
    qint64 recordNo = 0;  // the first record that is wrong (the one after a removed one; for
                          // RemovedAtEnd the newest record the anchor remembers)
    qint64 removed = 0;   // RemovedAtEnd: how many records are gone from the end
    bool intact() const { return problem == Problem::None; }
    // "日志完好：…" or what was found, naming the record.
    QString text() const;
};

class OperationLog {
  public:
    // P/DataBook/OperationLog.ztl of the running program folder.
    static QString defaultPath();
    // The installation's log: defaultPath(), or on a server installation the address of the
    // log's database on its server (serverDatabaseName()).
    static QString defaultLocation();
    // "<owner role>_oplog" ("datasheet_oplog" without one), named like the installation's group
    // and template.
    static QString serverDatabaseName(const ServerSettings& s);

    // Opens the log at `location` (a file path or a server database's address), creating it
    // when it is not there yet (a file with the data book's file mode; on a server, a database
    // only the owner role may connect to). Raises AppError (70, 3044, ...) with a Chinese message
    // naming the file or the server when it cannot be opened.
    explicit OperationLog(const QString& location = defaultLocation());
    ~OperationLog();
    OperationLog(const OperationLog&) = delete;
    OperationLog& operator=(const OperationLog&) = delete;

    const QString& path() const { return m_path; }

    // Writes the started record (durably: committed before it returns) and gives its number.
    qint64 started(const OperationStart& start);
    // Writes the finished record of operation `id`.
    void finished(qint64 id, const OperationEnd& end);
    // Closes as interrupted every operation of this computer still open whose process is gone.
    // Returns how many it closed.
    int closeInterrupted();

    // Operations matching `filter`, oldest first.
    std::vector<LogEntry> entries(const LogFilter& filter);
    // The same, streamed: `each` returns false to stop.
    void forEach(const LogFilter& filter, const std::function<bool(const LogEntry&)>& each);
    ChainCheck verify();
    // The operations and the accounts the log holds, in order: what a filter can choose.
    QStringList operationNames();
    QStringList accountNames();

    // Appends finished operations in one transaction (imports, benchmarks, tests): each a
    // started/finished pair with the given times.
    void appendFinished(const std::vector<std::pair<OperationStart, OperationEnd>>& ops);

  private:
    class AppendScope;
    // Inside the appending transaction: the anchor to carry on, with what it finds wrong.
    LogAnchor endFoundOnAppend();
    static ChainCheck checkEnd(ChainCheck check, const std::optional<LogAnchor>& anchor,
                               qint64 lastId, const QString& hashAtAnchor);
    qint64 append(qint64 opId, int phase, const OperationStart& s, const OperationEnd* e,
                  const QString& utc, const QString& local, qint64 pid);

    QString m_path;  // the location
    std::unique_ptr<LogStorage> m_store;
    db::Connection* m_conn = nullptr;
    LogAnchor m_written;  // the newest record of the open append
};

// The manager's start-up: closes as interrupted what a crash left open in the installation's
// log (every OperationRecord does the same before it starts). A log that cannot be opened is
// left for the first operation to report.
void RecoverOperationLog();

// The login name of this process's user and the computer's name, as the log writes them.
QString currentAccount();
QString currentComputer();

}  // namespace ds::records
