#pragma once
// Copies of whole databases: compaction, consistent online copies, integrity checks.
#include <QString>
#include <functional>

namespace ds::db {

class Connection;

// Writes a compacted copy of the connection's database to `target` (which must not exist).
void compactInto(Connection& c, const QString& target);
// Copies the database page by page with the engine's online backup, so the copy is consistent
// even while others write. `progress` gets (remaining, total) pages after each step.
void backupInto(Connection& c, const QString& target,
                const std::function<void(int, int)>& progress = {});
// "ok" when the file passes the engine's integrity check, otherwise the problems found.
QString integrityCheck(const QString& file);

}  // namespace ds::db
