#pragma once
// Where the operation log's records are kept: a file beside the data book (SQLite), or, on a
// server installation, a database of the installation on its server that every computer
// managing the installation appends to (PostgreSQL). OperationLog reads and writes the records
// through db::Connection either way; what differs between the two sits behind this interface:
// making the tables, holding other appenders off while one appends, and the anchor.
//
// The anchor is the newest record's number and hash, kept outside the records themselves: a log
// whose newest records were taken out no longer reaches it. Beside a file it is a small file of
// its own ("OperationLog.anchor"), replaced whole after each append; a crash between the append
// and its replacement leaves it one append behind, which still matches the record it names. On
// the server it is a one-row table written in the appending transaction itself.
#include <QString>
#include <memory>
#include <optional>

namespace ds::db {
class Connection;
}

namespace ds::records {

struct LogAnchor {
    qint64 lastId = 0;
    QString lastHash;
    // Set for good by the first append that found the records short of the anchor (the newest
    // `removedCount` records taken out, up to record `brokenAt`) or the record it names changed
    // (`removedCount` 0): later appends move the anchor on without covering that up.
    qint64 brokenAt = 0;
    qint64 removedCount = 0;
};

class LogStorage {
  public:
    virtual ~LogStorage() = default;

    virtual db::Connection& connection() = 0;
    // Opens the appending transaction: appenders of every process, on every computer sharing the
    // log, wait for each other here. Readers are not held up.
    virtual void beginAppend() = 0;
    // Commits it; `last` is the newest record written, kept as the anchor.
    virtual void commitAppend(const LogAnchor& last) = 0;
    virtual void rollbackAppend() noexcept = 0;
    // The anchor as last written; nothing when none was ever written or it cannot be read.
    virtual std::optional<LogAnchor> anchor() = 0;
};

// True when `location` is a server database's address rather than a file path.
bool isServerLogLocation(const QString& location);
// The log's place as messages name it: "“/p/DataBook/OperationLog.ztl”" or
// "（服务器 host:port 上的数据库“name”）".
QString logPlaceText(const QString& location);

// Opens the log at `location` (a file path, or "postgresql://host:port/database"), making it when
// it is not there. A server is logged in to as the installation says, and given up after a few
// seconds when it does not answer. Raises AppError as the engine does.
std::unique_ptr<LogStorage> openLogStorage(const QString& location);

// The file form and the server form (LogStorage.cpp, LogTableStorage.cpp).
std::unique_ptr<LogStorage> openLogFile(const QString& path);
std::unique_ptr<LogStorage> openLogTable(const QString& address);

}  // namespace ds::records
