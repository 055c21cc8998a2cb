#pragma once
// Turns the wizard's choices into a data-sheet file and its registration in the data book:
// a new sheet from a template (with its record, company, options and the selected imports), or
// the saved changes of an existing sheet (its record, company, options, a rename or a move).
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "databook/DataSheet.h"
#include "databook/DataSheetOption.h"
#include "platform/AppError.h"
#include "platform/UserHost.h"
#include "platform/db/Connection.h"

namespace ds {

// What the creator tells its window while it works. Unset handlers are skipped.
struct DataSheetCreatorEvents {
    std::function<void(const QString& description)> BeforeImportingData;
    std::function<void()> AfterCreateSheetOk;
    std::function<void(int16_t count)> BeforeCreateLinkTable;
    std::function<void(const QString& tableName, int16_t number)> CreatingLinkTable;
};

// Links the tables of a client link file to a server data sheet; true on success. Installed
// by the layer that owns linking; without one, creating a client link sheet fails.
using LinkTablesHandler = std::function<bool(db::Connection& linkFile, const QString& tableNames,
                                             const QString& serverSheet)>;

class DataSheetCreator {
  public:
    DataSheetCreator();
    ~DataSheetCreator();
    DataSheetCreator(const DataSheetCreator&) = delete;
    DataSheetCreator& operator=(const DataSheetCreator&) = delete;

    // ------------------------------------------------------------ properties
    int16_t restoreFileNumber() const { return m_restoreFileNumber; }
    void setrestoreFileNumber(int16_t v) { m_restoreFileNumber = v; }
    std::shared_ptr<ds::DataSheet> DataSheet() const { return m_sheet; }
    void setDataSheet(std::shared_ptr<ds::DataSheet> sheet) { m_sheet = std::move(sheet); }
    QString BlankTmplFilePath() const { return m_blankTmpl; }
    void setBlankTmplFilePath(const QString& v) { m_blankTmpl = v.trimmed(); }
    QString SavePath() const { return m_savePath; }
    void setSavePath(const QString& v);
    QString ImportDataSheetPath() const { return m_importPath; }
    void setImportDataSheetPath(const QString& v) { m_importPath = v.trimmed(); }

    bool IsImportPro = false;
    bool IsImportCustomer = false;
    bool IsImportSupplier = false;
    bool IsImportStock = false;
    bool IsImportInPrice = false;
    bool IsImportOutPrice = false;
    bool IsImportSysSet = false;
    bool IsImportPrintTmpl = false;

    DataSheetCreatorEvents events;
    static void setLinkTablesHandler(LinkTablesHandler h);
    static LinkTablesHandler linkTablesHandler();

    // ------------------------------------------------------------ operations
    void AddOptions(const QString& name, const QString& value);
    const DataSheetOptions& Options() const { return m_options; }

    // Creates (record without GUID) or saves (record with GUID) the data sheet. Shows every
    // refusal and failure itself; returns 0 or one of CreateResult.
    int32_t SaveDataSheet(QString& proposedGuid, const QString& serverSheet = QString(),
                          void* owner = nullptr, int32_t number = 0);

    // ------------------------------------------------------------ import steps
    // Public for the import tests and the benchmark; the wizard only calls SaveDataSheet.
    bool IsImportRequested() const;
    bool IsImportNeeded() const;

    // Copies one table from `source` into the file at `targetPath` (see TableImport.cpp).
    int32_t ImportTable(const QString& tableName, db::Connection& source,
                        std::unique_ptr<db::Connection>& target, const QString& targetPath,
                        const QString& description, bool skipCounterUpdate = false,
                        const QVariant& passThrough = QVariant(), const QString& filter = QString(),
                        bool keepRows = false, const QString& sourceTable = QString(),
                        const QString& sourceColumns = QString(),
                        const QString& columnList = QString());
    int BuildInsertSelect(db::Connection& source, const QString& targetPath,
                          const QVariant& passThrough, const QString& tableName,
                          const QString& columnList, const QString& filter,
                          const QString& sourceTable, const QString& sourceColumns);
    static bool ColumnExists(const std::vector<db::ColumnInfo>& columns, const QString& name);
    QString BorrowingCustomerIDs(db::Connection& conn) const;

