#pragma once
// One operation on the files of a data sheet, safe against a crash at any instant and against
// other processes:
//   1. lockSheet / lockFile: the sheet's operation lock, held to the end (another operation on the
//      sheet is refused); whatever a dead operation left on the sheet is settled first;
//   2. prepare: the intent (which temporary and new file, which old file) is recorded in the data
//      book before any file appears where it could be taken for a data sheet;
//   3. the new file is written completely and durably and put in place;
//   4. commit: the registration change, in one transaction with the record of the operation (and
//      with the sheet's own registration, when the sheet is attached);
//   5. finish: an old file is removed only now.
// An operation that stops anywhere before its commit is undone, by this object when it can, by the
// recovery (FileRecovery.h) after a crash.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "databook/ops/PendingFileOps.h"
#include "platform/db/Connection.h"
#include "platform/fs/OperationLock.h"

namespace ds {

class SheetFileOperation {
  public:
    explicit SheetFileOperation(const QString& kind);
    ~SheetFileOperation();
    SheetFileOperation(const SheetFileOperation&) = delete;
    SheetFileOperation& operator=(const SheetFileOperation&) = delete;

    // The operation lock of a registered (or about to be registered) data sheet, or of a file
    // outside the registry. False when another operation holds it. Shared holders (backups) may
    // work side by side.
    bool lockSheet(const QString& guid, bool exclusive = true);
    bool lockFile(const QString& path, bool exclusive = true);

    // False in a folder without a data book (a bare file is worked on without any record).
    static bool hasDataBook();
    // The data book (opened on first use; raises when it cannot be).
    db::Connection& book();
    // The GUID of the sheet registered at exactly this file (its recycler file while recycled),
    // or empty.
    QString registeredGuid(const QString& path);
    // The locked sheet's registration as it is now.
    std::optional<db::Row> registration();
    PendingFileOp& record() { return m_op; }

    // Step 2, in its own transaction; `checks` run first inside it and refuse by raising. Again
    // (or after recordPlace) it brings the record up to date.
    void prepare(const std::function<void(db::Connection&)>& checks = {});
    // Records one more place where the operation may leave something (PendingFileOp::places),
    // before anything appears there: a crash leaves nothing the recovery would not find. The
    // first one records the operation (as prepare() does).
    void recordPlace(const QString& kind, const QString& path);

    // Step 4. With `removeAfter` the record stays (Committed) until finish() has removed that
    // file; `attach` is a data-sheet file `change` writes too, as schema "sheet". With
    // `keepRecord` it stays (Committed) too, for what is left to finish once the registration
    // counts: the own record of a sheet on a server (PendingFileOps::settle).
    void commit(const std::function<void(db::Connection&)>& change,
                const QString& removeAfter = QString(), const QString& attach = QString(),
                bool keepRecord = false);
    // Step 5.
    void finish();
    // Undoes what is not committed (or completes what is). Raises when a file cannot be put
    // right; the record then stays for the recovery.
    void rollback();

    // "sheet:<GUID>" / "file:<path>": the keys of the operation locks.
    static QString sheetKey(const QString& guid);
    static QString fileKey(const QString& path);
    static QString tokenKey(const QString& token);

  private:
    bool lockKey(const QString& key, bool exclusive);
    void settleDeadOperations(bool exclusive);
    // After a commit reported a failure: true when it took effect all the same (the record is
    // erased, or Committed, as the commit meant it to be).
    bool tookEffect(bool erased);

    OperationLock m_sheetLock;
    OperationLock m_tokenLock;
    std::unique_ptr<db::Connection> m_book;
    PendingFileOp m_op;
    bool m_recorded = false;
};

}  // namespace ds
