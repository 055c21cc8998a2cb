#include "creation/DataSheetClear.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include "app/modGlobal.h"
#include "creation/DataSheetCreator.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/SheetFileOperation.h"
#include "dbtools/DBTool.h"
#include "dbtools/SheetArchive.h"
#include "platform/Clock.h"
#include "platform/UserHost.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/InUseLock.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("DataSheetClear");
const QString kInUse =
    QStringLiteral(": 文件正在使用中。\r\n\r\n关闭使用这个文件的岱衡程序，重新试一次。");

AppError failure(int32_t number, const QString& text) { return AppError(number, kCls, text); }

// One clear of one file: what it made, so a failure removes its own copy and nothing else.
struct ClearRun {
    // The sheet's operation lock, and the record of every place the run writes to (the backup's
    // temporary file in the backup folder, the copy beside the sheet, the engine's super-journal
    // beside the backup): gone last, when the files below are.
    std::unique_ptr<SheetFileOperation> op;
    QString sheet, backupFolder, backup, work;
    bool openingStock = true;
    DataSheetClear::Outcome out;
    dataBookCtler ctl;
    // The copy being cleared: locked from its creation (the recovery of another process leaves
    // it alone), removed with its journal when a failure ends the run, and after the rename the
    // new file's in-use lock, held to the end.
    std::unique_ptr<FileOps::TempFile> workFile;

    std::unique_ptr<db::Connection> open(const QString& path) {
        auto c = ctl.OpenDataSheet(path);
        if (!c)
            throw failure(ErrNo::FileNotFound,
                          QStringLiteral("账套文件“") + path + QStringLiteral("”不存在。"));
        return c;
    }

    // The copy is the program's own temporary file until it is placed: a failure or a crash
    // throws it away whole, and placing it syncs it before the rename. So its bulk changes keep
    // no rollback journal and sync nothing on the way (with a journal every page the DELETEs
    // and the VACUUM touch was written twice, and synced at every spill of the page cache).
    std::unique_ptr<db::Connection> openWork() {
        auto c = open(work);
        c->executeScript(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"));
        return c;
    }

    // Row counts of every table that a clear keeps, read from `path`.
    QMap<QString, qint64> keptCounts(const QString& path) {
        QMap<QString, qint64> counts;
        auto c = open(path);
        for (const QString& t : c->tables()) {
            if (DataSheetClear::BusinessTables().contains(t, Qt::CaseInsensitive)) continue;
            counts.insert(t.toLower(), c->scalar(QStringLiteral("SELECT COUNT(*) FROM [") + t +
                                                 QStringLiteral("]"))
                                           .toLongLong());
        }
        return counts;
    }

    void writeBackup();
    void emptyBusinessTables();
    void bookOpeningStock();
    void compactAndCheck();
    void swapIn();
};

void ClearRun::writeBackup() {
    QString builderName;
    {
        auto c = open(sheet);
        builderName = DBTool::GentBackupFileName(*c);
    }
    // Written, checked and synced like every backup, under the lock this run holds already.
    const QDateTime when = Clock::now();
    DBTool tool;
    backup = tool.BakupHeldSheet(
        sheet,
        [&](int) {
            return QDir(backupFolder)
                .filePath(SheetArchive::StampedName(builderName, QStringLiteral("_清空前"), when,
                                                    backupFolder));
        },
        op.get());
    out.backupPath = backup;
    if (!ctl.IsEftDataSheetFile(backup))
        throw failure(ErrNo::FileMissingOrNotDb,
                      QStringLiteral("清空前的备份“") + backup + QStringLiteral("”未通过校验。"));
}

void ClearRun::emptyBusinessTables() {
    // The copy comes from the backup: the bills are booked from exactly what the backup holds.
    const QString workPath = FileOps::siblingTempPath(sheet);
    if (op) op->recordPlace(QStringLiteral("temp"), workPath);
    workFile = std::make_unique<FileOps::TempFile>(sheet, workPath);
    work = workFile->path();
    workFile->fill(backup);
    QFile::setPermissions(work, QFile::permissions(sheet) | QFileDevice::WriteOwner);
    auto c = openWork();
    db::Transaction tx(*c);
    QVariantList names;
    for (const QString& t : DataSheetClear::BusinessTables()) {
        c->execute(QStringLiteral("DELETE FROM [") + t + QStringLiteral("]"));
        names << t;
    }
    // New bills count from 1 again, as in a new data sheet.
    QStringList marks;
    for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    c->execute(QStringLiteral("UPDATE MAX_ID SET maxID=0 WHERE tableName IN (") +
                   marks.join(QLatin1Char(',')) + QStringLiteral(")"),
               names);
    tx.commit();
}

void ClearRun::bookOpeningStock() {
    // The bills are written through a connection to the backup in one transaction with the copy:
    // the engine's super-journal for it lies beside the backup.
    if (op) op->recordPlace(QStringLiteral("mj"), backup);
    auto views = open(backup);
    std::unique_ptr<db::Connection> bills = open(work);
    DataSheetCreator creator;
    creator.setImportDataSheetPath(backup);
    // Both bills (what is there, and negative stock) from the stock views of the backup.
    creator.importStockThenCreateBProEntBill(*views, bills, work);
    views.reset();
    if (!bills || !bills->isOpen()) bills = open(work);
    bills->execute(
        QStringLiteral("UPDATE productEnterRecord SET [remark]=? WHERE productEnterRecordID IN "
                       "(1,2)"),
        {QStringLiteral("清空本账套数据时，按清空前的库存（含借出未还的货品）生成期初库存，由系统"
                        "自动创建的单据。清空前的全部数据已备份到“") +
         backup + QStringLiteral("”。")});
    const QString count =
        QStringLiteral("SELECT COUNT(*) FROM productEnterRecordDet WHERE productEnterRecordID=?");
    out.inboundLines = bills->scalar(count, {1}).toInt();
    out.outboundLines = bills->scalar(count, {2}).toInt();
}

void ClearRun::compactAndCheck() {
    {
        auto c = openWork();
        c->execute(QStringLiteral("VACUUM"));
    }
    const QString check = db::integrityCheck(work);
    if (check != QLatin1String("ok"))
        throw failure(ErrNo::FileMissingOrNotDb,
                      QStringLiteral("清空后的账套未通过完整性检查：") + check);
    if (!ctl.IsEftDataSheetFile(work))
        throw failure(ErrNo::FileMissingOrNotDb,
                      QStringLiteral("清空后的账套不是有效的账套文件。"));
    // Nothing but the business records may have gone.
    const auto before = keptCounts(backup);
    const auto after = keptCounts(work);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key(), -1) != it.value())
            throw failure(ErrNo::FileMissingOrNotDb,
                          QStringLiteral("清空后表“") + it.key() +
                              QStringLiteral("”的行数与清空前不符，已放弃清空。"));
}

