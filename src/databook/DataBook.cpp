#include "databook/DataBook.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <optional>

#include "app/AppState.h"
#include "app/modGlobal.h"
#include "databook/ops/FileModule.h"
#include "databook/ops/PendingFileOps.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/SheetStore.h"
#include "platform/ProgramFolder.h"
#include "platform/db/Connection.h"
#include "platform/fs/InUseLock.h"

namespace ds {

std::unique_ptr<DataBook> gDataBook;

namespace {

const QString kCls = QStringLiteral("DataBook");

// Filters shared by the registry queries; client link sheets never show in the registry.
QString filterText(bool includeRecycled, bool includeHidden,
                   const QString& guidFilter = QString()) {
    QString f;
    if (!includeRecycled) f += QStringLiteral(" AND IsRecycler=FALSE");
    if (!includeHidden) f += QStringLiteral(" AND IsPublic=TRUE");
    f += guidFilter;
    // A client installation lists its link sheets and nothing else.
    if (gMainProKind == 3)
        f += QStringLiteral(" AND ([ClientSheetVersion] IS NOT NULL AND [ClientSheetVersion]<>'')");
    else
        f += QStringLiteral(" AND ([ClientSheetVersion] IS NULL OR [ClientSheetVersion]='')");
    return f;
}

// The GUIDs read so far, as 64-bit hashes of their upper-case text in one open-addressed array:
// the duplicate check of a long registry costs a probe of one cache line per row.
class SeenGuids {
  public:
    // False when the hash of `guid` was seen before.
    bool insert(const QString& guid) {
        quint64 h = qHash(guid.toUpper(), 0x9e3779b97f4a7c15ULL);
        if (h == 0) h = 1;  // 0 marks a free slot
        if ((m_used + 1) * 2 > m_slots.size()) grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == h) return false;
            if (m_slots[i] == 0) {
                m_slots[i] = h;
                ++m_used;
                return true;
            }
        }
    }

  private:
    void grow() {
        std::vector<quint64> old(std::max<size_t>(1024, m_slots.size() * 2));
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (quint64 h : old) {
            if (h == 0) continue;
            size_t i = h & mask;
            while (m_slots[i] != 0) i = (i + 1) & mask;
            m_slots[i] = h;
        }
    }

    std::vector<quint64> m_slots;
    size_t m_used = 0;
};

void ensureFolder(const QString& path) {
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        throw AppError(ErrNo::PathNotValid, kCls,
                       QStringLiteral("无法创建文件夹“") + path + QStringLiteral("”。"));
}

}  // namespace

DataBook::DataBook() { Init(); }
DataBook::~DataBook() = default;

// ---------------------------------------------------------------- collection

DataBook::SheetPtr DataBook::item(const QString& key) const {
    for (const auto& s : m_sheets)
        if (s->DataSheetGUID().compare(key, Qt::CaseInsensitive) == 0) return s;
    return nullptr;
}

DataBook::SheetPtr DataBook::item(int position) const {
    if (position < 1 || position > Count()) return nullptr;
    return m_sheets[static_cast<size_t>(position - 1)];
}

void DataBook::Remove(const QString& key) {
    for (auto it = m_sheets.begin(); it != m_sheets.end(); ++it)
        if ((*it)->DataSheetGUID().compare(key, Qt::CaseInsensitive) == 0) {
            m_sheets.erase(it);
            return;
        }
}

void DataBook::Remove(int position) {
    if (position >= 1 && position <= Count()) m_sheets.erase(m_sheets.begin() + (position - 1));
}

// ---------------------------------------------------------------- folders

void DataBook::Init() {
    ensureFolder(Path());
    ensureFolder(DataSheetsSavPath());
    ensureFolder(DataSheetTmplsSavePath());
}

QString DataBook::Path() const {
    return NormalizeSlashes(programFolder() + QStringLiteral("/DataBook/"));
}
QString DataBook::FullPath() const { return Path() + QStringLiteral("DataBook.ztb"); }
QString DataBook::DataSheetsSavPath() const { return Path() + QStringLiteral("DataSheets/"); }
QString DataBook::DataSheetTmplsSavePath() const {
    return Path() + QStringLiteral("DataSheetTmpls/");
}
bool DataBook::IsExits() const { return QFileInfo(FullPath()).isFile(); }

// ---------------------------------------------------------------- queries

