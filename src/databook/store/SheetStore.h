#pragma once
// Where a data sheet is kept: a file, or a database on a PostgreSQL server. Everything the
// registry, the recycler, the creator, the toolbox and the recovery ask of a sheet's storage
// goes through this seam, so they keep one code path with two stores:
//   file   - a path; in use = its in-use lock held; a temporary copy is a hidden sibling file;
//   server - "postgresql://host:port/database"; in use = other sessions connected to it
//            (pg_stat_activity); a temporary database is "dstmp_<installation>_<12 hex>" on the
//            same server (ServerTempName).
// A location of either kind is one text, as the data book's Path and RecyclerFileName hold it.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "databook/store/SheetFileState.h"
#include "platform/UserHost.h"
#include "platform/fs/FileOps.h"

namespace ds {

class AppError;
struct PendingFileOp;
class SheetFileOperation;
namespace db {
class Connection;
}

class SheetStore {
  public:
    virtual ~SheetStore() = default;

    // The store of `location`.
    static SheetStore& of(const QString& location);
    static bool isServer(const QString& location);
    // The store a client link's data source names: a data-sheet file's path, or the connect
    // string of a database on a server (platform/db/ServerLink.h).
    static SheetStore& ofLinkSource(const QString& dataSource);

    // `location` as someone typed it, made to hold wherever it is used later: a path made
    // absolute, an address as it stands.
    virtual QString absolute(const QString& location) const = 0;
    virtual bool exists(const QString& location) const = 0;
    // The name is in use, so nothing new may be made there: it exists (for a file, also a link
    // that points nowhere).
    virtual bool taken(const QString& location) const { return exists(location); }
    // What holds the name when it is not a data sheet (on a server: a database of some other
    // application, or one this login may not open), said in a sentence for the user; empty when
    // the name is free or a data sheet holds it. A file of that name is told as a sheet's.
    virtual QString foreignOccupant(const QString&) const { return QString(); }
    // Bytes used, -1 when missing.
    virtual qint64 size(const QString& location) const = 0;
    // Someone else works on it: its in-use lock is held, or other sessions are connected.
    virtual bool inUse(const QString& location) const = 0;
    // What stays the same when it is renamed ("device:inode", a database's oid); empty when
    // missing.
    virtual QString identity(const QString& location) const = 0;
    // True when it holds a data sheet registered as `guid` (its own System_DataSheet row).
    virtual bool carriesSheet(const QString& location, const QString& guid) const = 0;
    // A fresh, unused temporary location beside `target`, of the program's own naming.
    virtual QString tempBeside(const QString& target) const = 0;
    // True for a temporary location of the program's naming.
    virtual bool isProgramTemp(const QString& location) const = 0;
    // Renames without replacing: false when `to` is taken.
    virtual bool renameNoReplace(const QString& from, const QString& to) const = 0;
    // Removes it (and what belongs to it: a journal, open sessions); missing is no failure.
    virtual void remove(const QString& location) const = 0;
    // Removes a temporary location unless a running operation holds it; true when it is gone.
    virtual bool removeUnheldTemp(const QString& location) const = 0;
    // Rolls back what an interrupted transaction left (a hot journal beside a file).
    virtual void settle(const QString& location) const = 0;

    // ------------------------------------------------------------ where a new sheet is made
    // `container` is where the creator makes sheets: a folder, or a server's root address
    // ("postgresql://host:port/"); of(container) is the store of the sheets made there.
    // Where this installation makes its new sheets unless told otherwise: its database server
    // when it has one (installation.ini), else the data-sheet folder.
    static QString newSheetPlace();
    // Where the sheet at `location` is made again when it is edited: its folder; for a database
    // its own address (renamed, it stays on its server).
    virtual QString containerOf(const QString& location) const = 0;
    // The location of the sheet called `name` made there (`fileName`: its name as a file).
    virtual QString locationIn(const QString& container, const QString& name,
                               const QString& fileName) const = 0;
    // False when no sheet can be made there (a folder that is not there).
    virtual bool canHold(const QString& container) const = 0;
    // Why `name` cannot name a sheet made there, beyond the rules every sheet's name follows (the
    // folder's file system refuses the file name; a name the server or this program keeps for
    // itself), or empty.
    virtual QString nameProblem(const QString& container, const QString& name) const = 0;
    // Why `backup`, a dump made by the server's own tool, cannot become a sheet of this store
    // (it does not read back whole, it holds no sheet), or empty. Only where takesDump().
    virtual QString dumpProblem(const QString& backup) const = 0;

