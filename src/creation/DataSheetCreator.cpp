// SaveDataSheet: validation, placing the file, writing the record and registering it.
#include "creation/DataSheetCreator.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "app/AppState.h"
#include "app/modGlobal.h"
#include "databook/DataBook.h"
#include "databook/FileModule.h"
#include "databook/dataBookCtler.h"
#include "dbtools/DBTool.h"
#include "platform/FileOps.h"
#include "platform/InUseLock.h"
#include "platform/UserHost.h"

namespace ds {

using namespace CreateResult;

namespace {
const QString kWizard = QStringLiteral("无法完成向导");
const QString kInUseTail = QStringLiteral("\r\n\r\n关闭使用这个文件的岱衡程序，重新试一次。");
LinkTablesHandler& linkHandler() {
    static LinkTablesHandler h;
    return h;
}

// Makes a file's content durable (a new sheet is written without syncing each commit).
void syncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::fsync(fd) == 0) {
        ::close(fd);
        return;
    }
    const int err = errno;
    if (fd >= 0) ::close(fd);
    throw AppError(
        err == ENOSPC ? ErrNo::DiskFull : ErrNo::PermissionDenied,
        QStringLiteral("DataSheetCreator"),
        (err == ENOSPC ? QStringLiteral("磁盘已满: ") : QStringLiteral("无法写入文件: ")) + path);
}
}  // namespace

// Everything one SaveDataSheet run made or holds, so the clean-up knows what to undo.
struct DataSheetCreator::Run {
    bool isNew = true;
    bool isClient = false;
    bool busy = false;
    QString editGuid, fileName, tmplPath, targetPath, workingPath;
    bool targetPreExisted = false;
    bool targetMade = false;  // a new sheet's file was renamed into place
    // Edited sheet moved or renamed: where it was, and whether the old file is gone.
    QString movedFrom;
    bool moving = false;
    bool movedOldRemoved = false;
    bool registered = false;  // the data book names the new place
    // The record's identity as the caller handed it in: a failed new sheet gets it back, so the
    // record does not look like a registered one (a second run would take it for an edit).
    int32_t idBefore = 0;
    QString guidBefore, clientVersionBefore, bizGuidBefore;
    QDateTime createdBefore;
    int32_t bizIdBefore = 0;
    std::unique_ptr<db::Connection> working;
    std::unique_ptr<db::Connection> book;
};

DataSheetCreator::DataSheetCreator() = default;
DataSheetCreator::~DataSheetCreator() = default;

void DataSheetCreator::setLinkTablesHandler(LinkTablesHandler h) { linkHandler() = std::move(h); }

void DataSheetCreator::setSavePath(const QString& v) { m_savePath = NormalizeSlashes(v).trimmed(); }

void DataSheetCreator::AddOptions(const QString& name, const QString& value) {
    m_options.add(DataSheetOption{name.trimmed(), value.trimmed()});
}

bool IsPlainFileNameComponent(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(u'\0'));
}

int32_t DataSheetCreator::refuse(Run& run, const QString& text, MsgIcon icon, const QString& title,
                                 int32_t code) {
    if (run.busy) {
        host().setBusy(false);
        run.busy = false;
    }
    MsgBox(text, icon, MsgButtons::Ok, title);
    return code;
}

