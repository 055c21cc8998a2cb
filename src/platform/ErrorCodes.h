#pragma once
// Every number the program gives a failure, a status or a result, in one place. Each meaning has
// one name. Numbers are distinct within each of the three families they travel in (errors
// raised, data-sheet statuses, the creator's result codes), checked below at compile time; the
// families overlap one another by design (all count from ErrNoBase), which is why the admin
// exit tables keep one table per family.
#include <array>
#include <cstdint>

namespace ds {

// Base of the program's own error numbers (0x8003FC19 as a signed 32-bit value).
constexpr int32_t ErrNoBase = static_cast<int32_t>(0x8003FC19u);

// ---------------------------------------------------------------- errors raised

// Numbers the platform layer maps engine and file-system failures onto.
namespace ErrNo {
constexpr int32_t FileMissingOrNotDb = static_cast<int32_t>(0x80004005u);
constexpr int32_t AuthFailed = static_cast<int32_t>(0x80040E4Du);
constexpr int32_t CommandError = static_cast<int32_t>(0x80040E14u);
constexpr int32_t TableNotFound = static_cast<int32_t>(0x80040E37u);
constexpr int32_t ItemNotFound = 3265;
constexpr int32_t ObjectNotFound = 3011;
constexpr int32_t DuplicateValue = 3022;
constexpr int32_t PathNotValid = 3044;
constexpr int32_t InTransaction = 3246;
constexpr int32_t ExclusivelyLocked = 3356;
constexpr int32_t PermissionDenied = 70;
constexpr int32_t FileNotFound = 53;
constexpr int32_t FileAlreadyExists = 58;
constexpr int32_t FileAccessDenied = 75;  // the file exists but cannot be read
// The file or its folder cannot be written by this user: read-only, no write permission, or on a
// read-only file system. Not "in use": nobody else holds it.
constexpr int32_t NotWritable = ErrNoBase + 108;
constexpr int32_t WorkgroupMissing = 3028;  // the workgroup information file is missing
constexpr int32_t DiskFull = 61;
constexpr int32_t DiskIoError = 57;    // the device reported a read or write error
constexpr int32_t CrossDevice = 74;    // rename to a different file system
constexpr int32_t NotSupported = 445;  // object doesn't support this action
constexpr int32_t InvalidCall = 5;     // invalid procedure call or argument
constexpr int32_t TypeMismatch = 13;
constexpr int32_t InvalidUseOfNull = 94;
constexpr int32_t KeyInUse = 457;  // the key is already associated with an element
}  // namespace ErrNo

// Errors the open routine raises in place of the engine's (the engine's number is said to the
// user host first).
namespace OpenError {
constexpr int32_t MissingOrDamaged = ErrNoBase + 3;  // file missing or not a database
constexpr int32_t NoPermission = ErrNoBase + 4;      // "没有权限"
constexpr int32_t ConnectFailed = ErrNoBase + 5;     // any other failure
}  // namespace OpenError

// Errors the toolbox's repair and compaction raise.
namespace FixError {
constexpr int32_t Failed = ErrNoBase + 11;    // "数据修复和压缩失败！原因:..."
constexpr int32_t InUse = ErrNoBase + 12;     // opened exclusively by another user
constexpr int32_t FileLost = ErrNoBase + 14;  // the file is missing
}  // namespace FixError

// Errors of server data sheets. These are the program's own additions, numbered apart from the
// described ones so that none is mistaken for another.
namespace ServerError {
constexpr int32_t CopyFailed = ErrNoBase + 101;       // a COPY to or from the server broke off
constexpr int32_t ToolFailed = ErrNoBase + 102;       // pg_dump / pg_restore reported a failure
constexpr int32_t TemplateLacks = ErrNoBase + 103;    // the blank template lacks a server table
constexpr int32_t LinkFileRefused = ErrNoBase + 104;  // a client link file cannot be uploaded
constexpr int32_t DumpCheckFailed = ErrNoBase + 105;  // the dump just written does not read back
constexpr int32_t NoPrivilege = ErrNoBase + 107;      // the server refused the login a right
}  // namespace ServerError

// Raised where a sheet's storage cannot be reached: its database server is down or refuses the
// login, its share is not mounted. The sheet is neither lost nor damaged; the user is told so.
namespace StoreError {
constexpr int32_t Unreachable = ErrNoBase + 106;
}  // namespace StoreError

// ---------------------------------------------------------------- data-sheet statuses

// Statuses of GetData, GetDataHlp and OpenDataSheet (also used by DataBook).
namespace DataSheetStatus {
constexpr int32_t FileMissing = ErrNoBase + 8;
constexpr int32_t InRecycler = ErrNoBase + 9;       // recycled and not restored
constexpr int32_t InvalidFile = ErrNoBase + 10;     // not a valid data-sheet file
constexpr int32_t NotInitialised = ErrNoBase + 11;  // the file holds no registration row
constexpr int32_t RepairFailed = ErrNoBase + 16;
constexpr int32_t Success = ErrNoBase + 17;
// The main program could not be started (not found, or the start failed); the user was told.
constexpr int32_t LaunchFailed = ErrNoBase + 20;
// A client link whose link file is sound but whose server data sheet is missing or unusable;
// the user was told which server file it is.
constexpr int32_t ServerUnavailable = ErrNoBase + 21;
// The sheet's storage cannot be reached (StoreError::Unreachable); the user was told.
constexpr int32_t Unreachable = ErrNoBase + 22;
}  // namespace DataSheetStatus

// ---------------------------------------------------------------- creator's result codes

// Result codes of SaveDataSheet (0 is success).
namespace CreateResult {
constexpr int32_t ErrTmplNotFound = ErrNoBase + 2;
constexpr int32_t ErrTmplInvalid = ErrNoBase + 3;
constexpr int32_t ErrSaveFolderInvalid = ErrNoBase + 4;
constexpr int32_t ErrSheetFileExists = ErrNoBase + 5;
constexpr int32_t ErrSheetNameInvalid = ErrNoBase + 6;
constexpr int32_t ErrSheetNameIllegal = ErrNoBase + 7;
constexpr int32_t ErrSheetCodeEmpty = ErrNoBase + 8;
constexpr int32_t ErrSheetRepeat = ErrNoBase + 9;
// Not produced by SaveDataSheet; the wizard answers it as a name that cannot be used.
constexpr int32_t ErrSheetNameRejected = ErrNoBase + 10;
constexpr int32_t ErrCompanyNameInvalid = ErrNoBase + 11;
constexpr int32_t ErrImportFileNotFound = ErrNoBase + 12;
constexpr int32_t ErrImportFileInvalid = ErrNoBase + 13;
constexpr int32_t ErrIllegalTemplate = ErrNoBase + 15;
constexpr int32_t ErrImportFailed = ErrNoBase + 16;
constexpr int32_t ErrCreateFailed = ErrNoBase + 17;
// Not produced by SaveDataSheet; the wizard takes it for success, as it takes 0.
constexpr int32_t SavedOk = ErrNoBase + 19;
// Raised (not returned) by an operation the creator calls: the template cannot be used. The
// creator answers it with ErrIllegalTemplate. A raised ErrSheetNameInvalid or
// ErrSheetNameIllegal is answered with ErrSheetCodeEmpty. The description gives it the number
// of FixError::FileLost, so the creator reads a lost file met while it works as this.
constexpr int32_t ErrTmplUnusable = FixError::FileLost;
}  // namespace CreateResult

// Raised by the company information's GetData and Save, whatever the failure underneath. The
// description gives it the number of OpenError::NoPermission; the failure underneath is in its
// text, and nothing classifies it by number.
constexpr int32_t ErrCompanyData = OpenError::NoPermission;

// ---------------------------------------------------------------- checks

namespace errorcodes_detail {
template <std::size_t N>
constexpr bool allDistinct(const std::array<int32_t, N>& a) {
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (a[i] == a[j]) return false;
    return true;
}
}  // namespace errorcodes_detail

// Every number an error can be raised with (the two described aliases above excepted).
inline constexpr std::array<int32_t, 39> kRaisedErrorNumbers{
    ErrNo::FileMissingOrNotDb,
    ErrNo::AuthFailed,
    ErrNo::CommandError,
    ErrNo::TableNotFound,
    ErrNo::ItemNotFound,
    ErrNo::ObjectNotFound,
    ErrNo::DuplicateValue,
    ErrNo::PathNotValid,
    ErrNo::InTransaction,
    ErrNo::ExclusivelyLocked,
    ErrNo::PermissionDenied,
    ErrNo::FileNotFound,
    ErrNo::FileAlreadyExists,
    ErrNo::FileAccessDenied,
    ErrNo::NotWritable,
    ErrNo::WorkgroupMissing,
    ErrNo::DiskFull,
    ErrNo::DiskIoError,
    ErrNo::CrossDevice,
    ErrNo::NotSupported,
    ErrNo::InvalidCall,
    ErrNo::TypeMismatch,
    ErrNo::InvalidUseOfNull,
    ErrNo::KeyInUse,
    OpenError::MissingOrDamaged,
    OpenError::NoPermission,
    OpenError::ConnectFailed,
    FixError::Failed,
    FixError::InUse,
    FixError::FileLost,
    ServerError::CopyFailed,
    ServerError::ToolFailed,
    ServerError::TemplateLacks,
    ServerError::LinkFileRefused,
    ServerError::DumpCheckFailed,
    StoreError::Unreachable,
    ServerError::NoPrivilege,
    // Raised by the naming checks the creator calls (its handler answers them).
    CreateResult::ErrSheetNameInvalid,
    CreateResult::ErrSheetNameIllegal,
};
static_assert(errorcodes_detail::allDistinct(kRaisedErrorNumbers),
              "two meanings of a raised error share a number");

inline constexpr std::array<int32_t, 9> kDataSheetStatuses{
    DataSheetStatus::FileMissing,  DataSheetStatus::InRecycler,
    DataSheetStatus::InvalidFile,  DataSheetStatus::NotInitialised,
    DataSheetStatus::RepairFailed, DataSheetStatus::Success,
    DataSheetStatus::LaunchFailed, DataSheetStatus::ServerUnavailable,
    DataSheetStatus::Unreachable,
};
static_assert(errorcodes_detail::allDistinct(kDataSheetStatuses),
              "two data-sheet statuses share a number");

inline constexpr std::array<int32_t, 17> kCreateResults{
    0,
    CreateResult::ErrTmplNotFound,
    CreateResult::ErrTmplInvalid,
    CreateResult::ErrSaveFolderInvalid,
    CreateResult::ErrSheetFileExists,
    CreateResult::ErrSheetNameInvalid,
    CreateResult::ErrSheetNameIllegal,
    CreateResult::ErrSheetCodeEmpty,
    CreateResult::ErrSheetRepeat,
    CreateResult::ErrSheetNameRejected,
    CreateResult::ErrCompanyNameInvalid,
    CreateResult::ErrImportFileNotFound,
    CreateResult::ErrImportFileInvalid,
    CreateResult::ErrIllegalTemplate,
    CreateResult::ErrImportFailed,
    CreateResult::ErrCreateFailed,
    CreateResult::SavedOk,
};
static_assert(errorcodes_detail::allDistinct(kCreateResults),
              "two creator result codes share a number");

}  // namespace ds
