// SaveDataSheet: validation, placing the file, writing the record and registering it.
#include "creation/DataSheetCreator.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/AppState.h"
#include "app/ServerInstallation.h"
#include "app/modGlobal.h"
#include "creation/DataSheetCreatorRun.h"
#include "databook/DataBook.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/FileModule.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/SheetStore.h"
#include "dbtools/BackupReader.h"
#include "dbtools/DBTool.h"
#include "platform/UserHost.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/InUseLock.h"

namespace ds {

using namespace CreateResult;

namespace {
const QString kWizard = QStringLiteral("无法完成向导");
const QString kInUseTail = QStringLiteral("\r\n\r\n关闭使用这个文件的岱衡程序，重新试一次。");
LinkTablesHandler& linkHandler() {
    static LinkTablesHandler h;
    return h;
}
}  // namespace

DataSheetCreator::DataSheetCreator() = default;
DataSheetCreator::~DataSheetCreator() = default;

void DataSheetCreator::setLinkTablesHandler(LinkTablesHandler h) { linkHandler() = std::move(h); }
LinkTablesHandler DataSheetCreator::linkTablesHandler() { return linkHandler(); }

void DataSheetCreator::setSavePath(const QString& v) { m_savePath = NormalizeSlashes(v).trimmed(); }

void DataSheetCreator::AddOptions(const QString& name, const QString& value) {
    m_options.add(DataSheetOption{name.trimmed(), value.trimmed()});
}

bool IsPlainFileNameComponent(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(u'\0'));
}

int MaxSheetNameBytes(int nameMax) {
    const int versionRoom = 16;
    const int longestBesideTheName = static_cast<int>(
        QStringLiteral(".岱衡软件数据备份文件_").toUtf8().size() + QByteArrayLiteral("_V").size() +
        versionRoom + QByteArrayLiteral("_DB").size() + versionRoom +
        QByteArrayLiteral("_20261231-235959-9999.ztk").size() +
        QByteArrayLiteral(".0123456789ab.tmp-journal").size());
    return nameMax - longestBesideTheName;
}

QString SheetNameProblem(const QString& name, int nameMax) {
    if (!IsPlainFileNameComponent(name))
        return QStringLiteral("不能是“.”或“..”，也不能包含“/”或“\\”");
    for (const char32_t c : name.toUcs4()) {
        switch (QChar::category(c)) {
            case QChar::Other_Control:
            case QChar::Other_Format:
            case QChar::Other_Surrogate:
            case QChar::Other_PrivateUse:
            case QChar::Other_NotAssigned:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph:
                return QStringLiteral("不能包含换行、制表符等控制字符");
            default:
                break;
        }
    }
    const int max = MaxSheetNameBytes(nameMax);
    if (QFile::encodeName(name).size() > max)
        return QStringLiteral("名称太长（最多 %1 个字节，约 %2 个汉字）").arg(max).arg(max / 3);
    return QString();
}

// False only when the import source is plainly not there; one that cannot be looked at now (its
// server does not answer) is judged by the check of its content after this.
bool DataSheetCreator::importSourceThere() const {
    try {
        return SheetStore::of(m_importPath).exists(m_importPath);
    } catch (const AppError&) {
        return true;
    }
}

bool DataSheetCreator::targetTaken(const QString& target) {
    return SheetStore::of(target).taken(target);
}

int32_t DataSheetCreator::refuse(const Refusal& r) {
    return refuse(r.text, r.icon, r.title, r.code);
}

int32_t DataSheetCreator::refuse(const QString& text, MsgIcon icon, const QString& title,
                                 int32_t code) {
    BusyCursor::Pause pause;
    MsgBox(text, icon, MsgButtons::Ok, title);
    return code;
}