// Steps 3 to 11: every check that needs no database of the installation.
int32_t DataSheetCreator::validate(Run& run) {
    ds::DataSheet& sheet = *m_sheet;
    dataBookCtler ctl;
    if (run.isNew) {
        if (!QFileInfo(run.tmplPath).isFile())
            return refuse(run,
                          QStringLiteral("指定的空白模板文件 ") + run.tmplPath +
                              QStringLiteral(" 不存在，操作无法继续"),
                          MsgIcon::Critical, kWizard, ErrTmplNotFound);
        const bool valid = run.isClient ? ctl.IsEftClientDataSheetFile(run.tmplPath)
                                        : ctl.IsEftDataSheetFile(run.tmplPath);
        if (!valid)
            return refuse(run, QStringLiteral("无效的空白模板文件，操作无法继续"),
                          MsgIcon::Critical, kWizard, ErrTmplInvalid);
    }
    if (sheet.Name().trimmed().isEmpty())
        return refuse(run, QStringLiteral("账套名称是必填项"), MsgIcon::Exclamation, kWizard,
                      ErrSheetNameInvalid);
    if (sheet.Name().contains(QLatin1Char('\'')))
        return refuse(run, QStringLiteral("账套名称包含非法字符，如“ ' ”、“ '' ”等 "),
                      MsgIcon::Exclamation, kWizard, ErrSheetNameInvalid);
    if (sheet.Code().trimmed().isEmpty())
        return refuse(run, QStringLiteral("账套代号是必填项"), MsgIcon::Exclamation, kWizard,
                      ErrSheetCodeEmpty);
    Bussiness& biz = sheet.OwnerBiz();
    if (biz.BizName().isEmpty())
        return refuse(run, QStringLiteral("企业名称是必填项"), MsgIcon::Exclamation, kWizard,
                      ErrCompanyNameInvalid);
    if (biz.BizName().size() < 6)
        return refuse(run, QStringLiteral("企业名称不能低于6个字 "), MsgIcon::Exclamation, kWizard,
                      ErrCompanyNameInvalid);
    if (!QFileInfo(m_savePath).isDir())
        return refuse(run, QStringLiteral("指定的账套存储文件夹不存在或无效"), MsgIcon::Critical,
                      kWizard, ErrSaveFolderInvalid);

    // The name becomes a file name in the save folder: one plain component, and one the file
    // system accepts. The probe never touches a file that is already there.
    bool usable = IsPlainFileNameComponent(sheet.Name());
    if (usable) {
        const QString probe = PathJoin(m_savePath, sheet.Name());
        if (!QFileInfo::exists(probe) && !QFileInfo(probe).isSymLink()) {
            QFile f(probe);
            usable = f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
            if (usable) {
                f.close();
                f.remove();
            }
        }
    }
    if (!usable)
        return refuse(run, QStringLiteral("账套名称不合法"), MsgIcon::Exclamation, kWizard,
                      ErrSheetNameIllegal);

    if (run.isNew && IsImportNeeded()) {
        if (!QFileInfo(m_importPath).isFile())
            return refuse(run,
                          QStringLiteral("指定的导入账套文件 ") + m_importPath +
                              QStringLiteral(" 不存在，操作无法继续"),
                          MsgIcon::Exclamation, kWizard, ErrImportFileNotFound);
        if (!ctl.IsEftDataSheetFile(m_importPath))
            return refuse(run, QStringLiteral("无效的导入账套文件，操作无法继续"),
                          MsgIcon::Exclamation, kWizard, ErrImportFileInvalid);
    }

    run.targetPath = PathJoin(m_savePath, run.fileName);
    const bool changed = run.isNew || sheet.TruePath() != run.targetPath;
    if (changed && (QFileInfo::exists(run.targetPath) || QFileInfo(run.targetPath).isSymLink())) {
        run.targetPreExisted = true;
        return refuse(run,
                      QStringLiteral("警告！指定的账套存储文件夹 ") + m_savePath +
                          QStringLiteral(" 已包含一个名为“") + run.fileName +
                          QStringLiteral("”的账套\r\n\r\n请重新指定账套名称或更改存储文件夹"),
                      MsgIcon::Exclamation, QStringLiteral("账套文件同名"), ErrSheetFileExists);
    }
    return 0;
}

// Step 15: the template copied beside the new sheet's place under a name of our own, or an
// edited sheet moved.
int32_t DataSheetCreator::placeFile(Run& run) {
    ds::DataSheet& sheet = *m_sheet;
    if (run.isNew) {
        sheet.setPath(run.targetPath);
        // Built in the save folder under a hidden name of its own, then renamed into place
        // once complete: the finished file is never copied a second time, and nothing of
        // anybody else's is overwritten or removed.
        run.workingPath = FileOps::siblingTempPath(run.targetPath);
        FileOps::copyFileSafely(run.tmplPath, run.workingPath);
        return 0;
    }
    if (!sheet.IsRecycler() && sheet.Path() != run.targetPath) {
        const QString oldPath = sheet.Path();
        run.moving = true;
        if (InUseLock::isInUse(oldPath))
            throw AppError(ErrNo::PermissionDenied, QStringLiteral("DataSheetCreator"),
                           QStringLiteral("文件正在使用中: ") + oldPath);
        FileOps::copyFileSafely(oldPath, run.targetPath);
        run.movedFrom = oldPath;
        if (!QFile::remove(oldPath))
            throw AppError(ErrNo::PermissionDenied, QStringLiteral("DataSheetCreator"),
                           QStringLiteral("没有权限: ") + oldPath);
        run.movedOldRemoved = true;
        run.moving = false;
        sheet.setPath(run.targetPath);
    }
    run.workingPath = sheet.TruePath();
    return 0;
}

