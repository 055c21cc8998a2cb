// The recycler for a data sheet kept on a database server: the database is renamed aside
// (ServerRecycleName: "dsrecycle_<installation>_<12 hex>") and refuses connections while it is
// there; undo renames it back and lets connections in again; deleting it for good (only out of the
// recycler) ends its sessions and drops it once the registration has gone. Each step is recorded as
// for a file (SheetFileOperation): the recovery puts a database back or drops it as it does a file.
#include "app/ServerInstallation.h"
#include "databook/DataSheet.h"
#include "databook/ops/PendingFileOps.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/SheetStore.h"
#include "platform/db/ServerAddress.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("DataSheet");

AppError inUse(const QString& address) {
    return AppError(ErrNo::PermissionDenied, kCls,
                    QStringLiteral("数据库正在使用中（有其他用户连接）: ") +
                        db::ServerAddress::readable(address));
}

void refuseWhenInUse(const QString& address) {
    if (SheetStore::of(address).inUse(address)) throw inUse(address);
}

}  // namespace

void DataSheet::MoveServerSheetIntoRecycler(SheetFileOperation& op) {
    const SheetStore& store = SheetStore::of(m_path);
    refuseWhenInUse(m_path);
    db::PgServer server = ServerOfAddress(m_path);
    PendingFileOp& rec = op.record();
    rec.kind = QStringLiteral("recycle");
    rec.oldFile = m_path;
    rec.fileId = store.identity(m_path);
    op.prepare([&](db::Connection&) { rec.newFile = server.address(ServerRecycleName()); });
    const QString target = rec.newFile;
    if (!store.renameNoReplace(m_path, target)) throw inUse(target);
    op.commit([&](db::Connection& book) {
        book.execute(QStringLiteral("UPDATE System_DataSheet SET IsRecycler = "
                                    "TRUE,RecyclerFileName=? WHERE DataSheetID=?"),
                     {target, m_id});
    });
    setRecyclerFilePath(target);
    setIsRecycler(true);
    finishQuietly(op);
    // A recycled database takes no connections; should this fail, it is only reachable by name.
    try {
        server.setAllowConnections(db::ServerAddress::parse(target)->database, false);
    } catch (const AppError&) {
    }
}

void DataSheet::DeleteServerSheetForGood(SheetFileOperation& op) {
    if (!m_isRecycler)
        throw AppError(ErrNo::PermissionDenied, kCls,
                       QStringLiteral("服务器账套须先放入回收站，才能彻底删除: ") +
                           db::ServerAddress::readable(m_path));
    const QString victim = m_recyclerFilePath;
    bool victimThere = false;
    if (!victim.isEmpty()) victimThere = SheetStore::of(victim).exists(victim);
    // The registration goes first; the database (its sessions ended, then dropped) after that
    // commit, by the record's last step.
    op.commit(
        [&](db::Connection& book) {
            book.execute(QStringLiteral("Delete * FROM System_DataSheet WHERE DataSheetID=?"),
                         {m_id});
            book.execute(QStringLiteral("Delete * FROM CompanyInfo WHERE DataSheetGUID=?"),
                         {m_guid});
        },
        victimThere ? victim : QString());
    op.finish();
}

bool DataSheet::MoveServerSheetOutOfRecycler(SheetFileOperation& op, const QString& target) {
    const SheetStore& store = SheetStore::of(m_recyclerFilePath);
    db::PgServer server = ServerOfAddress(m_recyclerFilePath);
    PendingFileOp& rec = op.record();
    rec.oldFile = m_recyclerFilePath;
    rec.newFile = target;
    rec.fileId = store.identity(m_recyclerFilePath);
    bool taken = false;
    op.prepare([&](db::Connection& book) { taken = PendingFileOps::isReserved(book, target); });
    if (taken) return false;
    if (!store.renameNoReplace(m_recyclerFilePath, target)) return false;
    server.setAllowConnections(db::ServerAddress::parse(target)->database, true);
    op.commit([&](db::Connection& book) {
        book.execute(QStringLiteral("UPDATE System_DataSheet SET IsRecycler = "
                                    "0,RecyclerFileName='',Path=? WHERE DataSheetID =?"),
                     {target, m_id});
    });
    finishQuietly(op);
    return true;
}

}  // namespace ds
