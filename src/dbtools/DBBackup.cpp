// Backup files of data sheets: their names, the default folder, and copies that can be trusted.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <exception>

#include "app/modGlobal.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/FileModule.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/SheetStore.h"
#include "dbtools/BackupFileName.h"
#include "dbtools/BackupLog.h"
#include "dbtools/DBTool.h"
#include "dbtools/SecondCopy.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/db/Maintenance.h"
#include "platform/db/SheetFileCopy.h"
#include "platform/fs/FileModes.h"
#include "platform/fs/FileOps.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("DBTool");

// The name is built from texts stored in the data sheet; keep it one plain file-name component
// so no stored text can point the backup into another folder.
QString plainFileName(QString name) {
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar& ch : name)
        if (forbidden.contains(ch) || ch.unicode() < 0x20) ch = QLatin1Char('_');
    return name;
}

QString firstText(db::Connection& c, const QString& sql, const QString& column) {
    const auto row = c.queryOne(sql);
    return row ? row->text(column).trimmed() : QString();
}

// The GUID in the data sheet's own registration; empty when it has none.
QString ownGuid(db::Connection& c) {
    try {
        return firstText(c,
                         QStringLiteral("SELECT [GUID] FROM System_DataSheet ORDER BY DataSheetID"),
                         QStringLiteral("GUID"));
    } catch (const AppError&) {
        return QString();
    }
}

}  // namespace

QString DBTool::GentBackupFileName(db::Connection& dataSheet) {
    try {
        const QString name = firstText(
            dataSheet, QStringLiteral("SELECT [Name] AS DataSheetName FROM System_DataSheet"),
            QStringLiteral("DataSheetName"));
        QString dbVersion, proVersion;
        if (const auto row = dataSheet.queryOne(
                QStringLiteral("SELECT [version] AS dbVersion,[proVersion] FROM softwareInfo"))) {
            dbVersion = row->text(QStringLiteral("dbVersion")).trimmed();
            proVersion = row->text(QStringLiteral("proVersion")).trimmed();
        }
        QString file = QStringLiteral("岱衡软件数据备份文件_") + name;
        if (!proVersion.isEmpty()) file += QStringLiteral("_V") + proVersion;
        file += QStringLiteral("_DB") + dbVersion + dataBookCtler::BackupDataSheetFileExt();
        return plainFileName(file);
    } catch (const AppError& e) {
        AppError out(e.number(), e.source(),
                     QStringLiteral("获取备份文件名出错\r\n") + e.description());
        out.extendSource(kCls, QStringLiteral("GentBackupFileName"));
        throw out;
    }
}

QString DBTool::BackupDefaultPath() {
    return Settings::get(QStringLiteral("dbCfg"), QStringLiteral("BackupDeftPath"));
}

void DBTool::SaveBackupDefaultPath(const QString& folder) {
    Settings::set(QStringLiteral("dbCfg"), QStringLiteral("BackupDeftPath"),
                  NormalizeSlashes(folder.trimmed()));
}

QString DBTool::BackupFolderForCommand(const QString& folder) {
    if (!folder.trimmed().isEmpty()) return folder.trimmed();
    QString dir = BackupDefaultPath();
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        dir = host().chooseFolder(QStringLiteral("选择备份文件夹"), dir).trimmed();
        if (dir.isEmpty()) return QString();
        SaveBackupDefaultPath(dir);
    }
    return dir;
}

QString DBTool::BakupLocalMDBDatabase(const QString& source, const QString& backupFile) {
    try {
        return BackupDatabase(source, backupFile, false);
    }
    DS_RETHROW(kCls, QStringLiteral("BakupLocalMDBDatabase"))
}

QString DBTool::BakupLocalSQLDatabase(const QString& source, const QString& backupFile, bool,
                                      bool) {
    try {
        bool bringUpToDate = false;
        if (QFileInfo::exists(backupFile)) {
            // "Yes" replaces the existing backup: Enter answers "No".
            const MsgAnswer a =
                MsgBox(QStringLiteral("是否将最新数据同步到已有备份文件中？"), MsgIcon::Question,
                       MsgButtons::YesNo, QStringLiteral("系统提示"), MsgAnswer::No);
            if (a != MsgAnswer::Yes) return QString();
            bringUpToDate = true;
        }
        return BackupDatabase(source, backupFile, bringUpToDate);
    }
    DS_RETHROW(kCls, QStringLiteral("BakupLocalSQLDatabase"))
}

// Copies the data sheet with the engine's online backup into a file beside the target, checks
// the copy, syncs it, and only then renames it into place. Writers on the data sheet may go on
// meanwhile (the copy restarts until it is consistent); a failure leaves any earlier backup as it
// was. An existing backup is brought up to date by replacing it the same way.
QString DBTool::BackupDatabase(const QString& source, const QString& backupFile,
                               bool bringUpToDate) {
    Q_UNUSED(bringUpToDate);  // a fresh consistent copy replaces the old one either way
    try {
        const QString target = QFileInfo(backupFile).absoluteFilePath();
        return WriteBackup(
            source, [&](int) { return target; }, true);
    }
    DS_RETHROW(kCls, QStringLiteral("BackupDatabase"))
}

