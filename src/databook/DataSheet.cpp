#include "databook/DataSheet.h"

#include <QFileInfo>
#include <QUuid>

#include "app/MainPro.h"
#include "app/modGlobal.h"
#include "databook/dataBookCtler.h"
#include "databook/links/LinkStatus.h"
#include "databook/ops/FileModule.h"
#include "databook/store/SheetStore.h"
#include "platform/Clock.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"
#include "platform/db/jet/JetSql.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("DataSheet");
const QString kMissingText = QStringLiteral("指定的账套文件丢失，无法打开此文件");
const QString kInvalidText = QStringLiteral("非法的岱衡账套文件格式");

// A stored date in any of the forms a registration has held.
QDateTime toDateTime(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
        v.typeId() == QMetaType::LongLong)
        return db::serialToDateTime(v.toDouble());
    const QString t = v.toString().trimmed();
    if (const auto stored = db::storedDateToDateTime(t)) return *stored;
    QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    if (!d.isValid())
        d = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!d.isValid())
        throw AppError(ErrNo::TypeMismatch, kCls,
                       QStringLiteral("类型不匹配 (") + t + QLatin1Char(')'));
    return d;
}

}  // namespace

DataSheet::DataSheet() = default;
DataSheet::~DataSheet() = default;

void DataSheet::setPath(const QString& v) { m_path = NormalizeSlashes(v).trimmed(); }

// ---------------------------------------------------------------- computed from the file

QString DataSheet::RecyclerFileName() const {
    if (SheetStore::isServer(m_recyclerFilePath)) {
        const auto a = db::ServerAddress::parse(m_recyclerFilePath);
        return a ? a->database : QString();
    }
    const QFileInfo fi(m_recyclerFilePath);
    return (!m_recyclerFilePath.isEmpty() && fi.isFile()) ? fi.fileName() : QString();
}

QDateTime DataSheet::DateLastModified() const { return FileState().lastModified; }

double DataSheet::Size2() const { return FileState().megabytes(); }

QString DataSheet::Size() const { return FileState().sizeText(); }

SheetFileState DataSheet::FileState() const { return SheetFileState::of(TruePath()); }

bool DataSheet::SayWhenUnreachable(const QString& where) {
    const SheetFileState state = SheetFileState::of(where);
    if (!state.unreachable()) return false;
    FailureMsgBox(StoreError::Unreachable, state.unreachableText(where), MsgIcon::Exclamation,
                  SheetStore::isServer(where) ? QStringLiteral("服务器不可用")
                                              : QStringLiteral("无法访问账套"));
    return true;
}

bool DataSheet::isFileExists() const {
    // The store's one look. A sheet whose server or share cannot be reached is not there either;
    // callers that must not call it lost ask SayWhenUnreachable first.
    return SheetFileState::of(m_path).exists;
}

bool DataSheet::IsServerSheet() const { return SheetStore::isServer(m_path); }

QString DataSheet::DataSheetFileName() const {
    if (IsServerSheet()) return m_name;
    if (isFileExists()) return QFileInfo(m_path).fileName();
    return m_name + dataBookCtler::DataSheetFileExtend();
}

// ---------------------------------------------------------------- company and options

Bussiness& DataSheet::OwnerBiz() { return *OwnerBizPtr(); }

std::shared_ptr<Bussiness> DataSheet::OwnerBizPtr() {
    if (!m_ownerBiz) m_ownerBiz = std::make_shared<Bussiness>();
    return m_ownerBiz;
}

DataSheetOption DataSheet::GetOption(const QString& code) const {
    if (const DataSheetOption* o = m_options.find(code)) return *o;
    return DataSheetOption{};
}

// ---------------------------------------------------------------- reading

