#include "databook/ops/SheetFileOperation.h"

#include <QFileInfo>
#include <QUuid>
#include <optional>

#include "databook/dataBookCtler.h"
#include "platform/ProgramFolder.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("SheetFileOperation");

}  // namespace

SheetFileOperation::SheetFileOperation(const QString& kind) { m_op.kind = kind; }

SheetFileOperation::~SheetFileOperation() {
    try {
        rollback();
    } catch (const AppError&) {
        // The record stays: the recovery finishes what could not be put right here.
    }
}

QString SheetFileOperation::sheetKey(const QString& guid) {
    return QStringLiteral("sheet:") + guid.trimmed().toUpper();
}
QString SheetFileOperation::fileKey(const QString& path) { return QStringLiteral("file:") + path; }
QString SheetFileOperation::tokenKey(const QString& token) { return QStringLiteral("op:") + token; }

bool SheetFileOperation::lockSheet(const QString& guid, bool exclusive) {
    m_op.sheetGuid = guid.trimmed();
    return lockKey(sheetKey(guid), exclusive);
}

bool SheetFileOperation::lockFile(const QString& path, bool exclusive) {
    return lockKey(fileKey(path), exclusive);
}

bool SheetFileOperation::lockKey(const QString& key, bool exclusive) {
    m_op.lockKey = key;
    if (!m_sheetLock.acquire(dataBookCtler().OperationLockFile(), key, exclusive)) return false;
    settleDeadOperations(exclusive);
    return true;
}

// An operation killed on this sheet left its record: it is finished or undone before anything
// new starts on the sheet.
void SheetFileOperation::settleDeadOperations(bool exclusive) {
    const QString lockFile = dataBookCtler().OperationLockFile();
    for (const PendingFileOp& dead : PendingFileOps::ofLockKey(book(), m_op.lockKey)) {
        OperationLock alive;
        if (!alive.acquire(lockFile, tokenKey(dead.token), true)) continue;
        // Beside other shared holders only a dead backup's copy may go.
        if (!exclusive && dead.kind != QLatin1String("backup")) continue;
        PendingFileOps::settle(book(), dead);
    }
}

bool SheetFileOperation::hasDataBook() {
    return QFileInfo(programFolder() + QStringLiteral("/DataBook/DataBook.ztb")).isFile();
}

QString SheetFileOperation::registeredGuid(const QString& path) {
    const auto row = book().queryOne(
        QStringLiteral("SELECT [GUID] FROM System_DataSheet WHERE (IsRecycler=FALSE AND Path=? "
                       "COLLATE BINARY) OR (IsRecycler<>FALSE AND RecyclerFileName=? COLLATE "
                       "BINARY)"),
        {path, path});
    return row ? row->text(QStringLiteral("GUID")) : QString();
}

db::Connection& SheetFileOperation::book() {
    if (!m_book) {
        m_book = dataBookCtler().OpenDataBook();
        if (!m_book)
            throw AppError(OpenError::MissingOrDamaged, kCls, QStringLiteral("无法打开账套库。"));
        PendingFileOps::ensureTable(*m_book);
    }
    return *m_book;
}

std::optional<db::Row> SheetFileOperation::registration() {
    return book().queryOne(QStringLiteral("SELECT * FROM System_DataSheet WHERE [GUID]=?"),
                           {m_op.sheetGuid});
}

void SheetFileOperation::prepare(const std::function<void(db::Connection&)>& checks) {
    if (m_op.token.isEmpty()) {
        m_op.token = QUuid::createUuid().toString(QUuid::Id128);
        if (!m_tokenLock.acquire(dataBookCtler().OperationLockFile(), tokenKey(m_op.token), true))
            throw AppError(ErrNo::PermissionDenied, kCls, QStringLiteral("无法锁定操作记录。"));
    }
    db::Transaction t(book());
    if (checks) checks(book());
    // Already recorded (a place came first): the record is brought up to date.
    if (m_recorded)
        PendingFileOps::update(book(), m_op);
    else
        PendingFileOps::insert(book(), m_op);
    t.commit();
    m_recorded = true;
}

void SheetFileOperation::recordPlace(const QString& kind, const QString& path) {
    m_op.places << kind + QLatin1Char(':') + QFileInfo(path).absoluteFilePath();
    if (!m_recorded) return prepare();
    db::Transaction t(book());
    PendingFileOps::update(book(), m_op);
    t.commit();
}

void SheetFileOperation::commit(const std::function<void(db::Connection&)>& change,
                                const QString& removeAfter, const QString& attach,
                                bool keepRecord) {
    db::Connection& b = book();
    const bool keep = keepRecord || !removeAfter.isEmpty();
    if (keep && m_op.token.isEmpty()) {
        m_op.token = QUuid::createUuid().toString(QUuid::Id128);
        if (!m_tokenLock.acquire(dataBookCtler().OperationLockFile(), tokenKey(m_op.token), true))
            throw AppError(ErrNo::PermissionDenied, kCls, QStringLiteral("无法锁定操作记录。"));
    }
    std::optional<db::Attachment> sheet;
    if (!attach.isEmpty()) {
        sheet.emplace(b, attach, QStringLiteral("sheet"));
        b.executeScript(QStringLiteral("PRAGMA sheet.synchronous=EXTRA"));
    }
    PendingFileOp next = m_op;
    try {
        db::Transaction t(b);
        change(b);
        if (!keep) {
            if (m_recorded) PendingFileOps::erase(b, m_op.id);
        } else {
            next.state = PendingFileOp::Committed;
            // Only the file named here goes after the commit (none for a record kept for the
            // sheet's own record: the old name may be taken by another database by then).
            next.oldFile = removeAfter;
            if (m_recorded)
                PendingFileOps::update(b, next);
            else
                PendingFileOps::insert(b, next);
        }
        t.commit();
    } catch (const AppError&) {
        sheet.reset();  // detached quietly by its guard
        if (!tookEffect(!keep)) throw;
        m_op = next;
        m_recorded = keep;
        return;
    }
    if (sheet) sheet->detach();
    m_op = next;
    m_recorded = keep;
}

// A commit that reports a failure of its last step (the sync of the folder once the engine's
// journal is gone) has taken effect all the same: the record says which. Undoing the files then
// would leave the registration naming a file that is no longer there.
bool SheetFileOperation::tookEffect(bool erased) {
    try {
        if (erased)
            return m_recorded &&
                   !book().queryOne(QStringLiteral("SELECT 1 FROM System_PendingFileOp WHERE "
                                                   "OpID=?"),
                                    {m_op.id});
        // The record the commit wrote, found by this operation's token.
        return !m_op.token.isEmpty() &&
               book().queryOne(QStringLiteral("SELECT 1 FROM System_PendingFileOp WHERE Token=? "
                                              "AND State=?"),
                               {m_op.token, PendingFileOp::Committed});
    } catch (const AppError&) {
        return false;
    }
}

void SheetFileOperation::finish() { rollback(); }

void SheetFileOperation::rollback() {
    if (!m_recorded) return;
    PendingFileOps::settle(book(), m_op);
    m_recorded = false;
}

}  // namespace ds