bool DataBook::IsEmpty(bool includeRecycled, bool includeHidden) {
    if (m_emptyKnown) return m_empty;
    try {
        auto book = m_ctler.OpenDataBook();
        if (!book) return false;
        const QVariant n = book->scalar(
            QStringLiteral("SELECT COUNT(DataSheetID) FROM System_DataSheet WHERE 1=1 ") +
            filterText(includeRecycled, includeHidden));
        m_empty = n.isNull() || n.toLongLong() == 0;
        m_emptyKnown = true;
        return m_empty;
    }
    DS_RETHROW(kCls, QStringLiteral("IsEmpty"))
}

void DataBook::Load(db::Statement& rows,
                    const std::function<void(const SheetPtr&, const db::Statement&)>& each) {
    // The schema keeps GUIDs unique regardless of case; a data book without that index still
    // fails here rather than list a sheet twice. Rows become records as they are read, so a
    // large registry is never held twice in memory.
    const DataSheet::RecordReader reader(rows);
    std::vector<SheetPtr> loaded;
    SeenGuids seen;
    while (rows.next()) {
        auto sheet = std::make_shared<DataSheet>();  // one allocation with its count
        reader.read(*sheet);
        // Upper case: the form GUIDs are made in, so mostly no copy is needed.
        if (!seen.insert(sheet->DataSheetGUID())) {
            const QString key = sheet->DataSheetGUID();
            for (const auto& earlier : loaded)
                if (earlier->DataSheetGUID().compare(key, Qt::CaseInsensitive) == 0)
                    throw AppError(ErrNo::KeyInUse, kCls,
                                   QStringLiteral("此键已经与该集合的一个元素相关联 (") + key +
                                       QLatin1Char(')'));
        }
        if (each) each(sheet, rows);
        loaded.push_back(std::move(sheet));
    }
    m_sheets = std::move(loaded);
}

void DataBook::SearchDataSheets(bool includeRecycled, bool includeHidden, const QString& guid) {
    try {
        QVariantList params;
        QString guidFilter;
        if (!guid.trimmed().isEmpty()) {
            guidFilter = QStringLiteral(" AND [GUID]=?");
            params << guid;
        }
        auto book = m_ctler.OpenDataBook();
        if (!book) return;
        auto rows = book->prepare(QStringLiteral("SELECT * FROM System_DataSheet WHERE 0=0 ") +
                                  filterText(includeRecycled, includeHidden, guidFilter) +
                                  QStringLiteral(" ORDER BY DataSheetID"));
        rows.bindAll(params);
        Load(rows, {});
    }
    DS_RETHROW(kCls, QStringLiteral("SearchDataSheets"))
}

namespace {

// The registry with each sheet's company name and newest backup times (the record's times are
// texts in this form), joined on the GUID in upper case.
const QString kBackupTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString listSql(const QString& filter, bool withCompanies, bool withBackups) {
    QString columns = QStringLiteral("SELECT d.*");
    QString from = QStringLiteral("System_DataSheet AS d");
    if (withCompanies) {
        columns += QStringLiteral(", c.CompanyName AS ListCompany");
        from += QStringLiteral(
            " LEFT JOIN (SELECT UCASE(TRIM(DataSheetGUID)) AS CG, MAX(TRIM(Name)) AS CompanyName "
            "FROM CompanyInfo WHERE Name<>'' GROUP BY UCASE(TRIM(DataSheetGUID))) AS c "
            "ON c.CG=UCASE(d.[GUID])");
    }
    if (withBackups) {
        columns += QStringLiteral(
            ", b.LatestBackup AS ListLatestBackup, b.LatestDrilled AS ListLatestDrilled");
        from = QLatin1Char('(') + from +
               QStringLiteral(
                   ") LEFT JOIN (SELECT UCASE(DataSheetGUID) AS BG, MAX(BackupTime) AS "
                   "LatestBackup, MAX(IIF(DrillOk=TRUE, BackupTime, NULL)) AS LatestDrilled "
                   "FROM backupLog GROUP BY UCASE(DataSheetGUID)) AS b ON b.BG=UCASE(d.[GUID])");
    }
    return columns + QStringLiteral(" FROM ") + from + QStringLiteral(" WHERE 0=0 ") + filter +
           QStringLiteral(" ORDER BY d.DataSheetID");
}

QDateTime backupTime(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    return QDateTime::fromString(v.toString(), kBackupTimeFormat);
}

}  // namespace

