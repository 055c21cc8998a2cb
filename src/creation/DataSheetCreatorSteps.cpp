// SaveDataSheet's steps that touch files and the data book: a new sheet is built beside its
// target under a temporary name and renamed into place before it is registered; an edited sheet
// is moved (renamed) under its operation lock, and its own record changes in one transaction with
// its registration. Whatever a failure or a crash leaves is undone through the operation's record.
#include <QFileInfo>

#include "app/modGlobal.h"
#include "creation/DataSheetCreatorRun.h"
#include "databook/DataBook.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/FileModule.h"
#include "databook/ops/PendingFileOps.h"
#include "databook/store/SheetStore.h"

namespace ds {

using namespace CreateResult;

namespace {

const QString kCls = QStringLiteral("DataSheetCreator");

AppError inUse(const QString& path) {
    return AppError(ErrNo::PermissionDenied, kCls, QStringLiteral("文件正在使用中: ") + path);
}

// The registry to ask: the run's one, or a private one when there is none.
template <typename Fn>
auto withRegistry(Fn fn) {
    std::unique_ptr<DataBook> local;
    DataBook* registry = gDataBook.get();
    if (!registry) {
        local = std::make_unique<DataBook>();
        registry = local.get();
    }
    return fn(*registry);
}

}  // namespace

DataSheetCreator::Refusal DataSheetCreator::sameFileName(const Run& run) const {
    const QString foreign = SheetStore::of(run.targetPath).foreignOccupant(run.targetPath);
    if (!foreign.isEmpty())
        return {foreign, QStringLiteral("账套名称已被占用"), MsgIcon::Exclamation,
                ErrSheetFileExists};
    return {QStringLiteral("警告！指定的账套存储文件夹 ") + m_savePath +
                QStringLiteral(" 已包含一个名为“") + run.fileName +
                QStringLiteral("”的账套\r\n\r\n请重新指定账套名称或更改存储文件夹"),
            QStringLiteral("账套文件同名"), MsgIcon::Exclamation, ErrSheetFileExists};
}

// Inside the data book's write transaction, so that two processes can never both pass: the name
// and the code against every registration and against the sheets other operations are making,
// and the target file against the disk and those operations.
void DataSheetCreator::checkInTransaction(Run& run, db::Connection& book, const QString& guid,
                                          bool checkTarget) {
    ds::DataSheet& sheet = *m_sheet;
    if (!run.isClient) {
        QString note;
        const bool repeat = withRegistry([&](DataBook& r) {
            if (r.IsDataSheetNameRepeat(book, sheet.Name(), guid, note)) return true;
            if (PendingFileOps::isNameReserved(book, sheet.Name(), guid)) {
                note = QStringLiteral("账套名称重复。");
                return true;
            }
            if (r.IsDataSheetCodeRepeat(book, sheet.Code(), guid, note)) return true;
            if (PendingFileOps::isCodeReserved(book, sheet.Code(), guid)) {
                note = QStringLiteral("账套代号有重复。");
                return true;
            }
            return false;
        });
        if (repeat)
            throw Refusal{note, QStringLiteral("提示"), MsgIcon::Exclamation, ErrSheetRepeat};
    }
    if (checkTarget && (PendingFileOps::isReserved(book, run.targetPath, run.op->record().id) ||
                        targetTaken(run.targetPath))) {
        throw sameFileName(run);
    }
}

int32_t DataSheetCreator::runSteps(Run& run, QString& proposedGuid, const QString& serverSheet) {
    ds::DataSheet& sheet = *m_sheet;
    dataBookCtler ctl;
    run.book = ctl.OpenDataBook();
    if (!run.book) return ErrCreateFailed;
    if (!run.isClient) {
        // Asked first as the user expects them; asked again where it counts, inside the
        // transactions that record and register the sheet.
        QString note;
        const bool repeat = withRegistry([&](DataBook& r) {
            return r.IsDataSheetNameRepeat(sheet.Name(), run.editGuid, note) ||
                   r.IsDataSheetCodeRepeat(sheet.Code(), run.editGuid, note);
        });
        if (repeat)
            return refuse(note, MsgIcon::Exclamation, QStringLiteral("提示"), ErrSheetRepeat);
        if (!proposedGuid.isEmpty() &&
            run.book->queryOne(
                QStringLiteral("SELECT TOP 1 DataSheetID FROM System_DataSheet WHERE  [GUID]=? "),
                {proposedGuid}))
            proposedGuid = proposedGuid + QLatin1Char('-') + sheet.Code();
    }
    run.book.reset();
    try {
        return run.isNew ? createSheet(run, proposedGuid, serverSheet)
                         : saveEditedSheet(run, serverSheet);
    } catch (const Refusal& r) {
        return refuse(r);
    }
}

// Writing a new sheet: its lock, the working file beside the target, the record, company,
// options and imports in it, the file put in place, and its registration in the data book.
int32_t DataSheetCreator::createSheet(Run& run, const QString& proposedGuid,
                                      const QString& serverSheet) {
    ds::DataSheet& sheet = *m_sheet;
    const QString guid =
        proposedGuid.trimmed().isEmpty() ? ds::DataSheet::GenGuid() : proposedGuid.trimmed();
    run.op = std::make_unique<SheetFileOperation>(QStringLiteral("create"));
    if (!run.op->lockSheet(guid)) throw inUse(run.targetPath);
    sheet.setPath(run.targetPath);
    // The working file lies beside its target under a temporary name until it is complete; the
    // name is recorded before the file exists.
    PendingFileOp& rec = run.op->record();
    rec.tempFile = SheetStore::of(run.targetPath).tempBeside(run.targetPath);
    rec.newFile = run.targetPath;
    rec.name = sheet.Name();
    rec.code = sheet.Code();
    run.op->prepare([&](db::Connection& book) { checkInTransaction(run, book, guid, true); });
    // Built complete under its temporary location, then put in place.
    QString savedGuid;
    run.stage =
        SheetStore::of(run.targetPath).stage(run.targetPath, rec.tempFile, run.tmplPath, [] {
            host().processEvents();
        });
    run.workingPath = run.stage->working();
    const int32_t r = writeSheet(run, guid, serverSheet, savedGuid);
    if (r != 0) return r;
    if (!run.stage->place(run.targetPath)) return refuse(sameFileName(run));
    if (run.isClient)
        savedGuid = sheet.DataSheetGUID().isEmpty() ? proposedGuid : sheet.DataSheetGUID();
    run.op->commit([&](db::Connection& book) {
        checkInTransaction(run, book, guid, false);
        registerInDataBook(book, savedGuid);
    });
    run.registered = true;
    return 0;
}

// Saving an edited sheet: its lock, a move or rename of its file when its name or folder changed,
// and its own record written in the same transaction as its registration.
int32_t DataSheetCreator::saveEditedSheet(Run& run, const QString& serverSheet) {
    ds::DataSheet& sheet = *m_sheet;
    run.op = std::make_unique<SheetFileOperation>(QStringLiteral("edit"));
    const bool wantsMove = !sheet.IsRecycler() && sheet.Path() != run.targetPath;
    run.moving = wantsMove;
    if (!run.op->lockSheet(run.editGuid)) throw inUse(sheet.TruePath());
    // Another operation may have moved, recycled or removed the sheet since it was loaded.
    const auto row = run.op->registration();
    if (!row || row->boolean(QStringLiteral("IsRecycler")) != sheet.IsRecycler() ||
        NormalizeSlashes(row->text(QStringLiteral("Path"))) != sheet.Path())
        throw AppError(ErrCreateFailed, kCls,
                       QStringLiteral("账套已被另一个操作更改或删除，请刷新账套列表后重试。"));
    QString removeAfter;
    if (wantsMove) {
        // Moved as its store moves it: a file renamed or copied across file systems (its in-use
        // lock held meanwhile), a database renamed on its server (nobody else connected).
        const QString oldPath = sheet.Path();
        const SheetStore& store = SheetStore::of(oldPath);
        try {
            run.hold = store.holdExclusive(oldPath);
        } catch (const AppError& e) {
            if (e.number() != ErrNo::PermissionDenied) throw;
            throw inUse(oldPath);
        }
        PendingFileOp& rec = run.op->record();
        store.planMove(oldPath, m_savePath, run.fileName, rec);
        rec.newFile = run.targetPath;
        rec.name = sheet.Name();
        rec.code = sheet.Code();
        run.op->prepare(
            [&](db::Connection& book) { checkInTransaction(run, book, run.editGuid, true); });
        const FileOps::Moved moved = store.moveNoReplace(oldPath, run.targetPath, rec);
        if (moved == FileOps::Moved::TargetExists) return refuse(sameFileName(run));
        if (moved == FileOps::Moved::Copied) removeAfter = oldPath;
        sheet.setPath(run.targetPath);
        run.moving = false;
    }
    run.workingPath = sheet.TruePath();
    QString savedGuid = run.editGuid;
    if (run.isClient) {
        // A link file's links are rebuilt in the file itself; its registration follows.
        const int32_t r = writeSheet(run, QString(), serverSheet, savedGuid);
        if (r != 0) return r;
        run.op->commit([&](db::Connection& book) { registerInDataBook(book, savedGuid); },
                       removeAfter);
    } else {
        // The sheet's own record goes in the data book's transaction when its store lets the
        // data book attach it (a file). Otherwise (a database) the registration is committed
        // first, as it is what counts, and the own record follows in the sheet itself; the
        // operation's record stays until then, so after a crash the recovery writes it.
        const QString attach = SheetStore::of(run.workingPath).attachable(run.workingPath);
        if (attach.isEmpty() && run.op->record().newFile.isEmpty())
            run.op->record().newFile = sheet.Path();
        run.op->commit(
            [&](db::Connection& book) {
                checkInTransaction(run, book, run.editGuid, false);
                if (!attach.isEmpty()) writeOwnRecord(book, savedGuid);
                registerInDataBook(book, savedGuid);
            },
            removeAfter, attach, attach.isEmpty());
        if (attach.isEmpty()) {
            run.registered = true;
            writeOwnRecordInPlace();
        }
    }
    run.registered = true;
    run.hold.reset();
    try {
        run.op->finish();
    } catch (const AppError&) {
        // The sheet is where its registration says; the old copy goes at the next recovery.
    }
    return 0;
}

// After a failure: nothing this run made stays behind (its temporary file goes, a moved file goes
// back, a copy is removed), and the record is given back as it came.
void DataSheetCreator::undoFiles(Run& run, const QString& pathBefore,
                                 const QString& versionBefore) {
    ds::DataSheet& sheet = *m_sheet;
    run.stage.reset();
    if (run.op) {
        try {
            run.op->rollback();
        } catch (const AppError&) {
            // Left to the recovery, which the operation's record tells what to do.
        }
    }
    run.hold.reset();
    if (run.registered) return;
    sheet.setPath(pathBefore);
    if (!run.isNew) return;
    sheet.setVersion(versionBefore);
    sheet.setID(run.idBefore);
    sheet.setDataSheetGUID(run.guidBefore);
    sheet.setDateCreated(run.createdBefore);
    sheet.setClientSheetVersion(run.clientVersionBefore);
    sheet.OwnerBiz().setDataSheetGUID(run.bizGuidBefore);
    sheet.OwnerBiz().setDataSheetID(run.bizIdBefore);
}

}  // namespace ds