    // ------------------------------------------------------------ a new sheet
    // A new sheet built from a template or a backup under the temporary location the operation
    // recorded, put in place once it is complete. Whatever is not placed goes when it is
    // destroyed; after a crash the operation's record names it for the recovery.
    class Staging {
      public:
        virtual ~Staging() = default;
        // Where the sheet is written while it is built: a data-sheet file, or the database.
        virtual QString working() const = 0;
        // Makes the temporary location whole from what was written (a database loaded from its
        // working file), so that place is a rename only. Place does it when it was not done.
        virtual void complete() = 0;
        // Puts the sheet at `target`, never replacing anything there: false when it is taken
        // (the sheet then stays where it is, until this goes).
        virtual bool place(const QString& target) = 0;
    };
    // `temp` (from tempBeside(target), recorded before) filled from `source`: a data-sheet file
    // copied whole; a database loaded from a pg_dump archive straight, from a data-sheet file
    // once it is written (in a working file of its own, loaded by place). `tick` runs now and
    // then during a long load.
    virtual std::unique_ptr<Staging> stage(const QString& target, const QString& temp,
                                           const QString& source,
                                           const std::function<void()>& tick) const = 0;

    // ------------------------------------------------------------ moving and removing a sheet
    // Keeps others off a sheet while an operation moves or removes it (a file's exclusive in-use
    // lock); let go when destroyed.
    class Hold {
      public:
        virtual ~Hold() = default;
    };
    // Raises 70 naming the sheet when someone else works on it (its in-use lock is held, other
    // sessions are connected).
    virtual std::unique_ptr<Hold> holdExclusive(const QString& location) const = 0;
    // Before a sheet is removed for good (`victim`: where it is now, `recycled` when that is the
    // recycler). A file is held and its folder must take the removal; a database is removed only
    // out of the recycler. Raises 70 with the reason.
    virtual std::unique_ptr<Hold> holdForRemoval(const QString& victim, bool there,
                                                 bool recycled) const = 0;
    // Where a sheet goes in the recycler: a name `freeIn` finds free in the data book's recycler
    // folder for a file, a fresh recycled name on its own server for a database.
    virtual QString recycleTarget(const QString& location,
                                  const std::function<QString(const QString&)>& freeIn) const = 0;
    // The recycler folder a file goes to; empty for a database (it stays on its server).
    virtual QString recyclerFolder() const = 0;
    // Records in `rec`, before anything moves, how `from` will come to `folder`/`name`: a copy
    // across file systems names its temporary file, a rename keeps the sheet's identity.
    virtual void planMove(const QString& from, const QString& folder, const QString& name,
                          PendingFileOp& rec) const = 0;
    // Moves `from` to `to` as planned in `rec`, never replacing anything there (TargetExists).
    // After a copy (Copied) `from` stays, for the operation to remove once it is committed.
    virtual FileOps::Moved moveNoReplace(const QString& from, const QString& to,
                                         const PendingFileOp& rec) const = 0;
    // A recycled database takes no connections; one brought back takes them again. Nothing for
    // a file.
    virtual void setRecycled(const QString& location, bool recycled) const = 0;
    // The sheet as the data book's transaction can write it too (SheetFileOperation::commit's
    // `attach`): the file; empty for a database, which cannot join it.
    virtual QString attachable(const QString& location) const = 0;

    // ------------------------------------------------------------ replacing a sheet's data
    // The folder that must be there for a sheet to be made at `location`: a file's folder; empty
    // for a database.
    virtual QString folderOf(const QString& location) const = 0;
    // A backup made by the server's own tool (pg_dump) can become this store's data.
    virtual bool takesDump() const = 0;
    // Keeps the sheet's current data as a backup file without copying them: a second name of the
    // very file (a hard link), at the first free name `candidate` gives (1, 2, ...) that lies on
    // the sheet's file system, recorded in `op` first ("link:", PendingFileOps::clearPlaces) and
    // its folder synced. Empty where that cannot be (another file system, a database, a file
    // system without links): the caller copies the data then (backupInto).
    virtual QString keepAside(const QString& location, const std::function<QString(int)>& candidate,
                              SheetFileOperation& op) const = 0;

    // New data for a sheet, made ready beside it under a temporary name recorded in the
    // operation, put in place in one step; what was not put in place goes with this object.
    class Staged {
      public:
        virtual ~Staged() = default;
        // Where the new data can be opened and changed meanwhile.
        virtual QString location() const = 0;
        // The engine's check of the new data: "ok", else what it found.
        virtual QString check() = 0;
        // Puts the data in place of the sheet (`exists`: replacing its current data; otherwise
        // never over anything that appeared there meanwhile). Returns what the operation removes
        // once it has committed (a database's old data renamed aside), or empty.
        virtual QString putInPlace(bool exists) = 0;
    };
    // Staged data for the sheet at `location`, from `source`: a data-sheet file, taken over
    // where it is a temporary file of the program's naming (`copy`) on the sheet's file system
    // and copied beside the sheet otherwise; a pg_dump archive (`dump`) restored into a new
    // database. `upload` fills a new database from a data-sheet file (the toolbox's streamed
    // copy); a store that takes files as they are never calls it. Raises on failure, leaving
    // nothing behind.
    virtual std::unique_ptr<Staged> stage(
        const QString& location, bool exists, SheetFileOperation& op,
        std::unique_ptr<FileOps::TempFile> copy, const QString& source, bool dump,
        const std::function<void(const QString& database)>& upload) const = 0;

