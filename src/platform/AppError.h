#pragma once
// The one error type the program passes around: a signed 32-bit number, a source text that
// grows by "." + class + "." + operation at every layer it passes, and a description.
#include <QString>
#include <cstdint>
#include <exception>
#include <string>

namespace ds {

// Base of the program's own error numbers (0x8003FC19 as a signed 32-bit value).
constexpr int32_t ErrNoBase = static_cast<int32_t>(0x8003FC19u);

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
constexpr int32_t FileAccessDenied = 75;    // the file exists but cannot be read
constexpr int32_t WorkgroupMissing = 3028;  // the workgroup information file is missing
constexpr int32_t DiskFull = 61;
constexpr int32_t CrossDevice = 74;    // rename to a different file system
constexpr int32_t NotSupported = 445;  // object doesn't support this action
constexpr int32_t InvalidCall = 5;     // invalid procedure call or argument
constexpr int32_t TypeMismatch = 13;
constexpr int32_t InvalidUseOfNull = 94;
constexpr int32_t KeyInUse = 457;  // the key is already associated with an element
}  // namespace ErrNo

class AppError : public std::exception {
  public:
    AppError(int32_t number, QString source, QString description);

    int32_t number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    void setDescription(const QString& d);
    void setSource(const QString& s) { m_source = s; }

    // Appends "." + cls + "." + op to the source.
    void extendSource(const QString& cls, const QString& op);

    const char* what() const noexcept override { return m_what.c_str(); }

  private:
    int32_t m_number;
    QString m_source;
    QString m_description;
    std::string m_what;
};

}  // namespace ds

// Inner operations: `try { ... } DS_RETHROW("Class", "Operation")` extends the source and passes
// the error on with its number and description unchanged.
#define DS_RETHROW(cls, op)               \
    catch (::ds::AppError & dsErr_) {     \
        dsErr_.extendSource((cls), (op)); \
        throw;                            \
    }
