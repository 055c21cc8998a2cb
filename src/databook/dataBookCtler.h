#pragma once
// Where every file lives, what each file kind is, and how each database is opened and probed.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/db/Connection.h"

namespace ds {

class DataSheet;

// Identities of the two workgroups; every data file carries its workgroup's identity.
namespace WorkgroupId {
constexpr int32_t DataSheet = 0x5A544853;  // data sheets, templates, client link files
constexpr int32_t DataBook = 0x5A544842;   // the data book
}  // namespace WorkgroupId

// The fixed accounts of the three file kinds. They are settings (section "Security") whose
// defaults are the installation's values; they are never logged or shown.
struct SecurityAccounts {
    static db::Credentials DataSheet();  // user and password; workgroup filled by the caller
    static db::Credentials LinkSheet();
    static db::Credentials DataBook();
};

class dataBookCtler {
  public:
    using ConnectionPtr = std::unique_ptr<db::Connection>;

    // File kinds.
    static QString DataSheetFileExtend() { return QStringLiteral(".zth"); }
    static QString DataLinkSheetFileExtend() { return QStringLiteral(".ztc"); }
    static QString BackupDataSheetFileExt() { return QStringLiteral(".ztk"); }

    // Folders (created when missing, returned canonical).
    QString DataSaveRootFolder() const;
    // P + "/DataBook/DataBook.ztb".
    QString DataBookFullPath() const;
    QString DataRecyclerFolder() const;
    QString DBTemplateFilesFolder() const;
    QString DBFilesFolder() const;
    void SaveDBFileFolder(const QString& path) const;

    // Templates.
    QString DBBlankTmplFilePath() const;
    QString DBClientBlankTmplFilePath() const;
    QString DBBlankTmplFileDefaultPath() const;
    QString DBSampleTmplFileDefaultPath() const;
    bool IsDBBlankTmplExits() const { return !DBBlankTmplFilePath().isEmpty(); }

    // Credentials and connection text.
    void GetDataSheetSecInfo(QString& user, QString& password, QString& workgroupFile) const;
    QString GetOLEDBProviderStr(const QString& dataSource) const;

    // Opens; none after a missing-file message, errors OpenError::* otherwise.
    // Only OpenLinkDataSheet resolves a link catalogue's linked tables; a data sheet, template,
    // backup or import source is read and written as the one file it is.
    ConnectionPtr OpenDataSheet(const QString& path);
    ConnectionPtr OpenLinkDataSheet(const QString& path);
    ConnectionPtr OpenDataBook();
    // What every data-book connection is set to: a long busy wait (a manager and several
    // administrator commands share the data book), and a commit that survives a power loss
    // right after it (the folder is synced when the journal goes).
    static void PrepareDataBookConnection(db::Connection& book);
    static constexpr int DataBookBusyTimeoutMs = 30000;
    // The installation's file of operation locks (OperationLock), beside the data book.
    QString OperationLockFile() const;

    // Probes. A file that carries a link catalogue is no data sheet, whatever else it holds.
    bool IsEftDataSheetFile(const QString& path);
    bool IsClientConnectSVRDB(const QString& path);
    bool IsEftClientDataSheetFile(const QString& path);

    // Repairs (compacts) a data-sheet file in place.
    bool FixDataSheet(const QString& path);

    static QString FixVersionFormat(const QString& version);

    // The registration, company and options of a server data sheet a client links to; none
    // after a message when the client template or the server file is unusable.
    std::unique_ptr<DataSheet> ReadServerDataSheet(const QString& serverPath);

    // Client link files (LinkTables.cpp). Links each name of the comma-separated list in the
    // open link file to the table of that name in the server data sheet; a name that exists
    // already is left as it is. False after a message when linking fails (nothing for an empty
    // list). CreatingLinkTable is raised once per name with the number of links made so far.
    bool CreateLinkTable(db::Connection& linkFile, const QString& serverPath,
                         const QString& tableList);
    std::function<void(const QString& tableName, int16_t count)> CreatingLinkTable;

  private:
    ConnectionPtr OpenSecuredDatabase(const QString& path, const QString& user,
                                      const QString& password, const QString& workgroupFile,
                                      db::LinkedSources linked = db::LinkedSources::Ignore,
                                      int busyTimeoutMs = 2000);
    db::Credentials LinkSheetSecInfo() const;

    // Provider errors of the last failed open (SQL state, description).
    std::vector<db::ProviderError> m_lastOpenErrors;
};

}  // namespace ds