// Steps 16 to 20: the record, the company and the options into the file, then the imports.
int32_t DataSheetCreator::writeSheet(Run& run, const QString& proposedGuid,
                                     const QString& serverSheet, QString& savedGuid) {
    ds::DataSheet& sheet = *m_sheet;
    dataBookCtler ctl;
    run.working =
        run.isClient ? ctl.OpenLinkDataSheet(run.workingPath) : ctl.OpenDataSheet(run.workingPath);
    if (!run.working) return ErrCreateFailed;
    db::Connection& w = *run.working;
    // A new sheet's file is nobody's until it is renamed into place: its commits need not
    // reach the disk one by one; it is synced once, whole, before the rename.
    if (run.isNew && !run.isClient) w.executeScript(QStringLiteral("PRAGMA synchronous=OFF"));
    w.beginTrans();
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
        w.commitTrans();
        run.working.reset();
        // Only a new link file is built in the temporary folder; an edited one was worked on
        // where it lies (its own target), and copying it onto itself and then deleting the
        // "working" file would delete the link sheet.
        if (run.isNew) {
            FileOps::replaceFile(run.workingPath, run.targetPath);
            run.targetMade = true;
        }
        return 0;
    }
    // The record carries the version of the file it describes.
    if ((run.isNew || sheet.Version().trimmed().isEmpty()) &&
        w.tableExists(QStringLiteral("softwareInfo")))
        sheet.setVersion(w.scalar(QStringLiteral("SELECT TOP 1 version FROM softwareInfo"))
                             .toString()
                             .trimmed());
    if (run.isNew) {
        DBTool::DelAllDataOfTable(QStringLiteral("System_DataSheet"), &w);
        DBTool::DelAllDataOfTable(QStringLiteral("CompanyInfo"), &w);
        savedGuid = sheet.Save(w, QString(), proposedGuid);
    } else {
        savedGuid = sheet.Save(w, run.editGuid);
    }
    if (savedGuid.trimmed().isEmpty()) return ErrCreateFailed;
    sheet.OwnerBiz().Save(w);
    for (const auto& option : m_options) sheet.UpdateOption(option, w);
    // An edited sheet's file is written in place: its changes are committed only once the data
    // book has taken them (runSteps), so a refusal there leaves the file's own registration
    // matching the data book's.
    if (!run.isNew) return 0;
    w.commitTrans();
    run.working.reset();

    run.working = ctl.OpenDataSheet(run.workingPath);
    if (!run.working) return ErrCreateFailed;
    const int32_t r = RunImport(run.working, run.workingPath);
    run.working.reset();
    if (r != 0) return r;
    syncFile(run.workingPath);
    FileOps::replaceFile(run.workingPath, run.targetPath);
    run.targetMade = true;
    return 0;
}

// Step 21.
void DataSheetCreator::registerInDataBook(Run& run, const QString& savedGuid) {
    db::Connection& b = *run.book;
    b.beginTrans();
    m_sheet->Save(b, savedGuid, QString());
    m_sheet->OwnerBiz().Save(b);
    b.commitTrans();
    run.book.reset();
}

