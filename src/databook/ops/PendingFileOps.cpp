#include "databook/ops/PendingFileOps.h"

#include <QDateTime>
#include <QFileInfo>

#include "databook/store/SheetStore.h"
#include "platform/AppError.h"
#include "platform/Clock.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileOps.h"

namespace ds::PendingFileOps {
namespace {

const QString kCls = QStringLiteral("PendingFileOps");
const QString kJournal = QStringLiteral("-journal");

// File paths compare exactly (file names are case-sensitive here); names and codes as everywhere
// in the registry.
const QString kDdl = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS System_PendingFileOp (\n"
    "    OpID        INTEGER PRIMARY KEY,\n"
    "    Token       TEXT NOT NULL,\n"
    "    LockKey     TEXT NOT NULL,\n"
    "    SheetGUID   TEXT COLLATE NOCASE,\n"
    "    Kind        TEXT NOT NULL,\n"
    "    State       INTEGER NOT NULL DEFAULT 0,\n"
    "    Name        TEXT COLLATE NOCASE,\n"
    "    Code        TEXT COLLATE NOCASE,\n"
    "    TempFile    TEXT,\n"
    "    NewFile     TEXT,\n"
    "    OldFile     TEXT,\n"
    "    FileId      TEXT,\n"
    "    DateCreated DATETIME,\n"
    "    AsideFile   TEXT\n"
    ")");

PendingFileOp fromRow(const db::Row& r) {
    PendingFileOp op;
    op.id = r.integer(QStringLiteral("OpID"));
    op.token = r.text(QStringLiteral("Token"));
    op.lockKey = r.text(QStringLiteral("LockKey"));
    op.sheetGuid = r.text(QStringLiteral("SheetGUID"));
    op.kind = r.text(QStringLiteral("Kind"));
    op.state = static_cast<int>(r.integer(QStringLiteral("State")));
    op.name = r.text(QStringLiteral("Name"));
    op.code = r.text(QStringLiteral("Code"));
    op.tempFile = r.text(QStringLiteral("TempFile"));
    op.newFile = r.text(QStringLiteral("NewFile"));
    op.oldFile = r.text(QStringLiteral("OldFile"));
    op.fileId = r.text(QStringLiteral("FileId"));
    if (r.has(QStringLiteral("AsideFile"))) op.asideFile = r.text(QStringLiteral("AsideFile"));
    return op;
}

QVariant orNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

bool isFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

bool count(db::Connection& book, const QString& sql, const QVariantList& params) {
    return book.scalar(sql, params).toLongLong() > 0;
}

}  // namespace

void ensureTable(db::Connection& book) {
    if (!book.tableExists(QStringLiteral("System_PendingFileOp"))) {
        book.executeScript(kDdl);
        return;
    }
    // A data book whose table came before migrations gets their column; two processes doing
    // that at once: the second finds it there.
    const auto hasAside = [&book] {
        for (const auto& c : book.columns(QStringLiteral("System_PendingFileOp")))
            if (c.name.compare(QLatin1String("AsideFile"), Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    if (hasAside()) return;
    try {
        book.executeScript(
            QStringLiteral("ALTER TABLE System_PendingFileOp ADD COLUMN AsideFile TEXT"));
    } catch (const AppError&) {
        if (!hasAside()) throw;
    }
}

void insert(db::Connection& book, PendingFileOp& op) {
    book.execute(
        QStringLiteral("INSERT INTO System_PendingFileOp (Token, LockKey, SheetGUID, Kind, State, "
                       "Name, Code, TempFile, NewFile, OldFile, FileId, DateCreated, AsideFile) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {op.token, op.lockKey, orNull(op.sheetGuid), op.kind, op.state, orNull(op.name),
         orNull(op.code), orNull(op.tempFile), orNull(op.newFile), orNull(op.oldFile),
         orNull(op.fileId), Clock::now(), orNull(op.asideFile)});
    op.id = book.lastInsertRowId();
}

void update(db::Connection& book, const PendingFileOp& op) {
    book.execute(QStringLiteral("UPDATE System_PendingFileOp SET State=?, TempFile=?, NewFile=?, "
                                "OldFile=?, FileId=?, AsideFile=? WHERE OpID=?"),
                 {op.state, orNull(op.tempFile), orNull(op.newFile), orNull(op.oldFile),
                  orNull(op.fileId), orNull(op.asideFile), op.id});
}

void erase(db::Connection& book, qint64 id) {
    book.execute(QStringLiteral("DELETE FROM System_PendingFileOp WHERE OpID=?"), {id});
}

std::vector<PendingFileOp> all(db::Connection& book) {
    std::vector<PendingFileOp> ops;
    for (const auto& r :
         book.query(QStringLiteral("SELECT * FROM System_PendingFileOp ORDER BY OpID")))
        ops.push_back(fromRow(r));
    return ops;
}

std::vector<PendingFileOp> ofLockKey(db::Connection& book, const QString& lockKey) {
    std::vector<PendingFileOp> ops;
    for (const auto& r : book.query(
             QStringLiteral("SELECT * FROM System_PendingFileOp WHERE LockKey=? ORDER BY OpID"),
             {lockKey}))
        ops.push_back(fromRow(r));
    return ops;
}

bool isRegistered(db::Connection& book, const QString& path) {
    // A recycled sheet keeps its old Path: only the file it lives in counts.
    return count(book,
                 QStringLiteral("SELECT COUNT(*) FROM System_DataSheet WHERE (IsRecycler=FALSE AND "
                                "Path=? COLLATE BINARY) OR (IsRecycler<>FALSE AND "
                                "RecyclerFileName=? COLLATE BINARY)"),
                 {path, path});
}

bool isReserved(db::Connection& book, const QString& path, qint64 exceptId) {
    return count(book,
                 QStringLiteral("SELECT COUNT(*) FROM System_PendingFileOp WHERE OpID<>? AND "
                                "(NewFile=? OR OldFile=? OR TempFile=? OR AsideFile=?)"),
                 {exceptId, path, path, path, path});
}

bool isNameReserved(db::Connection& book, const QString& name, const QString& exceptGuid) {
    return count(book,
                 QStringLiteral("SELECT COUNT(*) FROM System_PendingFileOp WHERE Name=? AND "
                                "(SheetGUID IS NULL OR SheetGUID<>?)"),
                 {name.trimmed(), exceptGuid});
}

bool isCodeReserved(db::Connection& book, const QString& code, const QString& exceptGuid) {
    return count(book,
                 QStringLiteral("SELECT COUNT(*) FROM System_PendingFileOp WHERE Code=? AND "
                                "(SheetGUID IS NULL OR SheetGUID<>?)"),
                 {code.trimmed(), exceptGuid});
}

void settleJournal(const QString& path) {
    if (!isFile(path) || !QFileInfo::exists(path + kJournal)) return;
    try {
        // Taking the write lock reads the database first, which rolls a hot journal back. Once it
        // is held no writer can be at work, so a journal still there is one the engine ignores
        // (a crash before its first sync, or a finished commit): it goes.
        auto c = db::Connection::openUnchecked(path, false);
        c->beginTrans();
        if (QFileInfo::exists(path + kJournal)) FileOps::removeFile(path + kJournal);
        c->commitTrans();
    } catch (const AppError&) {
        // Not a database, or in use: the journal is left to whoever opens the file next.
    }
}

void settle(db::Connection& book, const PendingFileOp& op) {
    if (op.kind == QLatin1String("migrate")) return settleMigration(book, op);
    try {
        // One store per operation: a file sheet's files, or a server sheet's databases.
        const QString any = !op.newFile.isEmpty()    ? op.newFile
                            : !op.tempFile.isEmpty() ? op.tempFile
                                                     : op.oldFile;
        const SheetStore& store = SheetStore::of(any);
        if (!op.tempFile.isEmpty() && !store.removeUnheldTemp(op.tempFile))
            throw AppError(ErrNo::PermissionDenied, kCls,
                           QStringLiteral("文件正在使用中: ") + op.tempFile);
        // Only the very file the operation put there is touched: the file it renamed (its
        // identity is recorded), or the copy it made (a data sheet carrying the sheet's GUID).
        const bool ownNewFile =
            !op.newFile.isEmpty() &&
            (!op.fileId.isEmpty() ? store.identity(op.newFile) == op.fileId
                                  : store.carriesSheet(op.newFile, op.sheetGuid));
        if (op.state == PendingFileOp::Prepared && ownNewFile) {
            if (!op.oldFile.isEmpty() && !store.exists(op.oldFile)) {
                // It was moved there: back it goes, with any half-done change to it rolled back
                // first.
                if (!store.renameNoReplace(op.newFile, op.oldFile))
                    throw AppError(ErrNo::PermissionDenied, kCls,
                                   QStringLiteral("无法将文件移回: ") + op.oldFile);
            } else if (!isRegistered(book, op.newFile)) {
                store.remove(op.newFile);
            }
        }
        if (op.state == PendingFileOp::Committed && !op.oldFile.isEmpty() &&
            store.exists(op.oldFile) && !isRegistered(book, op.oldFile)) {
            store.remove(op.oldFile);
        }
        erase(book, op.id);
    }
    DS_RETHROW(kCls, QStringLiteral("settle"))
}

}  // namespace ds::PendingFileOps
