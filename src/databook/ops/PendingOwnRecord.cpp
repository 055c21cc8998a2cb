// The last step of an edit of a sheet kept on a server: a database cannot join the data book's
// transaction, so the registration is committed first and the sheet's own record (its
// System_DataSheet row and company inside its database) follows. The operation's record stays
// until then; after a crash in between the own record is written here from the registration,
// which is what counts.
#include "databook/Bussiness.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/PendingFileOps.h"
#include "databook/store/SheetStore.h"
#include "platform/AppError.h"
#include "platform/ErrorCodes.h"
#include "platform/db/Connection.h"

namespace ds::PendingFileOps {

bool leavesOwnRecord(const PendingFileOp& op) {
    return op.kind == QLatin1String("edit") && op.state == PendingFileOp::Committed &&
           !op.sheetGuid.isEmpty() && SheetStore::isServer(op.newFile);
}

void finishOwnRecord(db::Connection& book, const PendingFileOp& op) {
    const auto row = book.queryOne(QStringLiteral("SELECT * FROM System_DataSheet WHERE [GUID]=?"),
                                   {op.sheetGuid});
    // Gone, or moved on by a later operation (which wrote the own record itself).
    if (!row) return;
    auto sheet = DataSheet::CopyDataSheetFromRecord(*row);
    if (sheet->IsRecycler() || sheet->Path() != op.newFile) return;
    auto c = dataBookCtler().OpenDataSheet(sheet->Path());
    if (!c)
        throw AppError(ErrNo::PermissionDenied, QStringLiteral("PendingFileOps"),
                       QStringLiteral("无法打开服务器账套: ") + sheet->Path());
    db::Transaction t(*c);
    // The version is read from the sheet itself when the registration has none.
    if (sheet->Version().trimmed().isEmpty()) {
        const auto own =
            c->queryOne(QStringLiteral("SELECT sheetVersion FROM System_DataSheet WHERE [GUID]=?"),
                        {op.sheetGuid});
        if (own) sheet->setVersion(own->text(QStringLiteral("sheetVersion")));
    }
    sheet->Save(*c, op.sheetGuid);
    Bussiness& biz = sheet->OwnerBiz();
    biz.setDataSheetGUID(op.sheetGuid);
    biz.GetData(book);
    biz.Save(*c);
    t.commit();
}

}  // namespace ds::PendingFileOps
