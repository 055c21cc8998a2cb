#include "databook/dataBookCtler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "app/AppState.h"
#include "app/ServerInstallation.h"
#include "app/modGlobal.h"
#include "databook/ops/FileModule.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/SheetStore.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/db/Maintenance.h"
#include "platform/db/ServerAddress.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("dataBookCtler");

QString ensureFolder(const QString& path) {
    QDir d(path);
    if (!d.exists() && !QDir().mkpath(path)) {
        throw AppError(ErrNo::PathNotValid, kCls,
                       QStringLiteral("无法创建文件夹“") + path + QStringLiteral("”。"));
    }
    return QFileInfo(path).canonicalFilePath();
}

db::Credentials account(const char* userKey, const char* defUser, const char* pwKey,
                        const char* defPw) {
    db::Credentials c;
    c.user =
        Settings::get(QStringLiteral("Security"), QLatin1String(userKey), QLatin1String(defUser));
    c.password =
        Settings::get(QStringLiteral("Security"), QLatin1String(pwKey), QLatin1String(defPw));
    return c;
}

}  // namespace

db::Credentials SecurityAccounts::DataSheet() {
    return account("DataSheetUser", "rorovozedi", "DataSheetPassword", "370958");
}
db::Credentials SecurityAccounts::LinkSheet() {
    return account("LinkSheetUser", "pm", "LinkSheetPassword", "61837");
}
db::Credentials SecurityAccounts::DataBook() {
    return account("DataBookUser", "administrator", "DataBookPassword", "209746");
}

// ---------------------------------------------------------------- folders

QString dataBookCtler::DataSaveRootFolder() const {
    return ensureFolder(programFolder() + QStringLiteral("//DataBook"));
}

QString dataBookCtler::DataRecyclerFolder() const {
    return ensureFolder(DataSaveRootFolder() + QStringLiteral("//Recycler"));
}

QString dataBookCtler::DBTemplateFilesFolder() const {
    return ensureFolder(DataSaveRootFolder() + QStringLiteral("//DataSheetTmpls"));
}

QString dataBookCtler::DBFilesFolder() const {
    const QString stored =
        Settings::get(QStringLiteral("DataCfg"), QStringLiteral("DataSheetDftPath"));
    if (!stored.isEmpty() && QFileInfo(stored).isDir()) return stored;
    return ensureFolder(DataSaveRootFolder() + QStringLiteral("//DataSheets"));
}

void dataBookCtler::SaveDBFileFolder(const QString& path) const {
    const QString p = path.trimmed();
    if (!p.isEmpty() && QFileInfo(p).isDir())
        Settings::set(QStringLiteral("DataCfg"), QStringLiteral("DataSheetDftPath"), p);
}

QString dataBookCtler::DBBlankTmplFilePath() const {
    const QString p = DBTemplateFilesFolder() + QStringLiteral("//blank.ztt");
    return QFileInfo(p).isFile() ? QFileInfo(p).canonicalFilePath() : QString();
}

QString dataBookCtler::DBClientBlankTmplFilePath() const {
    const QString p = PathJoin(DBTemplateFilesFolder(), QStringLiteral("client_blank.ztt"));
    return QFileInfo(p).isFile() ? QFileInfo(p).canonicalFilePath() : QString();
}

QString dataBookCtler::DBBlankTmplFileDefaultPath() const {
    return DBTemplateFilesFolder() + QStringLiteral("/blank.ztt");
}

QString dataBookCtler::DBSampleTmplFileDefaultPath() const {
    return DBTemplateFilesFolder() + QStringLiteral("/sample.ztt");
}

QString dataBookCtler::DataBookFullPath() const {
    return programFolder() + QStringLiteral("/DataBook/DataBook.ztb");
}

// ---------------------------------------------------------------- credentials

void dataBookCtler::GetDataSheetSecInfo(QString& user, QString& password,
                                        QString& workgroupFile) const {
    const auto c = SecurityAccounts::DataSheet();
    user = c.user;
    password = c.password;
    workgroupFile = PathJoin(DataSaveRootFolder(), QStringLiteral("DataSheet.ztw"));
}

db::Credentials dataBookCtler::LinkSheetSecInfo() const {
    auto c = SecurityAccounts::LinkSheet();
    c.workgroupFile = DataSaveRootFolder() + QStringLiteral("/DataSheet.ztw");
    return c;
}

QString dataBookCtler::GetOLEDBProviderStr(const QString& dataSource) const {
    QString user, password, wg;
    GetDataSheetSecInfo(user, password, wg);
    QString s = QStringLiteral(
        "Provider=Microsoft.Jet.OLEDB.4.0;User ID={0};Password={1};Data Source={2};"
        "Persist Security Info=TRUE;Jet OLEDB:System database={3};");
    s.replace(QStringLiteral("{0}"), user);
    s.replace(QStringLiteral("{1}"), password);
    s.replace(QStringLiteral("{2}"), dataSource);
    s.replace(QStringLiteral("{3}"), wg);
    return s;
}