// The finished copy takes the sheet's place in one rename. It is locked before, so the lock on
// the sheet's path holds on across the rename; a journal beside the sheet would belong to the
// old file and must not meet the new one.
void ClearRun::swapIn() {
    if (QFileInfo::exists(work + QStringLiteral("-journal")))
        throw failure(ErrNo::PermissionDenied, QStringLiteral("副本的日志文件未能关闭：") + work);
    for (const char* suffix : {"-journal", "-wal"})
        if (QFileInfo::exists(sheet + QLatin1String(suffix)))
            throw failure(ErrNo::PermissionDenied, sheet + kInUse);
    workFile->placeAt(sheet, true, true);
    work.clear();
}

}  // namespace

const QStringList& DataSheetClear::BusinessTables() {
    static const QStringList t = {
        QStringLiteral("productEnterRecordDet"),
        QStringLiteral("productEnterRecord"),
        QStringLiteral("orderDet"),
        QStringLiteral("order"),
        QStringLiteral("borrowDet"),
        QStringLiteral("borrow"),
        QStringLiteral("stockProduct"),
    };
    return t;
}

DataSheetClear::Outcome DataSheetClear::Run(const QString& sheetPath, bool openingStock,
                                            const QString& backupFolder) {
    ClearRun run;
    try {
        run.sheet = QFileInfo(sheetPath).absoluteFilePath();
        run.backupFolder = QFileInfo(backupFolder).absoluteFilePath();
        run.openingStock = openingStock;
        if (!QFileInfo(run.sheet).isFile())
            throw failure(ErrNo::FileNotFound,
                          QStringLiteral("账套文件“") + run.sheet + QStringLiteral("”不存在。"));
        if (backupFolder.trimmed().isEmpty() || !QFileInfo(run.backupFolder).isDir())
            throw failure(ErrNo::PathNotValid, QStringLiteral("备份文件夹“") + run.backupFolder +
                                                   QStringLiteral("”不存在。"));
        // No other file operation on the sheet, and nobody working in it, until the end.
        if (SheetFileOperation::hasDataBook()) {
            run.op = std::make_unique<SheetFileOperation>(QStringLiteral("clear"));
            auto& op = run.op;
            const QString guid = op->registeredGuid(run.sheet);
            if (!(guid.isEmpty() ? op->lockFile(run.sheet) : op->lockSheet(guid)))
                throw failure(
                    ErrNo::PermissionDenied,
                    QStringLiteral("无法清空 ") + QFileInfo(run.sheet).fileName() + kInUse);
        }
        InUseLock lock;
        if (!lock.acquire(run.sheet, true))
            throw failure(ErrNo::PermissionDenied,
                          QStringLiteral("无法清空 ") + QFileInfo(run.sheet).fileName() + kInUse);
        run.writeBackup();
        run.emptyBusinessTables();
        if (openingStock) run.bookOpeningStock();
        run.compactAndCheck();
        run.swapIn();
        run.out.done = true;
        return run.out;
    } catch (AppError& e) {
        if (!run.backup.isEmpty())
            e.setDescription(e.description() +
                             QStringLiteral("\r\n\r\n清空前写入的备份仍保留在：") + run.backup);
        e.extendSource(kCls, QStringLiteral("Run"));
        throw;
    }
}