std::unique_ptr<DataSheet> DataSheet::GetData(const QString& path, int32_t& status,
                                              const QString&) {
    const QString p = path.trimmed();
    const bool server = SheetStore::isServer(p);
    if (p.isEmpty() || (!server && !QFileInfo(p).isFile())) {
        MsgBox(MissingFileText(p), MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("账套丢失"));
        status = DataSheetStatus::FileMissing;
        return nullptr;
    }
    dataBookCtler ctler;
    // A client link file is read as one: only there do its linked tables resolve.
    const bool linkFile = !server && QLatin1Char('.') + QFileInfo(p).suffix().toLower() ==
                                         dataBookCtler::DataLinkSheetFileExtend();
    if (!(linkFile ? ctler.IsEftClientDataSheetFile(p) : ctler.IsEftDataSheetFile(p))) {
        MsgBox(kInvalidText, MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("文件格式错误"));
        status = DataSheetStatus::InvalidFile;
        return nullptr;
    }
    auto conn = linkFile ? ctler.OpenLinkDataSheet(p) : ctler.OpenDataSheet(p);
    return GetDataHlp(conn, status);
}

std::unique_ptr<DataSheet> DataSheet::GetDataHlp(std::unique_ptr<db::Connection>& conn,
                                                 int32_t& status) {
    if (!conn) return nullptr;
    try {
        std::unique_ptr<DataSheet> sheet;
        const auto row =
            conn->queryOne(QStringLiteral("SELECT * FROM System_DataSheet  ORDER BY DataSheetID"));
        if (!row) {
            MsgBox(QStringLiteral("账套文件未能初始化"), MsgIcon::Exclamation, MsgButtons::Ok,
                   QStringLiteral("无效账套"));
            status = DataSheetStatus::NotInitialised;
        } else {
            sheet = CopyDataSheetFromRecord(*row);
            sheet->OwnerBiz().setDataSheetGUID(sheet->DataSheetGUID());
            sheet->OwnerBiz().GetData(*conn);
            sheet->setOptions(sheet->GetOptionHelp(conn.get()));
            status = DataSheetStatus::Success;
        }
        conn.reset();
        return sheet;
    } catch (AppError& e) {
        conn.reset();
        e.extendSource(kCls, QStringLiteral("GetDataHlp"));
        throw;
    }
}

namespace {

// The fields of a registration, in the order of kRecordFields.
enum RecordField {
    FId,
    FGuid,
    FBackupType,
    FCode,
    FCreator,
    FDateCreated,
    FIsLocked,
    FIsPublic,
    FIsRecycler,
    FName,
    FOpenMonth,
    FOpenYear,
    FPassword,
    FPath,
    FRemark,
    FSheetType,
    FRecyclerFile,
    FVersion,
    FClientVersion,
    FieldCount
};
const char* const kRecordFields[FieldCount] = {
    "DataSheetID",       "GUID",     "BackupType", "Code",      "Creator",          "DateCreated",
    "IsLocked",          "IsPublic", "IsRecycler", "Name",      "OpenMonth",        "OpenYear",
    "Password",          "Path",     "Remark",     "SheetType", "RecyclerFileName", "sheetVersion",
    "ClientSheetVersion"};

// `get(field)` gives the stored value of a field; null texts read as empty texts. Numbers, dates
// and booleans must hold values, as they always had to.
template <class Get>
void fillRecord(DataSheet& t, const Get& get) {
    auto need = [&](RecordField f) {
        QVariant v = get(f);
        if (v.isNull())
            throw AppError(ErrNo::InvalidUseOfNull, kCls,
                           QStringLiteral("无效使用 Null (") + QLatin1String(kRecordFields[f]) +
                               QLatin1Char(')'));
        return v;
    };
    auto text = [&](RecordField f) {
        const QVariant v = get(f);
        return v.isNull() ? QString() : v.toString();
    };
    auto flag = [&](RecordField f) {
        const QVariant v = need(f);
        if (v.typeId() == QMetaType::QString) {
            const QString x = v.toString().trimmed().toLower();
            return x == QLatin1String("true") || x == QLatin1String("-1") ||
                   x == QLatin1String("1");
        }
        return v.toDouble() != 0;
    };
    t.setID(static_cast<int32_t>(need(FId).toLongLong()));
    t.setDataSheetGUID(text(FGuid));
    t.setBackupType(static_cast<int32_t>(need(FBackupType).toLongLong()));
    t.setCode(text(FCode));
    t.setCreator(text(FCreator));
    t.setDateCreated(toDateTime(need(FDateCreated)));
    t.setIsLocked(flag(FIsLocked));
    t.setIsPublic(flag(FIsPublic));
    t.setIsRecycler(flag(FIsRecycler));
    t.setName(text(FName));
    t.setOriginalName(t.Name());
    t.setOpenMonth(static_cast<int16_t>(need(FOpenMonth).toInt()));
    t.setOpenYear(static_cast<int16_t>(need(FOpenYear).toInt()));
    t.setPassword(text(FPassword));
    t.setPath(text(FPath));
    t.setRemark(text(FRemark));
    t.setSheetType(text(FSheetType));
    t.setRecyclerFilePath(text(FRecyclerFile));
    t.setVersion(text(FVersion));
    t.setClientSheetVersion(text(FClientVersion));
}

}  // namespace