// ---------------------------------------------------------------- opening

dataBookCtler::ConnectionPtr dataBookCtler::OpenSecuredDatabase(
    const QString& path, const QString& user, const QString& password, const QString& workgroupFile,
    db::LinkedSources linked, int busyTimeoutMs) {
    m_lastOpenErrors.clear();
    try {
        // A data sheet on a database server: the installation says how to log in.
        if (db::ServerAddress::isServerAddress(path))
            return db::Connection::openServer(path, InstallationServer().login());
        if (!QFileInfo(path).isFile()) {
            FailureMsgBox(ErrNo::FileNotFound,
                          QStringLiteral("指定的账套文件 ") + path + QStringLiteral(" 不存在"),
                          MsgIcon::Exclamation, QStringLiteral("文件丢失"));
            return nullptr;
        }
        QString wg = workgroupFile.trimmed().isEmpty()
                         ? DataSaveRootFolder() + QStringLiteral("/DataBook.ztw")
                         : workgroupFile;
        if (!QFileInfo(wg).isFile()) {
            FailureMsgBox(ErrNo::WorkgroupMissing,
                          wg + QStringLiteral(" 系统文件 ") + wg +
                              QStringLiteral(" 丢失，无法打开指定账套文件 ") + path,
                          MsgIcon::Critical, QStringLiteral("系统文件丢失"));
            return nullptr;
        }
        wg = QFileInfo(wg).canonicalFilePath();
        return db::Connection::open(path, db::Credentials{user, password, wg}, linked,
                                    busyTimeoutMs);
    } catch (const AppError& e) {
        m_lastOpenErrors.push_back({QString::number(e.number()), e.description()});
        // The engine's reason, before it is translated into the three open errors below.
        host().noteFailure(e.number());
        AppError out(
            OpenError::ConnectFailed, e.source(),
            QStringLiteral("数据环境连接失败！系统无法启动！\r\n\r\n原因:") + e.description());
        if (e.number() == ErrNo::FileMissingOrNotDb)
            out = AppError(OpenError::MissingOrDamaged, e.source(),
                           QStringLiteral("指定的数据文件不存在或者数据文件被破坏！系统无法启动"));
        else if (e.number() == ErrNo::AuthFailed)
            out = AppError(OpenError::NoPermission, e.source(), QStringLiteral("没有权限"));
        out.setEngineText(e.engineText());  // for the error report
        throw out;
    }
}

dataBookCtler::ConnectionPtr dataBookCtler::OpenDataSheet(const QString& path) {
    try {
        QString user, password, wg;
        GetDataSheetSecInfo(user, password, wg);
        return OpenSecuredDatabase(path, user, password, wg);
    }
    DS_RETHROW(kCls, QStringLiteral("OpenDataSheet"))
}

dataBookCtler::ConnectionPtr dataBookCtler::OpenLinkDataSheet(const QString& path) {
    try {
        const auto c = LinkSheetSecInfo();
        return OpenSecuredDatabase(path, c.user, c.password, c.workgroupFile,
                                   db::LinkedSources::Attach);
    }
    DS_RETHROW(kCls, QStringLiteral("OpenLinkDataSheet"))
}

dataBookCtler::ConnectionPtr dataBookCtler::OpenDataBook() {
    try {
        const auto c = SecurityAccounts::DataBook();
        auto book = OpenSecuredDatabase(DataBookFullPath(), c.user, c.password, QString(),
                                        db::LinkedSources::Ignore, DataBookBusyTimeoutMs);
        if (book) PrepareDataBookConnection(*book);
        return book;
    } catch (AppError& e) {
        // The data book can be replaced by another file while the program runs: the user is
        // told which file it is.
        if (e.number() == OpenError::MissingOrDamaged) {
            AppError named(
                e.number(), e.source(),
                e.description() + QStringLiteral("\r\n\r\n账套库文件：") + DataBookFullPath());
            named.setEngineText(e.engineText());
            e = named;
        }
        e.extendSource(kCls, QStringLiteral("OpenDataBook"));
        throw;
    }
}

void dataBookCtler::PrepareDataBookConnection(db::Connection& book) {
    book.setBusyTimeout(DataBookBusyTimeoutMs);
    book.executeScript(QStringLiteral("PRAGMA synchronous=EXTRA"));
}

QString dataBookCtler::OperationLockFile() const {
    return programFolder() + QStringLiteral("/DataBook/SheetOperations.lck");
}