void DataBook::SearchDataSheetsForList(
    bool includeRecycled, bool includeHidden,
    const std::function<void(const SheetPtr&, const ListExtras&)>& each) {
    try {
        const QString filter = filterText(includeRecycled, includeHidden);
        auto book = m_ctler.OpenDataBook();
        if (!book) return;
        // A data book made before the companies or the backup record lists none of them.
        const bool withCompanies = book->tableExists(QStringLiteral("CompanyInfo"));
        const bool withBackups = book->tableExists(QStringLiteral("backupLog"));
        std::optional<db::Statement> rows;
        try {
            rows.emplace(book->prepare(listSql(filter, withCompanies, withBackups)));
        } catch (const AppError& e) {
            // A record laid out before its later columns: the list shows no backups until a
            // backup is recorded (which completes the table).
            if (!withBackups) throw;
            qWarning().noquote() << "backupLog:" << e.description();
            rows.emplace(book->prepare(listSql(filter, withCompanies, false)));
        }
        int company = -1, backup = -1, drilled = -1;
        bool found = false;
        Load(*rows, [&](const SheetPtr& sheet, const db::Statement& row) {
            if (!found)
                for (int i = 0; i < row.columnCount(); ++i) {
                    const QString name = row.columnName(i);
                    if (name == QLatin1String("ListCompany")) company = i;
                    if (name == QLatin1String("ListLatestBackup")) backup = i;
                    if (name == QLatin1String("ListLatestDrilled")) drilled = i;
                }
            found = true;
            ListExtras x;
            if (company >= 0) {
                const QVariant c = row.value(company);
                if (!c.isNull()) x.company = c.toString();
            }
            if (backup >= 0) x.lastBackup = backupTime(row.value(backup));
            if (drilled >= 0) x.lastDrilled = backupTime(row.value(drilled));
            each(sheet, x);
        });
    }
    DS_RETHROW(kCls, QStringLiteral("SearchDataSheets"))
}

void DataBook::ForEachDataSheet(bool includeRecycled, bool includeHidden,
                                const std::function<void(std::unique_ptr<DataSheet>&)>& each) {
    try {
        auto book = m_ctler.OpenDataBook();
        if (!book) return;
        const QString filter = filterText(includeRecycled, includeHidden);
        auto rows = book->prepare(QStringLiteral("SELECT * FROM System_DataSheet WHERE 0=0 ") +
                                  filter + QStringLiteral(" ORDER BY DataSheetID"));
        // Only a hash of each GUID is kept; a hash seen before is a duplicate once the registry
        // confirms it (two different GUIDs sharing a hash are still listed).
        SeenGuids seen;
        const DataSheet::RecordReader reader(rows);
        auto sheet = std::make_unique<DataSheet>();
        while (rows.next()) {
            if (!sheet) sheet = std::make_unique<DataSheet>();
            reader.read(*sheet);
            const QString guid = sheet->DataSheetGUID();
            if (!seen.insert(guid) &&
                book->scalar(QStringLiteral("SELECT COUNT(DataSheetID) FROM System_DataSheet "
                                            "WHERE 0=0 ") +
                                 filter + QStringLiteral(" AND UCASE([GUID])=?"),
                             {guid.toUpper()})
                        .toLongLong() > 1)
                throw AppError(
                    ErrNo::KeyInUse, kCls,
                    QStringLiteral("此键已经与该集合的一个元素相关联 (") + guid + QLatin1Char(')'));
            each(sheet);
        }
    }
    DS_RETHROW(kCls, QStringLiteral("ForEachDataSheet"))
}

DataBook::SheetPtr DataBook::IsDataSheetExists(const QString& path) {
    try {
        if (path.trimmed().isEmpty() || !QFileInfo(path).isFile()) return nullptr;
        auto book = m_ctler.OpenDataBook();
        if (!book) return nullptr;
        // File names are case-sensitive here: the stored path must match exactly.
        const auto row = book->queryOne(
            QStringLiteral("SELECT * FROM System_DataSheet WHERE Path=? COLLATE BINARY"),
            {NormalizeSlashes(path)});
        if (!row) return nullptr;
        return DataSheet::CopyDataSheetFromRecord(*row);
    }
    DS_RETHROW(kCls, QStringLiteral("IsDataSheetExists"))
}

QString DataBook::GetMaxDataSheetCode() {
    try {
        qint64 n = 1;
        if (auto book = m_ctler.OpenDataBook()) {
            const QVariant v = book->scalar(
                QStringLiteral("SELECT MAX(DataSheetID) + 1 AS newID FROM System_DataSheet"));
            if (!v.isNull()) n = v.toLongLong();
        }
        return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
    }
    DS_RETHROW(kCls, QStringLiteral("GetMaxDataSheetCode"))
}

