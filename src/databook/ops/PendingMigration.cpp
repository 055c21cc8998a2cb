// The recovery's side of a data sheet migrated between a file and a server database
// (dbtools/SheetMigration.h). Its record names:
//   TempFile  - the copy being made in the new store: a temporary database, or a temporary file
//               beside the target file;
//   NewFile   - where the copy is put in place: the database named as the sheet, or the file;
//   OldFile   - the sheet's file or database before;
//   AsideFile - where the old one is kept once the new one is registered: a file in the recycler
//               folder, or a database renamed "dsrecycle_...", taking no connections.
// Prepared: the registration still names the old one, which was never changed: the copy goes
// (temporary and placed), and an old database takes connections again (the migration shut them
// out while it copied). Committed: the registration names the new one: the old one is put aside,
// never removed; an old database is registered in the recycler under a GUID of its own (in the
// commit's transaction), and its own record is moved to that GUID once it is renamed aside.
#include <QDateTime>
#include <QFileInfo>

#include "app/ServerInstallation.h"
#include "databook/ops/PendingFileOps.h"
#include "databook/store/SheetStore.h"
#include "platform/Clock.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"
#include "platform/fs/FileOps.h"

namespace ds::PendingFileOps {
namespace {

const QString kCls = QStringLiteral("PendingFileOps");

QString databaseOf(const QString& address) {
    const auto a = db::ServerAddress::parse(address);
    return a ? a->database : QString();
}

void undoMigration(db::Connection& book, const PendingFileOp& op) {
    const SheetStore& store = SheetStore::of(op.newFile);
    if (!op.tempFile.isEmpty() && !store.removeUnheldTemp(op.tempFile))
        throw AppError(ErrNo::PermissionDenied, kCls,
                       QStringLiteral("文件正在使用中: ") + op.tempFile);
    if (!op.newFile.isEmpty() && !isRegistered(book, op.newFile) &&
        store.carriesSheet(op.newFile, op.sheetGuid))
        store.remove(op.newFile);
    if (SheetStore::isServer(op.oldFile) && isRegistered(book, op.oldFile)) {
        const db::PgServer server = ServerOfAddress(op.oldFile);
        if (server.exists(databaseOf(op.oldFile)))
            server.setAllowConnections(databaseOf(op.oldFile), true);
    }
}

// The old file into the recycler folder: renamed there, or copied (durably) and then removed when
// the folder lies on another file system. A copy placed before a crash is known by the sheet's
// GUID in it; a file of another's that took the name meanwhile makes it go beside that one.
void keepOldFile(db::Connection& book, const PendingFileOp& op) {
    const QString& old = op.oldFile;
    if (!QFileInfo(old).isFile() || isRegistered(book, old)) return;
    const SheetStore& files = SheetStore::of(old);
    QString aside = op.asideFile;
    if (QFileInfo::exists(aside) && files.carriesSheet(aside, op.sheetGuid)) {
        files.remove(old);
        return;
    }
    const QString stem = aside.left(aside.lastIndexOf(QLatin1Char('.')));
    const QString ext = aside.mid(stem.size());
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n) + ext;
    if (aside != op.asideFile) {
        PendingFileOp moved = op;
        moved.asideFile = aside;
        update(book, moved);
    }
    bool placed = false;
    if (FileOps::sameFileSystem(old, QFileInfo(aside).absolutePath())) {
        placed = files.renameNoReplace(old, aside);
    } else {
        files.settle(old);
        FileOps::TempFile copy(aside);
        copy.fill(old);
        placed = copy.placeAt(aside, false);
        if (placed) files.remove(old);
    }
    if (!placed)
        throw AppError(ErrNo::FileAlreadyExists, kCls,
                       QStringLiteral("回收站文件夹中已有文件: ") + aside);
}

// The kept database's own record (and company) moved to the GUID, name and code it is registered
// under in the recycler (SheetMigration), so that it comes back as that sheet. It is let in only
// for this; looked at again after a crash, the record is found moved already.
void moveOwnRecord(db::Connection& book, const db::PgServer& server, const PendingFileOp& op) {
    const QString aside = databaseOf(op.asideFile);
    const auto reg = book.queryOne(
        QStringLiteral("SELECT [GUID], Name, Code FROM System_DataSheet WHERE IsRecycler<>FALSE "
                       "AND RecyclerFileName=? COLLATE BINARY"),
        {op.asideFile});
    if (!reg) return;
    const QString kept = reg->text(QStringLiteral("GUID"));
    if (kept.isEmpty() || kept == op.sheetGuid) return;
    server.setAllowConnections(aside, true);
    try {
        auto c = server.open(aside);
        db::Transaction t(*c);
        c->execute(
            QStringLiteral("UPDATE System_DataSheet SET [GUID]=?, Name=?, Code=? WHERE [GUID]=?"),
            {kept, reg->text(QStringLiteral("Name")), reg->text(QStringLiteral("Code")),
             op.sheetGuid});
        if (c->tableExists(QStringLiteral("CompanyInfo")))
            c->execute(
                QStringLiteral("UPDATE CompanyInfo SET DataSheetGUID=? WHERE DataSheetGUID=?"),
                {kept, op.sheetGuid});
        t.commit();
    } catch (const AppError&) {
        server.setAllowConnections(aside, false);
        throw;
    }
    server.setAllowConnections(aside, false);
    server.terminateSessions(aside);
}

// The old database renamed aside; it takes no connections, and says what it is.
void keepOldDatabase(db::Connection& book, const PendingFileOp& op) {
    const db::PgServer server = ServerOfAddress(op.oldFile);
    const QString old = databaseOf(op.oldFile);
    const QString aside = databaseOf(op.asideFile);
    if (server.exists(old) && !isRegistered(book, op.oldFile)) {
        // Nobody may work on it any more: a session still there is one the migration left.
        server.setAllowConnections(old, false);
        server.terminateSessions(old);
        if (!server.renameNoReplace(old, aside))
            throw AppError(ErrNo::FileAlreadyExists, kCls,
                           QStringLiteral("服务器上已有数据库“") + aside + QStringLiteral("”。"));
    }
    if (!server.exists(aside)) return;
    moveOwnRecord(book, server, op);
    try {
        const QString name =
            book.scalar(QStringLiteral("SELECT Name FROM System_DataSheet WHERE [GUID]=?"),
                        {op.sheetGuid})
                .toString();
        server.setComment(aside, QStringLiteral("账套“") + name + QStringLiteral("”（") +
                                     op.sheetGuid + QStringLiteral("）迁移为本地文件前的数据库，") +
                                     Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                                     QStringLiteral("；原名“") + old + QStringLiteral("”。"));
    } catch (const AppError&) {
        // Only the description: the database is kept all the same.
    }
}

}  // namespace

void settleMigration(db::Connection& book, const PendingFileOp& op) {
    try {
        if (op.state == PendingFileOp::Prepared)
            undoMigration(book, op);
        else if (SheetStore::isServer(op.oldFile))
            keepOldDatabase(book, op);
        else
            keepOldFile(book, op);
        erase(book, op.id);
    }
    DS_RETHROW(kCls, QStringLiteral("settleMigration"))
}

}  // namespace ds::PendingFileOps
