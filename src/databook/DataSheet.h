#pragma once
// One registered data sheet: a row of System_DataSheet (in the data book, or the file's own copy
// of its registration), the values computed from its file, its company and its options. The
// deletion, recycler and visibility operations live in DataSheetDelete.cpp.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "databook/Bussiness.h"
#include "databook/DataSheetOption.h"
#include "databook/store/SheetFileState.h"
#include "platform/AppError.h"
#include "platform/UserHost.h"

namespace ds {

namespace db {
class Connection;
class Row;
class Statement;
}  // namespace db
class SheetFileOperation;

class DataSheet {
  public:
    // Asks the window for a folder: kind 2 = the folder to restore a recycled data sheet into.
    // The handler fills `path` (in-out); an empty answer means the user cancelled.
    using RequiredPathHandler = std::function<void(int32_t kind, QString& path)>;

    DataSheet();
    ~DataSheet();
    DataSheet(const DataSheet&) = delete;
    DataSheet& operator=(const DataSheet&) = delete;

    // ------------------------------------------------------------ row fields
    int32_t ID() const { return m_id; }
    void setID(int32_t v) { m_id = v; }
    QString Code() const { return m_code; }
    void setCode(const QString& v) { m_code = v.trimmed(); }
    QString DataSheetGUID() const { return m_guid; }
    void setDataSheetGUID(const QString& v) { m_guid = v.trimmed(); }
    QString Name() const { return m_name; }
    void setName(const QString& v) { m_name = v.trimmed(); }
    QString OriginalName() const { return m_originalName; }
    void setOriginalName(const QString& v) { m_originalName = v; }
    QString SheetType() const { return m_sheetType; }
    void setSheetType(const QString& v) { m_sheetType = v; }
    QString Path() const { return m_path; }
    // Stored with "/" separators, doubled separators collapsed, trimmed.
    void setPath(const QString& v);
    QString Remark() const { return m_remark; }
    void setRemark(const QString& v) { m_remark = v.trimmed(); }
    bool IsLocked() const { return m_isLocked; }
    void setIsLocked(bool v) { m_isLocked = v; }
    bool IsPublic() const { return m_isPublic; }
    void setIsPublic(bool v) { m_isPublic = v; }
    bool IsRecycler() const { return m_isRecycler; }
    void setIsRecycler(bool v) { m_isRecycler = v; }
    QString RecyclerFilePath() const { return m_recyclerFilePath; }
    void setRecyclerFilePath(const QString& v) { m_recyclerFilePath = v.trimmed(); }
    QString Creator() const { return m_creator; }
    void setCreator(const QString& v) { m_creator = v.trimmed(); }
    QDateTime DateCreated() const { return m_dateCreated; }
    void setDateCreated(const QDateTime& v) { m_dateCreated = v; }
    QString Password() const { return m_password; }
    void setPassword(const QString& v) { m_password = v; }
    int32_t BackupType() const { return m_backupType; }
    void setBackupType(int32_t v) { m_backupType = v; }
    int16_t OpenYear() const { return m_openYear; }
    void setOpenYear(int16_t v) { m_openYear = v; }
    int16_t OpenMonth() const { return m_openMonth; }
    void setOpenMonth(int16_t v) { m_openMonth = v; }
    QString Version() const { return m_version; }
    void setVersion(const QString& v) { m_version = v; }
    QString ClientSheetVersion() const { return m_clientSheetVersion; }
    void setClientSheetVersion(const QString& v) { m_clientSheetVersion = v; }
    int16_t restoreFileNumber() const { return m_restoreFileNumber; }
    void setrestoreFileNumber(int16_t v) { m_restoreFileNumber = v; }
    // A client link data sheet: its registration carries the link file's version.
    bool IsLinkSheet() const { return !m_clientSheetVersion.trimmed().isEmpty(); }

    // ------------------------------------------------------------ computed from the file
    // RecyclerFilePath while recycled, otherwise Path.
    QString TruePath() const { return m_isRecycler ? m_recyclerFilePath : m_path; }
    // File name part of RecyclerFilePath when that file exists, otherwise empty.
    QString RecyclerFileName() const;
    // Last-modified time of the file at TruePath; an invalid (zero) date when it is missing.
    QDateTime DateLastModified() const;
    // Size of the file at TruePath in megabytes; 0 when missing.
    double Size2() const;
    // Size2 as "#,##0.00 MB", e.g. "1.50 MB".
    QString Size() const;
    bool isFileExists() const;
    // A database on a server (Path "postgresql://host:port/database") rather than a file.
    bool IsServerSheet() const;
    // Existence, size and time of the file at TruePath from one stat, for callers that show
    // several of them (lists).
    SheetFileState FileState() const;
    // When the storage at TruePath cannot be reached (server down, share gone), says so
    // ("不能连接到服务器…", with StoreError::Unreachable for the command line) and answers true.
    // A sheet whose server is down is never called lost: operations ask this first.
    bool SayWhenUnreachable() const { return SayWhenUnreachable(TruePath()); }
    static bool SayWhenUnreachable(const QString& location);
    // The file name at Path when the file exists, otherwise Name + ".zth".
    QString DataSheetFileName() const;