    // One table of the import run: the table, the message shown while it is copied, and which
    // source rows it takes (empty: all).
    struct ImportStep {
        QString table;
        QString description;
        QString filter;
    };
    // The tables the current selections copy from `source`, in the order they are copied (the
    // opening stock, when selected, follows them).
    std::vector<ImportStep> ImportPlan(db::Connection& source) const;

    // The import run of a new sheet: every selected table, then the opening stock. The target
    // connection is closed afterwards.
    int32_t RunImport(std::unique_ptr<db::Connection>& target, const QString& targetPath);

    // Both opening-stock bills (1 inbound, 2 outbound) from the stock views of `views`, written
    // into the file at `targetPath` in one transaction; `bills` (the creator's connection to that
    // file) is closed first.
    void importStockThenCreateBProEntBill(db::Connection& views,
                                          std::unique_ptr<db::Connection>& bills,
                                          const QString& targetPath);

  private:
    struct Run;
    struct Refusal;
    int32_t refuse(const QString& text, MsgIcon icon, const QString& title, int32_t code);
    int32_t refuse(const Refusal& r);
    int32_t validate(Run& run);
    int32_t writeSheet(Run& run, const QString& newGuid, const QString& serverSheet,
                       QString& savedGuid);
    void writeOwnRecord(db::Connection& book, QString& savedGuid);
    void registerInDataBook(db::Connection& book, const QString& savedGuid);
    // Duplicate name or code, and (with `checkTarget`) a target file taken, checked inside the
    // data book's transaction; raise a Refusal.
    void checkInTransaction(Run& run, db::Connection& book, const QString& guid, bool checkTarget);
    Refusal sameFileName(const Run& run) const;
    int32_t runSteps(Run& run, QString& proposedGuid, const QString& serverSheet);
    int32_t createSheet(Run& run, const QString& proposedGuid, const QString& serverSheet);
    int32_t saveEditedSheet(Run& run, const QString& serverSheet);
    void undoFiles(Run& run, const QString& pathBefore, const QString& versionBefore);
    // A file there, or a database of that name on its server.
    static bool targetTaken(const QString& target);
    bool importSourceThere() const;
    // An edited sheet's own record written in the sheet itself after the registration, where the
    // data book's transaction cannot reach it (a database).
    void writeOwnRecordInPlace();
    int32_t handleError(Run& run, const AppError& e);
    void cleanUp(Run& run);

    int16_t m_restoreFileNumber = 0;
    std::shared_ptr<ds::DataSheet> m_sheet;
    QString m_blankTmpl, m_savePath, m_importPath;
    DataSheetOptions m_options;
};

// True when `name` can stand as one plain file-name component: not empty, not "." or "..",
// no "/", "\" or NUL.
bool IsPlainFileNameComponent(const QString& name);

// The longest data-sheet name (UTF-8 bytes) whose longest derived file name still fits a file
// system allowing `nameMax` bytes per name: the journal of the temporary copy of a backup,
// ".岱衡软件数据备份文件_<name>_V<product>_DB<db>_<yyyyMMdd-HHmmss>-<n>.ztk.<12 hex>.tmp-journal",
// with room for versions of up to 16 bytes and a counter of up to 4 digits.
int MaxSheetNameBytes(int nameMax = 255);

// Why `name` cannot be a data sheet's name (its file, journal, temporary copies and backups are
// all named after it), or empty when it can: one plain file-name component of printable
// characters, short enough for every name derived from it.
QString SheetNameProblem(const QString& name, int nameMax = 255);

}  // namespace ds
