#pragma once
// Copies of whole databases: compaction, consistent online copies, integrity checks. Each is
// the engine's own (Engine.h); one an engine cannot do raises ErrNo::NotSupported.
#include <QString>
#include <functional>
#include <memory>

namespace ds::db {

class Connection;
struct Credentials;
namespace detail {
class EngineScope;
}

// Writes a compacted copy of the connection's database to `target` (which must not exist).
// A server database raises NotSupported "服务器账套不支持此操作。".
void compactInto(Connection& c, const QString& target);
// Compacts the database at `path` in place. An exclusive in-use lock is taken first (53 when the
// file is missing, 3356 when someone holds it); the compacted copy is written beside the file (at
// `preferredTemp` when that is a free path in the same folder), synced, and renamed over the
// original only when complete. A failure at any point leaves the original as it was and no copy
// behind. `onTempFile` learns the copy's path before the copy exists (so a caller can record it
// for the recovery after a crash).
void compactInPlace(const QString& path, const Credentials& cred, const QString& preferredTemp = {},
                    const std::function<void(const QString& temp)>& onTempFile = {});
// Copies the database page by page with the engine's online backup, so the copy is consistent
// even while others write. `progress` gets (remaining, total) pages after each step. A server
// database raises NotSupported "服务器账套不支持此操作。".
void backupInto(Connection& c, const QString& target,
                const std::function<void(int, int)>& progress = {});
// "ok" when the file passes the engine's integrity check, otherwise the problems found. `tick`
// (may be empty) runs now and then while a large file is checked.
QString integrityCheck(const QString& file, const std::function<void()>& tick = {});
// The same check of the connection's database (on a server: amcheck on every table and B-tree
// index); raises what the check itself cannot do.
QString integrityCheck(Connection& c, const std::function<void()>& tick = {});

// True when a rollback journal lies beside the file: a transaction is running, or one was cut
// short and left a hot journal that the next writer must roll back.
bool hasJournal(const QString& file);
// Rolls back what a transaction cut short left in the file's hot journal, as the next writer
// would (a read-only reader cannot). The caller holds the file's exclusive in-use lock.
void recoverJournal(const QString& file);

// While it lives, `tick` runs now and then during long statements on the connection (every few
// thousand engine instructions), so the caller can show progress and let windows paint.
// Nothing `tick` raises reaches the engine. On a server, where statements run on the other side,
// `tick` is not called.
class StatementTicker {
  public:
    StatementTicker(Connection& c, std::function<void()> tick);
    ~StatementTicker();
    StatementTicker(const StatementTicker&) = delete;
    StatementTicker& operator=(const StatementTicker&) = delete;

  private:
    std::unique_ptr<detail::EngineScope> m_scope;
};

}  // namespace ds::db