void DataSheet::CopyDataSheetFromRecord(DataSheet& t, const db::Row& row) {
    try {
        fillRecord(
            t, [&row](RecordField f) { return row.value(QString::fromLatin1(kRecordFields[f])); });
    }
    DS_RETHROW(kCls, QStringLiteral("CopyDataSheetFromRecord"))
}

DataSheet::RecordReader::RecordReader(const db::Statement& rows)
    : m_rows(rows), m_at(FieldCount, -1) {
    const int n = rows.columnCount();
    for (int f = 0; f < FieldCount; ++f) {
        const QLatin1String name(kRecordFields[f]);
        for (int i = 0; i < n && m_at[static_cast<size_t>(f)] < 0; ++i)
            if (rows.columnName(i) == name) m_at[static_cast<size_t>(f)] = i;
        for (int i = 0; i < n && m_at[static_cast<size_t>(f)] < 0; ++i)
            if (rows.columnName(i).compare(name, Qt::CaseInsensitive) == 0)
                m_at[static_cast<size_t>(f)] = i;
        if (m_at[static_cast<size_t>(f)] < 0) m_complete = false;
    }
}

void DataSheet::RecordReader::read(DataSheet& t) const {
    // A statement without every field raises as a row does, naming the field.
    if (!m_complete) return CopyDataSheetFromRecord(t, m_rows.row());
    try {
        fillRecord(t, [this](RecordField f) { return m_rows.value(m_at[static_cast<size_t>(f)]); });
    }
    DS_RETHROW(kCls, QStringLiteral("CopyDataSheetFromRecord"))
}

std::unique_ptr<DataSheet> DataSheet::CopyDataSheetFromRecord(const db::Row& row) {
    auto sheet = std::make_unique<DataSheet>();
    CopyDataSheetFromRecord(*sheet, row);
    return sheet;
}

// ---------------------------------------------------------------- writing

QString DataSheet::Save(db::Connection& conn, const QString& keyGuid, const QString& newGuid,
                        const QString& schema) {
    const QString table = schema + QStringLiteral("System_DataSheet");
    const QString key = keyGuid.trimmed();
    const auto existing = key.isEmpty()
                              ? conn.queryOne(QStringLiteral("SELECT DataSheetID,[GUID] FROM ") +
                                                  table + QStringLiteral("  WHERE DataSheetID = ?"),
                                              {m_id})
                              : conn.queryOne(QStringLiteral("SELECT DataSheetID,[GUID] FROM ") +
                                                  table + QStringLiteral("  WHERE [GUID]= ?"),
                                              {key});

    QString guid;
    if (!existing) {
        const QVariant next =
            conn.scalar(QStringLiteral("SELECT MAX(DataSheetID) + 1 AS newID FROM ") + table);
        m_id = next.isNull() ? 1 : static_cast<int32_t>(next.toLongLong());
        if (!newGuid.trimmed().isEmpty())
            guid = newGuid.trimmed();
        else if (!key.isEmpty())
            guid = key;
        else
            guid = GenGuid();
        m_dateCreated = Clock::now();
        m_dateCreated.setTime(QTime(m_dateCreated.time().hour(), m_dateCreated.time().minute(),
                                    m_dateCreated.time().second()));
        conn.execute(QStringLiteral("INSERT INTO ") + table +
                         QStringLiteral(" (DataSheetID, DateCreated, [GUID]) VALUES (?,?,?)"),
                     {m_id, m_dateCreated, guid});
    } else {
        guid = existing->text(QStringLiteral("GUID"));
    }

    setDataSheetGUID(guid);
    OwnerBiz().setDataSheetGUID(guid);
    OwnerBiz().setDataSheetID(m_id);

    QString sql = QStringLiteral("UPDATE ") + table +
                  QStringLiteral(
                      " SET Name=?, Code=?, Path=?, Remark=?, SheetType=?, IsPublic=?, "
                      "sheetVersion=?");
    QVariantList params = {m_name, m_code, m_path, m_remark, m_sheetType, m_isPublic, m_version};
    // An empty client version never clears the one a link sheet carries.
    if (!m_clientSheetVersion.isEmpty()) {
        sql += QStringLiteral(", ClientSheetVersion=?");
        params << m_clientSheetVersion;
    }
    sql += QStringLiteral(" WHERE [GUID]=?");
    params << guid;
    conn.execute(sql, params);
    return guid;
}