// The checks of the wizard's entries (template, name, code, company, folder, imports) that need
// no database of the installation.
int32_t DataSheetCreator::validate(Run& run) {
    ds::DataSheet& sheet = *m_sheet;
    dataBookCtler ctl;
    const SheetStore& store = SheetStore::of(m_savePath);
    if (run.isNew && store.takesDump() &&
        BackupReader::kindOf(run.tmplPath) == BackupReader::Kind::Dump) {
        // A backup made by the server's own tool, restored straight into the new sheet.
        const QString why = store.dumpProblem(run.tmplPath);
        if (!why.isEmpty())
            return refuse(QStringLiteral("无效的空白模板文件，操作无法继续\r\n\r\n") + why,
                          MsgIcon::Critical, kWizard, ErrTmplInvalid);
    } else if (run.isNew) {
        if (!QFileInfo(run.tmplPath).isFile())
            return refuse(QStringLiteral("指定的空白模板文件 ") + run.tmplPath +
                              QStringLiteral(" 不存在，操作无法继续"),
                          MsgIcon::Critical, kWizard, ErrTmplNotFound);
        const bool valid = run.isClient ? ctl.IsEftClientDataSheetFile(run.tmplPath)
                                        : ctl.IsEftDataSheetFile(run.tmplPath);
        if (!valid)
            return refuse(QStringLiteral("无效的空白模板文件，操作无法继续"), MsgIcon::Critical,
                          kWizard, ErrTmplInvalid);
    }
    if (sheet.Name().trimmed().isEmpty())
        return refuse(QStringLiteral("账套名称是必填项"), MsgIcon::Exclamation, kWizard,
                      ErrSheetNameInvalid);
    if (sheet.Name().contains(QLatin1Char('\'')))
        return refuse(QStringLiteral("账套名称包含非法字符，如“ ' ”、“ '' ”等 "),
                      MsgIcon::Exclamation, kWizard, ErrSheetNameInvalid);
    if (sheet.Code().trimmed().isEmpty())
        return refuse(QStringLiteral("账套代号是必填项"), MsgIcon::Exclamation, kWizard,
                      ErrSheetCodeEmpty);
    Bussiness& biz = sheet.OwnerBiz();
    if (biz.BizName().isEmpty())
        return refuse(QStringLiteral("企业名称是必填项"), MsgIcon::Exclamation, kWizard,
                      ErrCompanyNameInvalid);
    if (biz.BizName().size() < 6)
        return refuse(QStringLiteral("企业名称不能低于6个字 "), MsgIcon::Exclamation, kWizard,
                      ErrCompanyNameInvalid);
    if (!store.canHold(m_savePath))
        return refuse(QStringLiteral("指定的账套存储文件夹不存在或无效"), MsgIcon::Critical,
                      kWizard, ErrSaveFolderInvalid);

    // The name becomes a file name in the save folder, and the name of its journal, temporary
    // copies and backups: one plain component of printable characters, short enough for all of
    // them, and one the file system accepts. The probe never touches a file that is already there.
    const long folderMax = ::pathconf(QFile::encodeName(m_savePath).constData(), _PC_NAME_MAX);
    QString problem =
        SheetNameProblem(sheet.Name(), folderMax > 0 && folderMax < 255 ? int(folderMax) : 255);
    if (problem.isEmpty()) problem = store.nameProblem(m_savePath, sheet.Name());
    if (!problem.isEmpty())
        return refuse(QStringLiteral("账套名称不合法：") + problem, MsgIcon::Exclamation, kWizard,
                      ErrSheetNameIllegal);

    if (run.isNew && IsImportNeeded()) {
        if (!importSourceThere())
            return refuse(QStringLiteral("指定的导入账套文件 ") + m_importPath +
                              QStringLiteral(" 不存在，操作无法继续"),
                          MsgIcon::Exclamation, kWizard, ErrImportFileNotFound);
        if (!ctl.IsEftDataSheetFile(m_importPath))
            return refuse(QStringLiteral("无效的导入账套文件，操作无法继续"), MsgIcon::Exclamation,
                          kWizard, ErrImportFileInvalid);
    }

    run.targetPath = store.locationIn(m_savePath, sheet.Name(), run.fileName);
    const bool changed = run.isNew || sheet.TruePath() != run.targetPath;
    if (changed && targetTaken(run.targetPath)) {
        // A link's name is the server's and cannot be changed on a client: only the folder can.
        if (run.isClient)
            return refuse(QStringLiteral("警告！指定的链接文件存储文件夹 ") + m_savePath +
                              QStringLiteral(" 已包含一个名为“") + run.fileName +
                              QStringLiteral("”的文件\r\n\r\n请更改链接文件的存储文件夹"),
                          MsgIcon::Exclamation, QStringLiteral("账套文件同名"), ErrSheetFileExists);
        return refuse(sameFileName(run));
    }
    return 0;
}