int32_t DataBook::OpenRecyclerFolder(const QString& path) {
    try {
        if (!path.isEmpty() && QFileInfo(path).isFile())
            host().revealInFileManager(path, true);
        else
            host().revealInFileManager(m_ctler.DataRecyclerFolder(), false);
        return DataSheetStatus::Success;
    } catch (const AppError& e) {
        MsgBox(e.description(), MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("打开出错"));
        return 0;
    }
}

int32_t DataBook::OpenFolder(const QString& path) {
    try {
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            host().revealInFileManager(path, true);
            return DataSheetStatus::Success;
        }
        MsgBox(DataSheet::MissingFileText(path), MsgIcon::Critical, MsgButtons::Ok,
               QStringLiteral("账套文件丢失"));
        return DataSheetStatus::FileMissing;
    } catch (const AppError& e) {
        MsgBox(e.description(), MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("打开出错"));
        return 0;
    }
}

int32_t DataBook::FixedDataSheet(const QString& path) {
    if (DataSheet::SayWhenUnreachable(path)) return DataSheetStatus::Unreachable;
    bool there = false;
    try {
        there = !path.isEmpty() && SheetStore::of(path).exists(path);
    } catch (const AppError& e) {
        const SheetStore::Told told = SheetStore::of(path).repairFailure(path, e);
        FailureMsgBox(e.number(), told.text, told.icon, told.title);
        return DataSheetStatus::RepairFailed;
    }
    if (there)
        return m_ctler.FixDataSheet(path) ? DataSheetStatus::Success
                                          : DataSheetStatus::RepairFailed;
    FailureMsgBox(ErrNo::FileNotFound, DataSheet::MissingFileText(path), MsgIcon::Critical,
                  QStringLiteral("账套丢失"));
    return DataSheetStatus::FileMissing;
}

bool DataBook::ValidateRestoreDataSheet(const QString& path, SheetPtr& existing) {
    try {
        if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
        const QString ext = QLatin1Char('.') + QFileInfo(path).suffix().toLower();
        if (ext == dataBookCtler::DataSheetFileExtend().toLower()) {
            existing = IsDataSheetExists(path);
            if (existing) {
                FailureMsgBox(ErrNo::FileAlreadyExists,
                              QStringLiteral("指定的待恢复账套已经存在，请检查。"),
                              MsgIcon::Exclamation, QStringLiteral("提示"));
                return false;
            }
        }
        if (!m_ctler.IsEftDataSheetFile(path)) {
            existing.reset();
            FailureMsgBox(ErrNo::FileMissingOrNotDb, QStringLiteral("不可识别的文件格式"),
                          MsgIcon::Critical, QStringLiteral("无效文件"));
            return false;
        }
        return true;
    } catch (const AppError& e) {
        FailureMsgBox(e.number(),
                      QStringLiteral("恢复备份文件时发生异常。\r\n\r\n") + e.description(),
                      MsgIcon::Critical, QStringLiteral("恢复失败"));
        return false;
    }
}

bool DataBook::IsRepeat(const QString& column, const QString& value, const QString& excludeGuid,
                        const QString& prefix, QString& note, const char* op) {
    try {
        auto book = m_ctler.OpenDataBook();
        if (!book) return false;
        return IsRepeat(*book, column, value, excludeGuid, prefix, note, op);
    }
    DS_RETHROW(kCls, QString::fromLatin1(op))
}

bool DataBook::IsRepeat(db::Connection& book, const QString& column, const QString& value,
                        const QString& excludeGuid, const QString& prefix, QString& note,
                        const char* op) {
    try {
        std::optional<db::Row> row;
        if (!excludeGuid.isEmpty())
            row = book.queryOne(QStringLiteral("SELECT TOP 1 DataSheetID,IsPublic,IsRecycler FROM "
                                               "System_DataSheet WHERE  [GUID]<>? AND  [") +
                                    column + QStringLiteral("]=?"),
                                {excludeGuid, value.trimmed()});
        else
            row = book.queryOne(
                QStringLiteral(
                    "SELECT TOP 1 DataSheetID,IsPublic,IsRecycler FROM System_DataSheet WHERE [") +
                    column + QStringLiteral("]=?"),
                {value.trimmed()});
        if (!row) return false;
        const bool hidden = !row->boolean(QStringLiteral("IsPublic"));
        const bool recycled = row->boolean(QStringLiteral("IsRecycler"));
        QString remark;
        if (hidden && recycled)
            remark = QStringLiteral("（注意：原账套已被隐藏并放入回收站）");
        else if (hidden)
            remark = QStringLiteral("（注意：原账套已被隐藏）");
        else if (recycled)
            remark = QStringLiteral("（注意：原账套已被放入回收站）");
        note = prefix + remark + QStringLiteral("。");
        return true;
    }
    DS_RETHROW(kCls, QString::fromLatin1(op))
}