void DataSheet::UpdateOption(const DataSheetOption& option, db::Connection& conn) {
    try {
        conn.execute(QStringLiteral("UPDATE SystemSet SET [Values]=? WHERE [Code]=?"),
                     {option.Values.trimmed(), option.Code.trimmed()});
    }
    DS_RETHROW(kCls, QStringLiteral("UpdateOption"))
}

DataSheetOptions DataSheet::GetOptionHelp(db::Connection* conn) {
    try {
        DataSheetOptions options;
        if (!conn) return options;
        for (const auto& row :
             conn->query(QStringLiteral("SELECT [Values],[Code] FROM [SystemSet]"))) {
            DataSheetOption o;
            o.Values = row.value(0).isNull() ? QString() : row.value(0).toString();
            o.Code = row.text(QStringLiteral("Code"));
            options.add(o);
        }
        return options;
    }
    DS_RETHROW(kCls, QStringLiteral("GetOption"))
}

// ---------------------------------------------------------------- opening

int32_t DataSheet::OpenDataSheet(QObject* owner) {
    if (m_isRecycler) {
        const MsgAnswer a = MsgBox(
            QStringLiteral("回收站的账套文件不能直接打开。请撤消删除后，再重试。\r\n\r\n"
                           "立即撤消删除，还原该账套吗？"),
            MsgIcon::Exclamation, MsgButtons::YesNo, QStringLiteral("无法直接打开回收站账套"));
        if (a != MsgAnswer::Yes) return DataSheetStatus::InRecycler;
        if (!UndoDel(owner)) return DataSheetStatus::InRecycler;
    }
    if (SayWhenUnreachable()) return DataSheetStatus::Unreachable;
    if (!isFileExists()) {
        MsgBox(MissingFileText(m_path), MsgIcon::Critical, MsgButtons::Ok,
               QStringLiteral("账套丢失"));
        return DataSheetStatus::FileMissing;
    }
    if (IsLinkSheet()) {
        // A link file and its server file are checked apart: a server share that is gone must
        // not make the sound link file look damaged.
        const int32_t status = LinkStatus::CheckBeforeOpen(*this);
        if (status != DataSheetStatus::Success) return status;
    } else if (dataBookCtler ctler; !ctler.IsEftDataSheetFile(m_path)) {
        MsgBox(kInvalidText, MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("文件格式错误"));
        return DataSheetStatus::InvalidFile;
    }
    // The launcher has told the user why the main program did not start; the caller must not
    // act as if it had (the list window stays open).
    if (!MainPro().ExecuteMainPro(m_path)) return DataSheetStatus::LaunchFailed;
    return DataSheetStatus::Success;
}

QString DataSheet::MissingFileText(const QString& path) {
    if (path.trimmed().isEmpty()) return kMissingText;
    return kMissingText + QStringLiteral("：\r\n\r\n") +
           db::ServerAddress::readable(path.trimmed());
}

QString DataSheet::GetCreateSheetType(int32_t kind) {
    switch (kind) {
        case 1:
            return QStringLiteral("工作账套");
        case 2:
            return QStringLiteral("示例账套");
        default:
            return QString();
    }
}

QString DataSheet::GenGuid() {
    const QUuid u = QUuid::createUuid();
    if (u.isNull()) return QString();
    QString s = QStringLiteral("%1%2%3")
                    .arg(u.data1, 8, 16, QLatin1Char('0'))
                    .arg(u.data2, 4, 16, QLatin1Char('0'))
                    .arg(u.data3, 4, 16, QLatin1Char('0'));
    for (unsigned char b : u.data4) s += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    return s.toUpper();
}

}  // namespace ds