DataSheetClear::Outcome DataSheetClear::ClearDataSheet(const DataSheet& sheet, bool openingStock,
                                                       const QString& backupFolder) {
    Outcome out;
    const QString refusal = RefuseSheetCommand(sheet, QStringLiteral("清空数据"));
    if (!refusal.isEmpty()) {
        out.errorNumber = ErrNo::FileNotFound;
        MsgBox(refusal, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("系统提示"));
        return out;
    }
    const QString dir = DBTool::BackupFolderForCommand(backupFolder);
    if (dir.isEmpty()) return out;
    try {
        BusyCursor busy;
        out = Run(sheet.TruePath(), openingStock, dir);
    } catch (const AppError& e) {
        out.errorNumber = e.number();
        MsgBox(QStringLiteral("清空账套“") + sheet.Name() +
                   QStringLiteral("”的数据失败，账套没有任何改动。\r\n\r\n原因：") +
                   e.description(),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
        return out;
    }
    QString text = QStringLiteral("账套“") + sheet.Name() +
                   QStringLiteral("”的业务数据已清空。\r\n\r\n清空前的数据已备份到文件：\r\n") +
                   out.backupPath;
    if (openingStock)
        text +=
            QStringLiteral("\r\n\r\n清空前的库存（含借出未还的货品）已转为期初库存：期初入库单 ") +
            QString::number(out.inboundLines) + QStringLiteral(" 行，期初出库单 ") +
            QString::number(out.outboundLines) + QStringLiteral(" 行。");
    MsgBox(text, MsgIcon::Information, MsgButtons::Ok, QStringLiteral("系统提示"));
    return out;
}

QString RefuseSheetCommand(const DataSheet& sheet, const QString& action, bool* fileMissing) {
    if (fileMissing) *fileMissing = false;
    if (sheet.IsRecycler())
        return QStringLiteral("账套“") + sheet.Name() + QStringLiteral("”在回收站中，不能") +
               action + QStringLiteral("。");
    if (!sheet.ClientSheetVersion().isEmpty() ||
        sheet.TruePath().endsWith(dataBookCtler::DataLinkSheetFileExtend(), Qt::CaseInsensitive))
        return QStringLiteral("账套“") + sheet.Name() +
               QStringLiteral("”是客户端链接账套，本机不保存它的业务数据，不能") + action +
               QStringLiteral("。");
    if (sheet.IsServerSheet())
        return QStringLiteral("账套“") + sheet.Name() +
               QStringLiteral("”保存在数据库服务器上，不能") + action +
               QStringLiteral("（可以备份后恢复为新账套）。");
    if (!sheet.isFileExists()) {
        if (fileMissing) *fileMissing = true;
        return QStringLiteral("所选账套的物理文件已经无效或不存在");
    }
    return QString();
}

}  // namespace ds