QString DBTool::BackupFolderToOffer() {
    const QString stored = BackupDefaultPath().trimmed();
    if (!stored.isEmpty() && QFileInfo(stored).isDir()) return stored;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

QString DBTool::BakupToNewFile(const QString& source,
                               const std::function<QString(int attempt)>& candidate) {
    m_secondCopy = SecondCopyResult();
    QString written;
    try {
        written = WriteBackup(source, candidate, false);
    }
    DS_RETHROW(kCls, QStringLiteral("BakupToNewFile"))
    // The backup is written and recorded: whatever happens to its second copy, it stands.
    m_secondCopy = SecondCopy::Make(written, SecondCopyConfig::Load());
    if (m_secondCopy.state != SecondCopyResult::State::None)
        BackupLog::setSecondCopy(written, m_secondCopy.state == SecondCopyResult::State::Done,
                                 m_secondCopy.state == SecondCopyResult::State::Done
                                     ? m_secondCopy.path
                                     : m_secondCopy.reason);
    return written;
}

QString DBTool::BakupHeldSheet(const QString& source,
                               const std::function<QString(int attempt)>& candidate,
                               SheetFileOperation* heldBy) {
    try {
        return WriteBackup(source, candidate, false, false, heldBy);
    }
    DS_RETHROW(kCls, QStringLiteral("BakupHeldSheet"))
}

QString DBTool::WriteBackup(const QString& source, const std::function<QString(int)>& candidate,
                            bool replace, bool takeSheetLock, SheetFileOperation* heldBy) {
    BusyCursor busy;
    raise(PreparingBackupData);
    const QString first = QFileInfo(candidate(1)).absoluteFilePath();
    if (!QFileInfo(QFileInfo(first).absolutePath()).isDir())
        throw AppError(ErrNo::PathNotValid, kCls,
                       QStringLiteral("备份文件夹“") + QFileInfo(first).absolutePath() +
                           QStringLiteral("”不存在。"));
    if (QFileInfo(first).isDir())
        throw AppError(ErrNo::PermissionDenied, kCls,
                       QStringLiteral("备份文件名是一个文件夹：") + first);
    // Backups of one sheet may run side by side (shared lock); nothing that moves or replaces the
    // sheet runs meanwhile. The copy is recorded before it is written, so a crash leaves nothing.
    std::unique_ptr<SheetFileOperation> op;
    if (takeSheetLock && SheetFileOperation::hasDataBook()) {
        op = std::make_unique<SheetFileOperation>(QStringLiteral("backup"));
        const QString guid = op->registeredGuid(source);
        if (!(guid.isEmpty() ? op->lockFile(source, false) : op->lockSheet(guid, false)))
            throw AppError(ErrNo::ExclusivelyLocked, kCls,
                           QStringLiteral("文件正在使用中: ") + source);
    }
    const QString tmpPath = FileOps::siblingTempPath(first);
    if (op) {
        op->record().tempFile = tmpPath;
        op->prepare();
    } else if (heldBy) {
        heldBy->recordPlace(QStringLiteral("temp"), tmpPath);
    }
    FileOps::TempFile tmp(first, tmpPath);
    ProgressScope progress(QStringLiteral("正在备份账套..."), 0);
    // The data sheet's own registration names it in the backup record; a file without one is
    // backed up all the same, just not recorded.
    QString sheetGuid;
    {
        dataBookCtler ctl;
        auto src = ctl.OpenDataSheet(source);
        if (!src)
            throw AppError(OpenError::MissingOrDamaged, kCls,
                           QStringLiteral("指定的账套文件 ") + source + QStringLiteral(" 不存在"));
        // A listener's failure must not cut the page copy short inside the engine; it is
        // passed on once the copy has been wound up.
        std::exception_ptr listenerError;
        sheetGuid = ownGuid(*src);
        SheetStore::BackupSteps steps;
        steps.copied = [&](int remaining, int total) {
            progress.setTotal(total);
            progress.step(total - remaining);
            if (listenerError) return;
            try {
                raise(BackuppingData);
            } catch (...) {
                listenerError = std::current_exception();
            }
        };
        // The check has no measure of its own: a busy bar while it runs.
        steps.checking = [&] {
            if (listenerError) std::rethrow_exception(listenerError);
            progress.step(progress.total());
            progress.setTotal(0);
            progress.step(0, QStringLiteral("正在检查备份副本..."));
        };
        steps.tick = [&] { progress.step(0); };
        SheetStore::of(source).backupInto(*src, source, tmp.path(), steps);
        src.reset();
        if (listenerError) std::rethrow_exception(listenerError);
    }
    // The owner's alone, whatever the mode of the sheet it was taken from.
    FileModes::setDataFileMode(tmp.path());
    const QString target = PlaceAtFreeName(tmp, first, candidate, replace);
    // The copy passed the integrity check above; the record is best effort, the file is what
    // counts.
    BackupLog::record(sheetGuid, target, Clock::now(), QFileInfo(target).size(), true);
    if (op) op->finish();
    raise(CompletedBackupData);
    return target;
}

QString DBTool::PlaceAtFreeName(FileOps::TempFile& tmp, const QString& first,
                                const std::function<QString(int)>& candidate, bool replace) {
    // Without replacing, every file gets a name of its own: a name another backup took in the
    // meantime is passed over.
    QString target = first;
    for (int n = 2; !tmp.placeAt(target, replace); ++n) {
        if (n > 9999)
            throw AppError(ErrNo::PermissionDenied, kCls,
                           QStringLiteral("备份文件已存在：") + target);
        target = QFileInfo(candidate(n)).absoluteFilePath();
    }
    return target;
}

QString DBTool::ExportSheet(const QString& location,
                            const std::function<QString(int attempt)>& candidate) {
    try {
        const QString first = QFileInfo(candidate(1)).absoluteFilePath();
        FileOps::TempFile tmp(first);
        {
            dataBookCtler ctl;
            auto src = ctl.OpenDataSheet(location);
            if (!src)
                throw AppError(
                    OpenError::MissingOrDamaged, kCls,
                    QStringLiteral("指定的账套文件 ") + location + QStringLiteral(" 不存在"));
            SheetStore::of(location).copyIntoFile(*src, location, tmp,
                                                  [](db::Connection& open, const QString& file) {
                                                      db::copySheetIntoFile(open, file);
                                                  });
        }
        tmp.sync();
        return PlaceAtFreeName(tmp, first, candidate, false);
    }
    DS_RETHROW(kCls, QStringLiteral("ExportSheet"))
}

QString DBTool::BackupDataSheet(const QString& sheetPath, const QString& sheetName,
                                const QString& folder) {
    try {
        // A folder given by the caller is used as it is (a missing one is reported); otherwise
        // the user picks one, starting at the default backup folder, and it is remembered.
        QString dir = folder.trimmed();
        if (dir.isEmpty()) {
            dir = host().chooseFolder(QStringLiteral("选择备份文件夹"), BackupFolderToOffer());
            if (dir.trimmed().isEmpty()) return QString();
            SaveBackupDefaultPath(dir);
        }
        dir = NormalizeSlashes(dir.trimmed());
        QString fileName;
        {
            dataBookCtler ctl;
            auto c = ctl.OpenDataSheet(sheetPath);
            if (!c) return QString();  // the missing file has been reported
            fileName = GentBackupFileName(*c);
        }
        // Stamped with the moment, so a backup never takes the place of an earlier one; a name
        // another backup takes in the same second is passed over.
        const QDateTime when = Clock::now();
        const QString written = BakupToNewFile(sheetPath, [&](int n) {
            return PathJoin(dir, StampedBackupFileName(fileName, when, n));
        });
        if (written.isEmpty()) return QString();
        const SecondCopyResult& second = LastSecondCopy();
        QString text = QStringLiteral("账套“") + sheetName.trimmed() +
                       QStringLiteral("”已备份到文件：\r\n\r\n") + written;
        if (second.state != SecondCopyResult::State::None)
            text += QStringLiteral("\r\n\r\n") + second.Text();
        // The backup stands; a second copy that failed is said with a warning.
        MsgBox(text,
               second.state == SecondCopyResult::State::Failed ? MsgIcon::Exclamation
                                                               : MsgIcon::Information,
               MsgButtons::Ok, QStringLiteral("系统提示"));
        return written;
    } catch (const AppError& e) {
        FailureMsgBox(e.number(),
                      QStringLiteral("备份账套“") + sheetName.trimmed() +
                          QStringLiteral("”失败。\r\n\r\n原因：") + e.description(),
                      MsgIcon::Critical, QStringLiteral("系统警告"));
        return QString();
    }
}

bool DBTool::CheckRestoreFile(const QString& backupFile) {
    if (!QFileInfo(backupFile).isFile()) {
        FailureMsgBox(ErrNo::FileNotFound,
                      QStringLiteral("指定的备份文件 ") + backupFile + QStringLiteral(" 不存在"),
                      MsgIcon::Exclamation, QStringLiteral("文件丢失"));
        return false;
    }
    const QString check = db::integrityCheck(backupFile);
    if (check != QLatin1String("ok")) {
        FailureMsgBox(ErrNo::FileMissingOrNotDb,
                      QStringLiteral("备份文件“") + backupFile +
                          QStringLiteral("”已损坏，无法用于恢复。\r\n\r\n") + check,
                      MsgIcon::Critical, QStringLiteral("错误"));
        return false;
    }
    dataBookCtler ctl;
    return ctl.IsEftDataSheetFile(backupFile);
}

}  // namespace ds
