#pragma once
// Everything one SaveDataSheet run made or holds, so the clean-up knows what to undo. Private to
// the creator's source files.
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

#include "creation/DataSheetCreator.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/SheetStore.h"
#include "platform/UserHost.h"
#include "platform/db/Connection.h"

namespace ds {

struct DataSheetCreator::Run {
    bool isNew = true;
    bool isClient = false;
    std::optional<BusyCursor> busy;  // from the start of the run to its clean-up
    QString editGuid, fileName, tmplPath, targetPath, workingPath;
    bool moving = false;      // an edited sheet's file is being moved or renamed
    bool registered = false;  // the data book names the outcome
    // The record's identity as the caller handed it in: a failed new sheet gets it back, so the
    // record does not look like a registered one (a second run would take it for an edit).
    int32_t idBefore = 0;
    QString guidBefore, clientVersionBefore, bizGuidBefore;
    QDateTime createdBefore;
    int32_t bizIdBefore = 0;
    std::unique_ptr<db::Connection> working;
    // The transaction writing the record into `working`; declared after it, so that it goes
    // first. Left open by a failure, it is rolled back when the run closes the file.
    std::optional<db::Transaction> workingTrans;
    std::unique_ptr<db::Connection> book;
    // The store side: the sheet's operation (lock and record), the new sheet being built under
    // its temporary location, and the hold on a sheet being moved (a file's in-use lock).
    // Declared in this order so that they go in the reverse one.
    std::unique_ptr<SheetFileOperation> op;
    std::unique_ptr<SheetStore::Staging> stage;
    std::unique_ptr<SheetStore::Hold> hold;

    // Closes the working file; an open transaction on it is rolled back first.
    void closeWorking() {
        workingTrans.reset();
        working.reset();
    }
};

// A refusal found inside a data-book transaction: the transaction is rolled back, then the
// refusal is shown as any other.
struct DataSheetCreator::Refusal {
    QString text;
    QString title;
    MsgIcon icon;
    int32_t code;
};

}  // namespace ds
