#pragma once
// The data book's record of file operations in flight (System_PendingFileOp). A row is written in
// the same transaction as the registration change it belongs to and goes when the operation is
// complete, so after a crash the recovery knows, for every operation that was interrupted, which
// files to remove and which move to undo:
//   Prepared  - the registration does not name the new file yet: the operation is undone (its
//               temporary file and its new file removed, a file it had renamed put back);
//   Committed - the registration names the outcome: only the old file is left to remove (a
//               migration between a file and a server database keeps it instead: the old file
//               goes into the recycler folder, the old database is renamed aside).
// Files are removed or renamed back only when they are still the very file the operation put
// there, and never while a registration names them. A temporary file is recorded before it is
// made, so none can be left where the recovery would not look.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ds {

namespace db {
class Connection;
}

struct PendingFileOp {
    enum State { Prepared = 0, Committed = 1 };
    qint64 id = 0;
    QString token;      // the running operation holds the lock of this token while it lives
    QString lockKey;    // the operation lock it holds on its data sheet (or file)
    QString sheetGuid;  // the data sheet, when there is one
    QString kind;       // create, restore, edit, recycle, delete, undo, repair, backup, migrate
    int state = Prepared;
    QString name, code;  // a new or renamed sheet's name and code, reserved while it runs
    QString tempFile;    // the operation's own temporary file
    QString newFile;     // the file the operation puts in place
    QString oldFile;     // the file it moves away from, or removes once registered
    // "device:inode" of a file the operation renames to newFile; a copy it makes there is known
    // by the sheet's GUID inside it.
    QString fileId;
    // A migration: where the old file (a file in the recycler folder) or the old database (renamed
    // aside, taking no connections) is kept once the new one is registered.
    QString asideFile;
    // Other places where the operation may leave something of its own, each recorded before
    // anything appears there: "temp:<path>" a temporary file it holds locked while it lives,
    // "mj:<path>" the engine's super-journals ("<path>-mj...") and journal beside a database it
    // writes in one transaction with another, "probe:<path>" an empty file it makes to try a name,
    // "link:<path>" a second name it gives oldFile (removed while both still name one file).
    QStringList places;
};

namespace PendingFileOps {

// Creates the table when missing (data books made before it existed get it on first use).
void ensureTable(db::Connection& book);

void insert(db::Connection& book, PendingFileOp& op);  // sets op.id
void update(db::Connection& book, const PendingFileOp& op);
void erase(db::Connection& book, qint64 id);
std::vector<PendingFileOp> all(db::Connection& book);
std::vector<PendingFileOp> ofLockKey(db::Connection& book, const QString& lockKey);

// True when a registration (its path or its recycler file) names exactly this file.
bool isRegistered(db::Connection& book, const QString& path);
// True when a row of another operation names this file (as its new, old or temporary file).
bool isReserved(db::Connection& book, const QString& path, qint64 exceptId = 0);
// True when another running operation reserves this name or code for its data sheet.
bool isNameReserved(db::Connection& book, const QString& name, const QString& exceptGuid);
bool isCodeReserved(db::Connection& book, const QString& code, const QString& exceptGuid);

// Undoes (Prepared) or completes (Committed) the file side of `op` and erases its row. Every
// step looks before it acts, so running it again, or after a crash inside it, is harmless.
// Raises when a file cannot be put right; the row then stays for the next attempt.
void settle(db::Connection& book, const PendingFileOp& op);

// Rolls back a hot journal beside `path` by opening the database (nothing when there is none).
void settleJournal(const QString& path);
// The super-journals a crash left beside the database at `path` ("<path>-mj..."): every
// database they name is rolled back first (by opening it), then they go. Only where no commit
// can be under way (the writer is dead, or the database's write lock is held).
void settleSuperJournals(const QString& path);

// Removes what `op` may have left at its recorded places (PendingFileOp::places). Raises when
// one is still held by a running operation.
void clearPlaces(const PendingFileOp& op);

// An edit of a sheet on a server, committed: the sheet's own record inside its database is
// still to be written from the registration (PendingOwnRecord.cpp).
bool leavesOwnRecord(const PendingFileOp& op);
void finishOwnRecord(db::Connection& book, const PendingFileOp& op);

// settle() of a migration between a file and a server database (PendingMigration.cpp).
void settleMigration(db::Connection& book, const PendingFileOp& op);

}  // namespace PendingFileOps
}  // namespace ds