    // ------------------------------------------------------------ repair
    // Compacts the sheet in place and rebuilds its indexes: a file through a compacted copy
    // beside it (`onTemp` learns its name before it is written, for the operation's record),
    // renamed over the file once complete; a database by VACUUM FULL and REINDEX. Raises
    // ExclusivelyLocked when others work on it (a file's in-use lock, other sessions); a file
    // also needs the workgroup file (WorkgroupMissing).
    virtual void compact(const QString& location,
                         const std::function<void(const QString& temp)>& onTemp) const = 0;
    // How a failed repair of the sheet at `location` is told to the user.
    struct Told {
        QString text;
        QString title;
        MsgIcon icon = MsgIcon::Critical;
    };
    virtual Told repairFailure(const QString& location, const AppError& e) const = 0;

    // ------------------------------------------------------------ verify
    // Whether the sheet at `location` can be opened to be checked: Missing when it is not there,
    // Unreadable when this user may not read its file, Closed when its database takes no
    // connections (in the recycler, or set aside by a move). Raises when the server cannot be
    // reached.
    enum class Access { Open, Missing, Unreadable, Closed };
    virtual Access access(const QString& location) const = 0;
    // The engine's check of the whole sheet: "ok", or what it found. A file's transaction cut
    // short is rolled back first, under its exclusive lock when nobody else holds it (their
    // transaction owns the journal otherwise); a database must also hold its registration.
    // Raises when the check cannot run (the server cannot be reached, amcheck is missing).
    virtual QString checkWhole(const QString& location) const = 0;
    // What `judge` finds wrong in the sheet's own catalogue, read where nothing stored in it
    // runs: a file opened outside the workgroup ("文件已损坏，或不是账套文件" when it does not
    // open); empty for a database, which this program made itself and checkWhole has judged.
    virtual QString catalogueProblem(
        const QString& location, const std::function<QString(db::Connection&)>& judge) const = 0;

    // ------------------------------------------------------------ what a client link points at
    // The location a link's data source names, as the link's status reports it: the file, or
    // the database's address.
    virtual QString linkedLocation(const QString& dataSource) const = 0;
    // Looks at what a link's data source holds: Available when it is a data sheet of this
    // workgroup (not itself a link file) holding every table of `tables`; otherwise Missing,
    // Damaged or Unreachable, with `reason` saying why. `thorough` adds the engine's integrity
    // check where the store has one for it.
    virtual SheetState checkLinked(const QString& dataSource, const QStringList& tables,
                                   bool thorough, QString& reason) const = 0;

    // ------------------------------------------------------------ backups
    // What a backup reports while it runs: `copied` gets (remaining, total) during the copy,
    // `checking` runs once when the check of the copy starts, `tick` now and then during it.
    struct BackupSteps {
        std::function<void(int remaining, int total)> copied;
        std::function<void()> checking;
        std::function<void()> tick;
    };
    // Writes a consistent copy of the sheet at `location` (open as `open`; others may write
    // meanwhile) into `target`, and checks it whole before it comes back: a file's pages copied
    // with the engine's online backup and the copy put through the integrity check; a database
    // dumped by the server's own tool and read back whole. Raises FileMissingOrNotDb when the
    // copy fails its check.
    virtual void backupInto(db::Connection& open, const QString& location, const QString& target,
                            const BackupSteps& steps) const = 0;
    // Writes the sheet open as `open` into `target`, its own temporary file, as an ordinary
    // data-sheet file (what every restore takes) and checks it whole: a file as backupInto
    // copies it; a database's rows by `rows` (the toolbox's streamed copy) into a copy of the
    // blank template. Raises FileMissingOrNotDb when the copy fails its check.
    virtual void copyIntoFile(
        db::Connection& open, const QString& location, FileOps::TempFile& target,
        const std::function<void(db::Connection& open, const QString& file)>& rows) const = 0;
    // The sheet as a data-sheet file the engine reads across files with its own statements: null
    // when it is one (it is read where it is); for a database, a copy of the blank template
    // filled by `rows`, in a temporary file beside `near` that the caller keeps while it reads.
    virtual std::unique_ptr<FileOps::TempFile> fileToRead(
        const QString& location, const QString& near,
        const std::function<void(db::Connection& open, const QString& file)>& rows) const = 0;
};

}  // namespace ds
