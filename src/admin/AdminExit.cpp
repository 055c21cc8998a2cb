// The tables from numbers to exit statuses, by the numbers' names (platform/ErrorCodes.h). Error
// numbers, data-sheet statuses and the creator's result codes overlap (all three count from
// ErrNoBase), so each has a table of its own. A full or failing disk is a plain failure (1): its
// message says where.
#include "admin/AdminExit.h"

#include <utility>

#include "creation/DataSheetCreator.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "platform/AppError.h"

namespace ds::admin {
namespace {

using Entry = std::pair<int32_t, int>;

int lookUp(std::initializer_list<Entry> table, int32_t number) {
    for (const auto& [n, status] : table)
        if (n == number) return status;
    return ExitFailed;
}

}  // namespace

int exitForError(int32_t errorNumber) {
    return lookUp(
        {
            {ErrNo::FileNotFound, ExitNotFound},
            {ErrNo::PathNotValid, ExitNotFound},
            {ErrNo::FileAlreadyExists, ExitRefused},
            {ErrNo::DuplicateValue, ExitRefused},
            {ErrNo::PermissionDenied, ExitInUse},
            {ErrNo::ExclusivelyLocked, ExitInUse},
            {ErrNo::FileMissingOrNotDb, ExitDamaged},
            {OpenError::MissingOrDamaged, ExitDamaged},
            {ErrNo::WorkgroupMissing, ExitSystemFileMissing},
            {ErrNo::AuthFailed, ExitNoPermission},
            {OpenError::NoPermission, ExitNoPermission},
            {ServerError::NoPrivilege, ExitNoPermission},
            {ErrNo::FileAccessDenied, ExitUnreadable},
            {ErrNo::NotWritable, ExitNotWritable},
            {ErrNo::DiskFull, ExitFailed},
            {ErrNo::DiskIoError, ExitFailed},
            {ServerError::LinkFileRefused, ExitRefused},
            {ServerError::TemplateLacks, ExitDamaged},
            {ServerError::DumpCheckFailed, ExitDamaged},
            {StoreError::Unreachable, ExitUnreachable},
        },
        errorNumber);
}

int exitForSheetStatus(int32_t status) {
    if (status == DataSheetStatus::Success) return ExitOk;
    return lookUp(
        {
            {DataSheetStatus::FileMissing, ExitNotFound},
            {DataSheetStatus::InvalidFile, ExitDamaged},
            {DataSheetStatus::NotInitialised, ExitDamaged},
            {DataSheetStatus::InRecycler, ExitRefused},
            {DataSheetStatus::ServerUnavailable, ExitUnreachable},
            {DataSheetStatus::Unreachable, ExitUnreachable},
        },
        status);
}

int exitForCreateResult(int32_t result) {
    using namespace CreateResult;
    if (result == 0) return ExitOk;
    return lookUp(
        {
            {ErrTmplNotFound, ExitNotFound},
            {ErrSaveFolderInvalid, ExitNotFound},
            {ErrImportFileNotFound, ExitNotFound},
            {ErrTmplInvalid, ExitDamaged},
            {ErrImportFileInvalid, ExitDamaged},
            {ErrIllegalTemplate, ExitDamaged},
            {ErrSheetFileExists, ExitRefused},
            {ErrSheetNameInvalid, ExitRefused},
            {ErrSheetNameIllegal, ExitRefused},
            {ErrSheetCodeEmpty, ExitRefused},
            {ErrSheetRepeat, ExitRefused},
            {ErrCompanyNameInvalid, ExitRefused},
        },
        result);
}

}  // namespace ds::admin