// Filling a new sheet (in its working file) and an edited link sheet: the record, the company and
// the options into the file, then the imports. An edited data sheet's own record is written by
// writeOwnRecord, in the data book's transaction.
int32_t DataSheetCreator::writeSheet(Run& run, const QString& newGuid, const QString& serverSheet,
                                     QString& savedGuid) {
    ds::DataSheet& sheet = *m_sheet;
    dataBookCtler ctl;
    run.working =
        run.isClient ? ctl.OpenLinkDataSheet(run.workingPath) : ctl.OpenDataSheet(run.workingPath);
    if (!run.working) return ErrCreateFailed;
    db::Connection& w = *run.working;
    // A new sheet's file is nobody's until it is renamed into place: its commits need not reach
    // the disk one by one; it is synced once, whole, before the rename (TempFile::placeAt).
    if (run.isNew && !run.isClient) w.executeScript(QStringLiteral("PRAGMA synchronous=OFF"));
    run.workingTrans.emplace(w);
    if (run.isClient) {
        QStringList names;
        for (const auto& r : w.query(
                 QStringLiteral("SELECT lnkTableName FROM  usysLinkTable ORDER BY lnkTableName")))
            names << r.text(QStringLiteral("lnkTableName"));
        // A link sheet is told apart from ordinary ones in the registry by this version.
        QString linkVersion;
        if (w.tableExists(QStringLiteral("softwareInfo")))
            linkVersion = w.scalar(QStringLiteral("SELECT TOP 1 version FROM softwareInfo"))
                              .toString()
                              .trimmed();
        sheet.setClientSheetVersion(linkVersion.isEmpty() ? AppVersionText() : linkVersion);
        if (events.BeforeCreateLinkTable)
            events.BeforeCreateLinkTable(static_cast<int16_t>(names.size()));
        // dataBookCtler links the tables unless another handler was installed.
        ctl.CreatingLinkTable = events.CreatingLinkTable;
        const QString list = names.join(QLatin1Char(','));
        if (!(linkHandler() ? linkHandler()(w, list, serverSheet)
                            : ctl.CreateLinkTable(w, serverSheet, list)))
            return ErrCreateFailed;
        w.execute(
            QStringLiteral("UPDATE usysCreateLinkTableFlag SET isCtreateOver=true  WHERE ID=1"));
        run.workingTrans->commit();
        run.closeWorking();
        return 0;
    }
    // The record carries the version of the file it describes.
    if (w.tableExists(QStringLiteral("softwareInfo")))
        sheet.setVersion(w.scalar(QStringLiteral("SELECT TOP 1 version FROM softwareInfo"))
                             .toString()
                             .trimmed());
    DBTool::DelAllDataOfTable(QStringLiteral("System_DataSheet"), &w);
    DBTool::DelAllDataOfTable(QStringLiteral("CompanyInfo"), &w);
    savedGuid = sheet.Save(w, QString(), newGuid);
    if (savedGuid.trimmed().isEmpty()) return ErrCreateFailed;
    sheet.OwnerBiz().Save(w);
    for (const auto& option : m_options) sheet.UpdateOption(option, w);
    run.workingTrans->commit();
    run.closeWorking();

    run.working = ctl.OpenDataSheet(run.workingPath);
    if (!run.working) return ErrCreateFailed;
    const int32_t r = RunImport(run.working, run.workingPath);
    run.working.reset();
    return r;
}

// The own record of an edited data sheet, attached to the data book as "sheet": its own record,
// company and options change in the same transaction as its registration.
void DataSheetCreator::writeOwnRecord(db::Connection& book, QString& savedGuid) {
    ds::DataSheet& sheet = *m_sheet;
    if (sheet.Version().trimmed().isEmpty() &&
        book.scalar(QStringLiteral("SELECT COUNT(*) FROM sheet.sqlite_schema WHERE type='table' "
                                   "AND name='softwareInfo' COLLATE NOCASE"))
                .toInt() > 0)
        sheet.setVersion(book.scalar(QStringLiteral("SELECT TOP 1 version FROM sheet.softwareInfo"))
                             .toString()
                             .trimmed());
    const QString own = QStringLiteral("sheet.");
    savedGuid = sheet.Save(book, sheet.DataSheetGUID(), QString(), own);
    if (savedGuid.trimmed().isEmpty())
        throw AppError(ErrCreateFailed, QStringLiteral("DataSheetCreator"),
                       QStringLiteral("无法保存账套记录。"));
    sheet.OwnerBiz().Save(book, own);
    // SystemSet lives in the data sheet only.
    for (const auto& option : m_options) sheet.UpdateOption(option, book);
}

void DataSheetCreator::writeOwnRecordInPlace() {
    ds::DataSheet& sheet = *m_sheet;
    auto c = dataBookCtler().OpenDataSheet(sheet.Path());
    if (!c)
        throw AppError(CreateResult::ErrCreateFailed, QStringLiteral("DataSheetCreator"),
                       QStringLiteral("无法打开服务器账套。"));
    db::Transaction t(*c);
    if (sheet.Version().trimmed().isEmpty() && c->tableExists(QStringLiteral("softwareInfo")))
        sheet.setVersion(c->scalar(QStringLiteral("SELECT TOP 1 version FROM softwareInfo"))
                             .toString()
                             .trimmed());
    sheet.Save(*c, sheet.DataSheetGUID(), QString(), QString());
    sheet.OwnerBiz().Save(*c);
    for (const auto& option : m_options) sheet.UpdateOption(option, *c);
    t.commit();
}