int32_t DataSheetCreator::handleError(Run& run, const AppError& e) {
    const QString name = m_sheet ? m_sheet->Name() : QString();
    host().setBusy(false);
    run.busy = false;
    const int32_t n = e.number();
    if (n == ErrNoBase + 6 || n == ErrNoBase + 7) {
        MsgBox(e.description(), MsgIcon::Exclamation, MsgButtons::Ok, kWizard);
        return ErrSheetCodeEmpty;
    }
    if (n == ErrNoBase + 14) {
        MsgBox(QStringLiteral("非法模板文件\r\n\r\n内部错误:") + e.description(),
               MsgIcon::Exclamation, MsgButtons::Ok, kWizard);
        return ErrIllegalTemplate;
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
    if (run.busy) host().setBusy(false);
    run.busy = false;
    for (auto* c : {&run.working, &run.book}) {
        if (*c && (*c)->inTransaction()) {
            try {
                (*c)->rollbackTrans();
            } catch (const AppError&) {
            }
        }
        c->reset();
    }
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
    host().setBusy(true);
    run.busy = true;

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

int32_t DataSheetCreator::runSteps(Run& run, QString& proposedGuid, const QString& serverSheet) {
    ds::DataSheet& sheet = *m_sheet;
    dataBookCtler ctl;
    run.book = ctl.OpenDataBook();
    if (!run.book) return ErrCreateFailed;
    if (!run.isClient) {
        std::unique_ptr<DataBook> local;
        DataBook* registry = gDataBook.get();
        if (!registry) {
            local = std::make_unique<DataBook>();
            registry = local.get();
        }
        QString note;
        if (registry->IsDataSheetNameRepeat(sheet.Name(), run.editGuid, note) ||
            registry->IsDataSheetCodeRepeat(sheet.Code(), run.editGuid, note))
            return refuse(run, note, MsgIcon::Exclamation, QStringLiteral("提示"), ErrSheetRepeat);
        if (!proposedGuid.isEmpty() &&
            run.book->queryOne(
                QStringLiteral("SELECT TOP 1 DataSheetID FROM System_DataSheet WHERE  [GUID]=? "),
                {proposedGuid}))
            proposedGuid = proposedGuid + QLatin1Char('-') + sheet.Code();
    }
    int32_t r = placeFile(run);
    if (r != 0) return r;
    QString savedGuid;
    r = writeSheet(run, proposedGuid, serverSheet, savedGuid);
    if (r != 0) return r;
    if (run.isClient)
        savedGuid = sheet.DataSheetGUID().isEmpty() ? proposedGuid : sheet.DataSheetGUID();
    registerInDataBook(run, savedGuid);
    run.registered = true;
    if (run.working) {
        run.working->commitTrans();
        run.working.reset();
    }
    return 0;
}

// After a failure: nothing this run made stays behind, and an edited sheet that was moved goes
// back where it was (the registration was not changed, so it still names the old place).
void DataSheetCreator::undoFiles(Run& run, const QString& pathBefore,
                                 const QString& versionBefore) {
    ds::DataSheet& sheet = *m_sheet;
    if (run.isNew) {
        if (!run.targetPreExisted && run.targetMade) DeleteFileIfExists(run.targetPath);
        if (!run.workingPath.isEmpty() && !run.targetMade) {
            DeleteFileIfExists(run.workingPath);
            DeleteFileIfExists(run.workingPath + QStringLiteral("-journal"));
        }
        sheet.setPath(pathBefore);
        sheet.setVersion(versionBefore);
        sheet.setID(run.idBefore);
        sheet.setDataSheetGUID(run.guidBefore);
        sheet.setDateCreated(run.createdBefore);
        sheet.setClientSheetVersion(run.clientVersionBefore);
        sheet.OwnerBiz().setDataSheetGUID(run.bizGuidBefore);
        sheet.OwnerBiz().setDataSheetID(run.bizIdBefore);
        return;
    }
    if (run.movedFrom.isEmpty() || run.registered) return;
    if (!run.movedOldRemoved) {
        // The old file could not be removed: it is still in place, the copy goes.
        DeleteFileIfExists(run.targetPath);
        return;
    }
    try {
        FileOps::copyFileSafely(run.targetPath, run.movedFrom);
        DeleteFileIfExists(run.targetPath);
        sheet.setPath(run.movedFrom);
    } catch (const AppError&) {
        // The file cannot go back: record where it is now, so the data book finds it.
        try {
            dataBookCtler ctl;
            if (auto b = ctl.OpenDataBook())
                b->execute(QStringLiteral("UPDATE System_DataSheet SET Path=? WHERE [GUID]=?"),
                           {run.targetPath, run.editGuid});
        } catch (const AppError&) {
        }
    }
}

}  // namespace ds