// ---------------------------------------------------------------- probes

namespace {

// A data sheet never carries a link catalogue; a file that does would lead whoever opens it as a
// link file into another data sheet, so it is refused as a data sheet.
void refuseLinkCatalogue(const db::Connection& c, const QString& path) {
    if (c.hasLinkCatalogue())
        throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                       QStringLiteral("文件“") + path +
                           QStringLiteral("”带有链接表目录（usysLinkedTables），不是账套文件。"));
}

}  // namespace

bool dataBookCtler::IsEftDataSheetFile(const QString& path) {
    if (!db::ServerAddress::isServerAddress(path) && !QFileInfo(path).isFile()) return false;
    try {
        auto c = OpenDataSheet(path);
        if (!c) return false;
        refuseLinkCatalogue(*c, path);
        c->query(QStringLiteral("SELECT TOP 1 QryClassConfigID FROM s_QryClassConfig "));
        return true;
    } catch (const AppError& e) {
        // Not a usable data sheet; a reason the open found (workgroup, account, permissions)
        // was noted first and stands.
        FailureMsgBox(ErrNo::FileMissingOrNotDb,
                      QStringLiteral("验证账套:") + path +
                          QStringLiteral(" 有效性时出错。\r\n\r\n") + e.description(),
                      MsgIcon::Critical, QStringLiteral("错误"));
        return false;
    }
}

bool dataBookCtler::IsClientConnectSVRDB(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    std::vector<db::ProviderError> errors;
    try {
        auto c = OpenDataSheet(path);
        if (!c) return false;
        try {
            refuseLinkCatalogue(*c, path);
            c->query(
                QStringLiteral("SELECT TOP 1 DataSheetID,RecyclerFileName FROM System_DataSheet "));
            c->query(QStringLiteral("SELECT TOP 1 QryClassConfigID FROM s_QryClassConfig "));
        } catch (const AppError&) {
            errors = c->errors();
            throw;
        }
        return true;
    } catch (const AppError& e) {
        if (errors.empty()) errors = m_lastOpenErrors;
        QString text;
        int32_t reason = ErrNo::FileMissingOrNotDb;
        if (!errors.empty() && errors.front().sqlState.toInt() == ErrNo::PathNotValid) {
            text = QStringLiteral("不能连接到服务器。\r\n\r\n") + e.description();
            reason = ErrNo::PathNotValid;
        } else if (!errors.empty())
            text = QStringLiteral("连接到服务器账套时出错。\r\n\r\n") + errors.front().description;
        else
            text = QStringLiteral("连接到服务器账套时出错。\r\n\r\n") + e.description();
        FailureMsgBox(reason, text, MsgIcon::Critical, QStringLiteral("错误"));
        return false;
    }
}

bool dataBookCtler::IsEftClientDataSheetFile(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    try {
        auto c = OpenLinkDataSheet(path);
        if (!c) return false;
        c->query(QStringLiteral("SELECT TOP 1 lnkTableName FROM usysLinkTable "));
        c->query(QStringLiteral("SELECT TOP 1 [version] FROM DataSheetVersion "));
        return true;
    } catch (const AppError&) {
        return false;
    }
}

// ---------------------------------------------------------------- repair

bool dataBookCtler::FixDataSheet(const QString& path) {
    const SheetStore& store = SheetStore::of(path);
    try {
        BusyCursor busy;
        if (!SheetFileOperation::hasDataBook()) {
            store.compact(path, {});
            return true;
        }
        // The sheet (or the location itself, when no registration names it) is held for the
        // whole repair, and a compacted copy is recorded before it is written.
        SheetFileOperation op(QStringLiteral("repair"));
        const QString guid = op.registeredGuid(path);
        if (!(guid.isEmpty() ? op.lockFile(path) : op.lockSheet(guid)))
            throw AppError(ErrNo::ExclusivelyLocked, kCls,
                           QStringLiteral("文件已被其他用户以独占方式打开。"));
        store.compact(path, [&op](const QString& temp) {
            op.record().tempFile = temp;
            op.prepare();
        });
        op.finish();
        return true;
    } catch (const AppError& e) {
        const SheetStore::Told told = store.repairFailure(path, e);
        FailureMsgBox(e.number(), told.text, told.icon, told.title);
        return false;
    }
}

QString dataBookCtler::FixVersionFormat(const QString& version) {
    if (version.isEmpty()) return version;
    QStringList parts = version.split(QLatin1Char('.'));
    for (auto& p : parts) {
        bool ok = false;
        const qlonglong n = p.toLongLong(&ok);
        if (ok) p = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    }
    return parts.join(QLatin1Char('.'));
}

}  // namespace ds
