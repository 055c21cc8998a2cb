#pragma once
// Ownership of the SQLite engine's resources by type: each is released on every way out of the
// scope that took it, a failure included.
#include <sqlite3.h>

#include <memory>

namespace ds::db::detail {

struct SqliteHandleCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
// A database handle of the engine's own (not a connection's), closed when it goes.
using SqliteHandle = std::unique_ptr<sqlite3, SqliteHandleCloser>;

// A progress handler on a connection for the life of the guard; reset when the guard goes.
class ProgressHandlerGuard {
  public:
    ProgressHandlerGuard(sqlite3* db, int instructions, int (*handler)(void*), void* data)
        : m_db(db) {
        sqlite3_progress_handler(m_db, instructions, handler, data);
    }
    ~ProgressHandlerGuard() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    ProgressHandlerGuard(const ProgressHandlerGuard&) = delete;
    ProgressHandlerGuard& operator=(const ProgressHandlerGuard&) = delete;

  private:
    sqlite3* m_db;
};

// An online backup from `source` into `target`, finished when the guard goes unless finish()
// did so before. Both handles outlive the guard.
class BackupGuard {
  public:
    BackupGuard(sqlite3* target, sqlite3* source)
        : m_backup(sqlite3_backup_init(target, "main", source, "main")) {}
    ~BackupGuard() { finish(); }
    BackupGuard(const BackupGuard&) = delete;
    BackupGuard& operator=(const BackupGuard&) = delete;

    // Null when the backup could not begin (the target's error code says why).
    sqlite3_backup* get() const { return m_backup; }
    void finish() {
        if (m_backup) sqlite3_backup_finish(m_backup);
        m_backup = nullptr;
    }

  private:
    sqlite3_backup* m_backup;
};

}  // namespace ds::db::detail