// The registration in the data book. The data book's own tables by their full name: with the sheet
// attached, a table the data book lacked would otherwise be found in the sheet.
void DataSheetCreator::registerInDataBook(db::Connection& book, const QString& savedGuid) {
    const QString registry = QStringLiteral("main.");
    m_sheet->Save(book, savedGuid, QString(), registry);
    m_sheet->OwnerBiz().Save(book, registry);
}

int32_t DataSheetCreator::handleError(Run& run, const AppError& e) {
    const QString name = m_sheet ? m_sheet->Name() : QString();
    BusyCursor::Pause pause;
    const int32_t n = e.number();
    host().noteFailure(n);  // said with whichever message follows
    if (n == ErrSheetNameInvalid || n == ErrSheetNameIllegal) {
        MsgBox(e.description(), MsgIcon::Exclamation, MsgButtons::Ok, kWizard);
        return ErrSheetCodeEmpty;
    }
    if (n == ErrTmplUnusable) {
        MsgBox(QStringLiteral("非法模板文件\r\n\r\n内部错误:") + e.description(),
               MsgIcon::Exclamation, MsgButtons::Ok, kWizard);
        return ErrIllegalTemplate;
    }
    // A file or folder this user may not write (the data book, the sheet, its folder): said
    // with the engine's reason and the file; nobody holds it, so "in use" would send the user
    // looking for a program that is not there.
    if (n == ErrNo::NotWritable) {
        MsgBox((run.isNew ? QStringLiteral("无法创建账套“") : QStringLiteral("无法保存账套“")) +
                   name + QStringLiteral("”。\r\n\r\n") + e.description() +
                   QStringLiteral("\r\n\r\n请让管理员给当前用户写入这个文件和它所在文件夹的权限。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kWizard);
        return ErrCreateFailed;
    }
    if (n == ErrNo::PermissionDenied) {
        const QString text =
            run.moving
                ? QStringLiteral("无法移动或重命名 ") + name + QStringLiteral(": 文件正在使用中。")
                : QStringLiteral("无法操作 ") + name + QStringLiteral(": 文件正在使用中。");
        MsgBox(text + kInUseTail, MsgIcon::Exclamation, MsgButtons::Ok,
               QStringLiteral("无法移动账套"));
        return ErrCreateFailed;
    }
    MsgBox((run.isNew ? QStringLiteral("创建") : QStringLiteral("编辑")) +
               QStringLiteral("账套发生异常\r\n\r\n") + e.description(),
           MsgIcon::Critical, MsgButtons::Ok, kWizard);
    return ErrCreateFailed;
}

void DataSheetCreator::cleanUp(Run& run) {
    run.busy.reset();
    run.closeWorking();
    run.book.reset();
}

int32_t DataSheetCreator::SaveDataSheet(QString& proposedGuid, const QString& serverSheet,
                                        void* /*owner*/, int32_t /*number*/) {
    if (!m_sheet) m_sheet = std::make_shared<ds::DataSheet>();
    ds::DataSheet& sheet = *m_sheet;
    Run run;
    run.isClient = gMainProKind == 3;
    run.editGuid = sheet.DataSheetGUID();
    run.isNew = run.editGuid.isEmpty();
    run.fileName = sheet.Name() + (run.isClient ? dataBookCtler::DataLinkSheetFileExtend()
                                                : dataBookCtler::DataSheetFileExtend());
    dataBookCtler ctl;
    run.tmplPath = run.isClient ? ctl.DBClientBlankTmplFilePath() : m_blankTmpl;
    const QString pathBefore = sheet.Path();
    const QString versionBefore = sheet.Version();
    const QString proposedBefore = proposedGuid;
    run.idBefore = sheet.ID();
    run.guidBefore = sheet.DataSheetGUID();
    run.createdBefore = sheet.DateCreated();
    run.clientVersionBefore = sheet.ClientSheetVersion();
    run.bizGuidBefore = sheet.OwnerBiz().DataSheetGUID();
    run.bizIdBefore = sheet.OwnerBiz().DataSheetID();
    run.busy.emplace();

    int32_t result = 0;
    bool succeeded = false;
    try {
        result = validate(run);
        if (result == 0) result = runSteps(run, proposedGuid, serverSheet);
        succeeded = result == 0;
    } catch (const AppError& e) {
        result = handleError(run, e);
    } catch (const std::exception& e) {
        result = handleError(
            run, AppError(ErrCreateFailed, QStringLiteral("DataSheetCreator.SaveDataSheet"),
                          QString::fromLocal8Bit(e.what())));
    }
    cleanUp(run);
    if (!succeeded) {
        undoFiles(run, pathBefore, versionBefore);
        // A GUID extended for this run means nothing once the run failed.
        proposedGuid = proposedBefore;
    }
    if (succeeded && events.AfterCreateSheetOk) events.AfterCreateSheetOk();
    return result;
}

}  // namespace ds
