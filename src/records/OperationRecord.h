#pragma once
// The started/finished pair of one operation in the operation log (OperationLog.h), around a
// scope:
//
//     records::OperationRecord rec(OperationSource::Window, QStringLiteral("备份"), sheet);
//     ... the operation ...
//     rec.finish(ok, reason, exitStatus);   // or rec.fail(e) for an AppError
//
// The constructor writes the started record before anything is done, and raises AppError when
// the log cannot be written: an operation that cannot be recorded does not run. A record left
// without finish() (an exception went through) is finished as failed, with what the user was
// told. While it lives the record watches the user host: failures said to the user (the error
// number noted with a message, an error report, a critical message) and questions answered
// with No/Cancel, so an entry point that only learns "done" can still write the reason.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/AppError.h"
#include "records/OperationLog.h"
#include "records/OperationSource.h"

namespace ds::records {

class HostWatch;

class OperationRecord {
  public:
    // `logPath` empty: OperationLog::defaultLocation(). Interrupted operations of this computer
    // are closed first.
    OperationRecord(OperationSource source, const QString& operation, const SheetRef& sheet = {},
                    const QString& logPath = QString());
    ~OperationRecord();
    OperationRecord(const OperationRecord&) = delete;
    OperationRecord& operator=(const OperationRecord&) = delete;

    // The innermost record alive in this process, or nullptr.
    static OperationRecord* current();

    // The sheet, when the operation learns it later (a created sheet's GUID).
    void setSheet(const SheetRef& sheet);
    // A line of details (paths written, rows cleared, ...), kept in order.
    void addDetail(const QString& line);
    // From now on addDetail() keeps nothing (a listing is no detail of an operation).
    void ignoreDetails() { m_ignoreDetails = true; }
    QString firstDetail() const { return m_details.value(0); }

    // What the user host saw while the record lived.
    bool failureSeen() const;     // a failure was said to the user
    bool declined() const;        // a question was answered No / Cancel
    QString failureText() const;  // the last failure or warning message, empty if none

    void finish(bool ok, const QString& reason = QString(), int exitStatus = 0);
    // Finishes as failed: the failure the user was told of, or else "已取消" after a declined
    // question; succeeded otherwise.
    void finishFromHost();
    void fail(const AppError& e);
    bool finished() const { return m_finished; }

  private:
    std::unique_ptr<OperationLog> m_log;
    std::unique_ptr<HostWatch> m_watch;
    qint64 m_id = 0;
    SheetRef m_sheet;
    QStringList m_details;
    bool m_finished = false;
    bool m_ignoreDetails = false;
    OperationRecord* m_outer = nullptr;
};

// True when a record could not be started only because the log's server cannot be reached and
// the operation's sheet is a server sheet (on a server installation: on that same server). The
// operation then runs unrecorded and says in its own words, naming the sheet, that the server
// cannot be reached; the log's refusal first would tell the user less. Anything else stays a
// refusal.
bool failsWithItsServer(const AppError& logFailure, const SheetRef& sheet);

}  // namespace ds::records