bool DataBook::IsDataSheetNameRepeat(const QString& name, const QString& excludeGuid,
                                     QString& note) {
    return IsRepeat(QStringLiteral("name"), name, excludeGuid, QStringLiteral("账套名称重复"), note,
                    "IsDataSheetNameRepeat");
}

bool DataBook::IsDataSheetCodeRepeat(const QString& code, const QString& excludeGuid,
                                     QString& note) {
    return IsRepeat(QStringLiteral("Code"), code, excludeGuid, QStringLiteral("账套代号有重复"),
                    note, "IsDataSheetCodeRepeat");
}

bool DataBook::IsDataSheetNameRepeat(db::Connection& book, const QString& name,
                                     const QString& excludeGuid, QString& note) {
    return IsRepeat(book, QStringLiteral("name"), name, excludeGuid, QStringLiteral("账套名称重复"),
                    note, "IsDataSheetNameRepeat");
}

bool DataBook::IsDataSheetCodeRepeat(db::Connection& book, const QString& code,
                                     const QString& excludeGuid, QString& note) {
    return IsRepeat(book, QStringLiteral("Code"), code, excludeGuid,
                    QStringLiteral("账套代号有重复"), note, "IsDataSheetCodeRepeat");
}

std::unique_ptr<DataSheet> DataBook::CreateServerDataSheet(const QString& serverPath) {
    return m_ctler.ReadServerDataSheet(serverPath);
}

QStringList DataBook::FindDataSheetFiles(const QString& folder) {
    const QString f = folder.trimmed();
    if (f.isEmpty() || !QFileInfo(f).isDir()) {
        MsgBox(QStringLiteral("指定文件夹不存在,请重试"), MsgIcon::Exclamation, MsgButtons::Ok,
               QStringLiteral("系统提示"));
        return {};
    }
    QStringList files;
    const QString ext = dataBookCtler::DataSheetFileExtend();
    QDirIterator it(f, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        if (QLatin1Char('.') + fi.suffix().toLower() == ext)
            files << NormalizeSlashes(fi.filePath());
    }
    return files;
}

void DataBook::RemoveSameDataSheet(const QString& name, const QString& guid) {
    try {
        auto book = m_ctler.OpenDataBook();
        if (!book) return;
        const QString condition = QStringLiteral(" WHERE name=? OR [GUID]=?");
        const QVariantList params = {name.trimmed(), guid.trimmed()};
        QStringList files;
        for (const auto& row : book->query(
                 QStringLiteral("SELECT DataSheetID,[GUID],name,Path FROM System_DataSheet") +
                     condition,
                 params)) {
            const QString p = row.text(QStringLiteral("Path"));
            if (!p.isEmpty() && QFileInfo(p).isFile()) files << p;
        }
        // Nothing is removed while any of these files is in use.
        for (const auto& p : files)
            if (InUseLock::isInUse(p))
                throw AppError(ErrNo::PermissionDenied, kCls,
                               QStringLiteral("文件正在使用中: ") + p);
        for (const auto& p : files)
            if (!QFileInfo(QFileInfo(p).absolutePath()).isWritable())
                throw AppError(ErrNo::PermissionDenied, kCls, QStringLiteral("拒绝的权限: ") + p);
        // The registrations go first, each file with a record of its removal; the files only once
        // that is committed (the recovery removes them should this stop half-way).
        std::vector<PendingFileOp> removals;
        {
            PendingFileOps::ensureTable(*book);
            db::Transaction t(*book);
            book->execute(QStringLiteral("DELETE * FROM System_DataSheet") + condition, params);
            for (const auto& p : files) {
                PendingFileOp op;
                op.token = QUuid::createUuid().toString(QUuid::Id128);
                op.lockKey = SheetFileOperation::fileKey(p);
                op.kind = QStringLiteral("delete");
                op.state = PendingFileOp::Committed;
                op.oldFile = p;
                PendingFileOps::insert(*book, op);
                removals.push_back(op);
            }
            t.commit();
        }
        for (const auto& op : removals) PendingFileOps::settle(*book, op);
    } catch (AppError& e) {
        e.setDescription(QStringLiteral("移除同名账套失败。\r\n\r\n错误描述:") + e.description());
        e.extendSource(kCls, QStringLiteral("RemoveSameDataSheet"));
        throw;
    }
}

}  // namespace ds