    // ------------------------------------------------------------ company and options
    // Created empty on first use when none is set.
    Bussiness& OwnerBiz();
    std::shared_ptr<Bussiness> OwnerBizPtr();
    void setOwnerBiz(std::shared_ptr<Bussiness> biz) { m_ownerBiz = std::move(biz); }
    const DataSheetOptions& Options() const { return m_options; }
    void setOptions(DataSheetOptions options) { m_options = std::move(options); }
    // The stored option with that code, or an empty option.
    DataSheetOption GetOption(const QString& code) const;

    // ------------------------------------------------------------ reading and writing
    // Reads a data-sheet file's own registration. Messages and `status` as DataSheetStatus says;
    // none on failure. The third argument is not used.
    static std::unique_ptr<DataSheet> GetData(const QString& path, int32_t& status,
                                              const QString& unused = QString());
    // Reads the first registration row of `conn` with its company and options, then closes the
    // connection (the caller's pointer becomes empty).
    static std::unique_ptr<DataSheet> GetDataHlp(std::unique_ptr<db::Connection>& conn,
                                                 int32_t& status);
    // Fills `target` from a row of System_DataSheet; null texts read as empty texts.
    static void CopyDataSheetFromRecord(DataSheet& target, const db::Row& row);
    static std::unique_ptr<DataSheet> CopyDataSheetFromRecord(const db::Row& row);
    // The same for the rows of one statement over System_DataSheet, its columns found once and
    // read by position (no row copy, no lookup by name): for lists of many sheets.
    class RecordReader {
      public:
        explicit RecordReader(const db::Statement& rows);
        // Fills `target` from the statement's current row.
        void read(DataSheet& target) const;

      private:
        const db::Statement& m_rows;
        std::vector<int> m_at;  // column of each field, -1 when the statement has none
        bool m_complete = true;
    };

    // Writes the registration row into `conn` (inserting it when no row has ID, or the key GUID
    // when given) and returns the row's GUID. `schema` ("sheet.") names an attached database to
    // write into. Errors reach the caller.
    QString Save(db::Connection& conn, const QString& keyGuid = QString(),
                 const QString& newGuid = QString(), const QString& schema = QString());
    // Writes one option back into SystemSet.
    void UpdateOption(const DataSheetOption& option, db::Connection& conn);
    // Reads the SystemSet options of `conn` (empty collection when conn is null).
    DataSheetOptions GetOptionHelp(db::Connection* conn);

    // Starts the main program on this data sheet (offering to restore a recycled one first).
    // Returns DataSheetStatus::Success only when the main program was started.
    int32_t OpenDataSheet(QObject* owner = nullptr);

    static QString GetCreateSheetType(int32_t kind);
    // "指定的账套文件丢失，无法打开此文件" naming the file that is missing (an address as typed).
    static QString MissingFileText(const QString& path);
    // 32 upper-case hexadecimal digits, no separators; empty when no GUID could be made.
    static QString GenGuid();

    // ------------------------------------------------------------ deletion and visibility
    // Asks, then moves the file into the recycler or deletes it for good. True when done.
    bool DelDataSheet(QObject* owner = nullptr);
    // Brings a recycled data sheet back to its folder (or one the user chooses).
    bool UndoDel(QObject* owner = nullptr);
    bool Hide();
    bool ShowIt();

    // The window's answer to a folder request; without one the user host is asked directly.
    void setRequiredPathHandler(RequiredPathHandler h) { m_requiredPath = std::move(h); }

  private:
    bool SetPublic(bool hide);
    TaskDialogRequest DeleteQuestion(bool fileThere) const;
    QString RequestPath(int32_t kind, const QString& path);
    // A free file name in the recycler: neither on disk nor reserved by an operation under way.
    QString FreeRecyclerTarget(const QString& recyclerFolder, db::Connection* book) const;
    void MoveIntoRecycler(SheetFileOperation& op);
    void DeleteForGood(SheetFileOperation& op);
    bool MoveOutOfRecycler(SheetFileOperation& op, const QString& target);
    static void finishQuietly(SheetFileOperation& op);

    int32_t m_id = 0;
    QString m_code, m_guid, m_name, m_originalName, m_sheetType, m_path, m_remark;
    bool m_isLocked = false;
    bool m_isPublic = true;
    bool m_isRecycler = false;
    QString m_recyclerFilePath, m_creator, m_password, m_version, m_clientSheetVersion;
    QDateTime m_dateCreated;
    int32_t m_backupType = 0;
    int16_t m_openYear = 0;
    int16_t m_openMonth = 0;
    int16_t m_restoreFileNumber = 0;
    std::shared_ptr<Bussiness> m_ownerBiz;
    DataSheetOptions m_options;
    RequiredPathHandler m_requiredPath;
};

}  // namespace ds
