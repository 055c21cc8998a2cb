#pragma once
// Copies of whole databases: compaction, consistent online copies, integrity checks.
#include <QString>
#include <functional>

namespace ds::db {

class Connection;
struct Credentials;

// Writes a compacted copy of the connection's database to `target` (which must not exist).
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
// even while others write. `progress` gets (remaining, total) pages after each step.
void backupInto(Connection& c, const QString& target,
                const std::function<void(int, int)>& progress = {});
// "ok" when the file passes the engine's integrity check, otherwise the problems found.
QString integrityCheck(const QString& file);

}  // namespace ds::db
