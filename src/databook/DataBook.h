#pragma once
// The registry of an installation's data sheets: System_DataSheet in the data-book file and the
// DataSheet records loaded from it, keyed by GUID, plus the registry queries.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"

namespace ds {

class DataBook {
  public:
    using SheetPtr = std::shared_ptr<DataSheet>;

    // Prepares the folder tree (Init); reads nothing from the data book.
    DataBook();
    ~DataBook();
    DataBook(const DataBook&) = delete;
    DataBook& operator=(const DataBook&) = delete;

    // ------------------------------------------------------------ collection
    // By GUID (exact key, case ignored) or by 1-based position; nullptr when absent.
    SheetPtr item(const QString& key) const;
    SheetPtr item(int position) const;
    int Count() const { return static_cast<int>(m_sheets.size()); }
    void Remove(const QString& key);
    void Remove(int position);
    // Same as item(key), for the callers that test membership.
    SheetPtr IsContain(const QString& key) const { return item(key); }
    auto begin() const { return m_sheets.begin(); }
    auto end() const { return m_sheets.end(); }

    // ------------------------------------------------------------ folders
    void Init();
    // P + "/DataBook/" (with the trailing separator) and the file DataBook.ztb in it.
    QString Path() const;
    QString FullPath() const;
    QString DataSheetsSavPath() const;
    QString DataSheetTmplsSavePath() const;
    bool IsExits() const;

    // ------------------------------------------------------------ queries
    // Whether the registry holds no sheet under the filters. The first answer is remembered for
    // the life of the instance, whatever the later arguments.
    bool IsEmpty(bool includeRecycled, bool includeHidden);
    // Reloads the collection (ascending DataSheetID); client link sheets never appear.
    void SearchDataSheets(bool includeRecycled, bool includeHidden,
                          const QString& guid = QString());
    // What the list window shows of a sheet besides its registration.
    struct ListExtras {
        QString company;        // the company's name; empty when none is recorded
        QDateTime lastBackup;   // the newest recorded backup; invalid when none
        QDateTime lastDrilled;  // the newest backup that passed a restore drill; invalid when none
    };
    // SearchDataSheets for the list window: the same collection, with `each` called for every
    // sheet as it is read, with its company and backup times from the same statement (one read
    // of the data book per load). A data book without the backup record lists no backups.
    void SearchDataSheetsForList(
        bool includeRecycled, bool includeHidden,
        const std::function<void(const SheetPtr&, const ListExtras&)>& each);
    // Reads the registry under the same filters and order as SearchDataSheets, one row at a time,
    // without keeping it: `each` receives a record that is reused for the next row unless it
    // takes it (moves it out). A GUID listed twice raises as in SearchDataSheets, when it is
    // reached; the collection is left as it was.
    void ForEachDataSheet(bool includeRecycled, bool includeHidden,
                          const std::function<void(std::unique_ptr<DataSheet>&)>& each);
    // The registered sheet whose stored path is exactly `path`, or nullptr (also when no file
    // exists at the path).
    SheetPtr IsDataSheetExists(const QString& path);
    // The next code: MAX(DataSheetID) + 1 formatted "000".
    QString GetMaxDataSheetCode();

    // Shows the file in the file manager, or the recycler folder when the file is missing.
    int32_t OpenRecyclerFolder(const QString& path);
    // Shows the file: DataSheetStatus::Success, or FileMissing after a message.
    int32_t OpenFolder(const QString& path);
    // Repairs the file: Success, RepairFailed, or FileMissing after a message.
    int32_t FixedDataSheet(const QString& path);
    // Checks a file before it is restored into the registry; `existing` receives a registered
    // sheet with the same path.
    bool ValidateRestoreDataSheet(const QString& path, SheetPtr& existing);

    // Name and code clashes (hidden and recycled sheets count); `note` receives the remark
    // shown to the user when there is a clash.
    bool IsDataSheetNameRepeat(const QString& name, const QString& excludeGuid, QString& note);
    bool IsDataSheetCodeRepeat(const QString& code, const QString& excludeGuid, QString& note);
    // The same checks on an open data-book connection, inside the caller's transaction.
    bool IsDataSheetNameRepeat(db::Connection& book, const QString& name,
                               const QString& excludeGuid, QString& note);
    bool IsDataSheetCodeRepeat(db::Connection& book, const QString& code,
                               const QString& excludeGuid, QString& note);

    // The registration of a server data sheet a client links to
    // (dataBookCtler::ReadServerDataSheet).
    std::unique_ptr<DataSheet> CreateServerDataSheet(const QString& serverPath);
    // Data-sheet files (".zth") directly in `folder`.
    QStringList FindDataSheetFiles(const QString& folder);
    // Removes the registrations named `name` or keyed `guid`, and their files.
    void RemoveSameDataSheet(const QString& name, const QString& guid);

    dataBookCtler& Ctler() { return m_ctler; }

  private:
    // Replaces the collection with the sheets of `rows` (a statement over System_DataSheet),
    // calling `each` (when set) for every one as it is read.
    void Load(db::Statement& rows,
              const std::function<void(const SheetPtr&, const db::Statement&)>& each);
    bool IsRepeat(const QString& column, const QString& value, const QString& excludeGuid,
                  const QString& prefix, QString& note, const char* op);
    bool IsRepeat(db::Connection& book, const QString& column, const QString& value,
                  const QString& excludeGuid, const QString& prefix, QString& note, const char* op);

    std::vector<SheetPtr> m_sheets;
    dataBookCtler m_ctler;
    bool m_emptyKnown = false;
    bool m_empty = false;
};

// The one registry of the run, created at start-up.
extern std::unique_ptr<DataBook> gDataBook;

}  // namespace ds
