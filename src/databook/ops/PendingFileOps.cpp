#include "databook/ops/PendingFileOps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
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
    "    AsideFile   TEXT,\n"
    "    Places      TEXT\n"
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
    if (r.has(QStringLiteral("Places")))
        op.places = r.text(QStringLiteral("Places")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return op;
}

QVariant orNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

QVariant placesOf(const PendingFileOp& op) { return orNull(op.places.join(QLatin1Char('\n'))); }

// Columns added after the table first shipped; two processes adding one at once: the second
// finds it there.
void ensureColumn(db::Connection& book, const QString& column) {
    const auto has = [&book, &column] {
        for (const auto& c : book.columns(QStringLiteral("System_PendingFileOp")))
            if (c.name.compare(column, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    if (has()) return;
    try {
        book.executeScript(QStringLiteral("ALTER TABLE System_PendingFileOp ADD COLUMN ") + column +
                           QStringLiteral(" TEXT"));
    } catch (const AppError&) {
        if (!has()) throw;
    }
}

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
    ensureColumn(book, QStringLiteral("AsideFile"));
    ensureColumn(book, QStringLiteral("Places"));
}

void insert(db::Connection& book, PendingFileOp& op) {
    book.execute(
        QStringLiteral("INSERT INTO System_PendingFileOp (Token, LockKey, SheetGUID, Kind, State, "
                       "Name, Code, TempFile, NewFile, OldFile, FileId, DateCreated, AsideFile, "
                       "Places) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {op.token, op.lockKey, orNull(op.sheetGuid), op.kind, op.state, orNull(op.name),
         orNull(op.code), orNull(op.tempFile), orNull(op.newFile), orNull(op.oldFile),
         orNull(op.fileId), Clock::now(), orNull(op.asideFile), placesOf(op)});
    op.id = book.lastInsertRowId();
}

void update(db::Connection& book, const PendingFileOp& op) {
    book.execute(QStringLiteral("UPDATE System_PendingFileOp SET State=?, TempFile=?, NewFile=?, "
                                "OldFile=?, FileId=?, AsideFile=?, Places=? WHERE OpID=?"),
                 {op.state, orNull(op.tempFile), orNull(op.newFile), orNull(op.oldFile),
                  orNull(op.fileId), orNull(op.asideFile), placesOf(op), op.id});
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

void settleSuperJournals(const QString& path) {
    const QFileInfo fi(path);
    const QDir dir(fi.absolutePath());
    for (const QFileInfo& mj : dir.entryInfoList({fi.fileName() + QStringLiteral("-mj*")},
                                                 QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(mj.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> children = f.readAll().split('\0');
        f.close();
        // Each journal that names it is played back while it is still there (without it the
        // engine would take the journal for a finished one).
        for (const QByteArray& child : children) {
            const QString childJournal = QFile::decodeName(child);
            if (childJournal.endsWith(kJournal) && QFileInfo::exists(childJournal))
                settleJournal(childJournal.chopped(kJournal.size()));
        }
        FileOps::removeFile(mj.absoluteFilePath());
    }
}

void clearPlaces(const PendingFileOp& op) {
    for (const QString& place : op.places) {
        const QString kind = place.section(QLatin1Char(':'), 0, 0);
        const QString path = place.mid(kind.size() + 1);
        if (path.isEmpty()) continue;
        if (kind == QLatin1String("temp")) {
            if (!FileOps::removeUnheldTemp(path))
                throw AppError(ErrNo::PermissionDenied, kCls,
                               QStringLiteral("文件正在使用中: ") + path);
        } else if (kind == QLatin1String("mj")) {
            settleJournal(path);
            settleSuperJournals(path);
        } else if (kind == QLatin1String("link")) {
            // A second name of the old file (SheetStore::keepAside) goes while it is still the
            // very file there: the data it kept were never replaced.
            const QString id = FileOps::fileId(path);
            if (!id.isEmpty() && !op.oldFile.isEmpty() && id == FileOps::fileId(op.oldFile))
                FileOps::removeFile(path);
        } else if (kind == QLatin1String("probe")) {
            // Only the empty file of the probe: a file someone put there since stays.
            const QFileInfo fi(path);
            if (fi.isFile() && !fi.isSymLink() && fi.size() == 0 && !FileOps::isHeld(path))
                FileOps::removeFile(path);
        }
    }
}

void settle(db::Connection& book, const PendingFileOp& op) {
    if (op.kind == QLatin1String("migrate")) return settleMigration(book, op);
    try {
        clearPlaces(op);
        // One store per operation: a file sheet's files, or a server sheet's databases.
        const QString any = !op.newFile.isEmpty()    ? op.newFile
                            : !op.tempFile.isEmpty() ? op.tempFile
                                                     : op.oldFile;
        if (any.isEmpty()) {
            erase(book, op.id);
            return;
        }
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
        const bool oldGone = !op.oldFile.isEmpty() && !store.exists(op.oldFile);
        // A file it renamed whose identity changed since (the folders were copied back in place
        // after the crash: same paths, new inode numbers) is still known by the sheet's GUID in
        // its registration table. It only ever goes back; it is never removed on that ground.
        const bool movedSheet =
            ownNewFile || (oldGone && !op.fileId.isEmpty() && !isRegistered(book, op.newFile) &&
                           store.carriesSheet(op.newFile, op.sheetGuid));
        if (op.state == PendingFileOp::Prepared && oldGone && movedSheet) {
            // It was moved there: back it goes, with any half-done change to it rolled back
            // first.
            if (!store.renameNoReplace(op.newFile, op.oldFile))
                throw AppError(ErrNo::PermissionDenied, kCls,
                               QStringLiteral("无法将文件移回: ") + op.oldFile);
        } else if (op.state == PendingFileOp::Prepared && ownNewFile && !oldGone &&
                   !isRegistered(book, op.newFile)) {
            store.remove(op.newFile);
        }
        if (op.state == PendingFileOp::Committed && !op.oldFile.isEmpty() &&
            store.exists(op.oldFile) && !isRegistered(book, op.oldFile)) {
            store.remove(op.oldFile);
        }
        if (leavesOwnRecord(op)) finishOwnRecord(book, op);
        erase(book, op.id);
    }
    DS_RETHROW(kCls, QStringLiteral("settle"))
}

}  // namespace ds::PendingFileOps
