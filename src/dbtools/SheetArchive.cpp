#include "dbtools/SheetArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/modGlobal.h"
#include "databook/dataBookCtler.h"
#include "dbtools/DBTool.h"
#include "dbtools/ZstdFile.h"
#include "platform/Clock.h"
#include "platform/UserHost.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "platform/fs/FileOps.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("SheetArchive");

// Private working folders of this program under the system's temporary folder: the copy that
// is compressed, and unpacked archives waiting to be restored.
QString workFolderTemplate() { return QDir::tempPath() + QStringLiteral("/dsarc-XXXXXX"); }

void requireValid(const QTemporaryDir& dir) {
    if (!dir.isValid())
        throw AppError(ErrNo::PermissionDenied, kCls,
                       QStringLiteral("无法创建临时文件夹：") + dir.errorString());
}

std::unique_ptr<SheetArchive::Unpacked>& restoreSlot() {
    static std::unique_ptr<SheetArchive::Unpacked> slot;
    return slot;
}

}  // namespace

SheetArchive::Unpacked::Unpacked() : m_dir(workFolderTemplate()) {}

bool SheetArchive::IsArchive(const QString& path) {
    return QFileInfo(path).isFile() && ZstdFile::hasMagic(path);
}

QString SheetArchive::StampedName(const QString& builderName, const QString& marker,
                                  const QDateTime& when, const QString& folder) {
    const QString ext = dataBookCtler::BackupDataSheetFileExt();
    const QString stem = builderName.endsWith(ext) ? builderName.chopped(ext.size()) : builderName;
    const QString base =
        stem + marker + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base + ext;
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(name)) ||
                    QFileInfo(QDir(folder).filePath(name)).isSymLink();
         ++n)
        name = base + QLatin1Char('-') + QString::number(n) + ext;
    return name;
}

SheetArchive::Written SheetArchive::Write(const QString& sheetPath, const QString& folder) {
    try {
        const QString dir = QFileInfo(folder).absoluteFilePath();
        if (folder.trimmed().isEmpty() || !QFileInfo(dir).isDir())
            throw AppError(ErrNo::PathNotValid, kCls,
                           QStringLiteral("文件夹“") + dir + QStringLiteral("”不存在。"));
        if (!QFileInfo(sheetPath).isFile())
            throw AppError(ErrNo::FileNotFound, kCls,
                           QStringLiteral("账套文件“") + sheetPath + QStringLiteral("”不存在。"));
        Written w;
        w.sheetBytes = QFileInfo(sheetPath).size();

        // A consistent copy taken while others may go on working, compacted so that nothing
        // deleted travels with the archive.
        QTemporaryDir work(workFolderTemplate());
        requireValid(work);
        const QString snapshot = work.filePath(QStringLiteral("sheet.zth"));
        QString builderName;
        {
            dataBookCtler ctl;
            auto src = ctl.OpenDataSheet(sheetPath);
            if (!src)
                throw AppError(
                    ErrNo::FileNotFound, kCls,
                    QStringLiteral("账套文件“") + sheetPath + QStringLiteral("”不存在。"));
            builderName = DBTool::GentBackupFileName(*src);
            db::compactInto(*src, snapshot);
        }
        const QString check = db::integrityCheck(snapshot);
        if (check != QLatin1String("ok"))
            throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                           QStringLiteral("账套副本未通过完整性检查：") + check);

        QString target = QDir(dir).filePath(
            StampedName(builderName, QStringLiteral("_压缩"), Clock::now(), dir));
        // Compressed in the working folder, then copied beside the target into a temporary file
        // that stays locked (the recovery of another process leaves it alone) until it is placed.
        const QString packed = work.filePath(QStringLiteral("sheet.zst"));
        const QByteArray sum = ZstdFile::compress(snapshot, packed, kLevel);
        FileOps::TempFile tmp(target);
        tmp.fill(packed);
        QFile::setPermissions(tmp.path(), QFile::permissions(sheetPath));
        // Read back from the file as written: the content must come out unchanged.
        if (ZstdFile::decompress(tmp.path()) != sum)
            throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                           QStringLiteral("压缩文件读回后与账套副本不一致。"));
        // Another archive of this sheet may have taken the name meanwhile: take the next.
        while (!tmp.placeAt(target, false))
            target = QDir(dir).filePath(
                StampedName(builderName, QStringLiteral("_压缩"), Clock::now(), dir));
        w.path = target;
        w.archiveBytes = QFileInfo(target).size();
        return w;
    }
    DS_RETHROW(kCls, QStringLiteral("Write"))
}

std::unique_ptr<SheetArchive::Unpacked> SheetArchive::Unpack(const QString& archive) {
    try {
        std::unique_ptr<Unpacked> u(new Unpacked());
        requireValid(u->m_dir);
        // The unpacked copy keeps the archive's name, so it reads as the backup it holds.
        u->m_path = u->m_dir.filePath(QFileInfo(archive).fileName());
        ZstdFile::decompress(archive, u->m_path);
        QFile::setPermissions(u->m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString check = db::integrityCheck(u->m_path);
        if (check != QLatin1String("ok"))
            throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                           QStringLiteral("解压后的账套未通过完整性检查：") + check);
        return u;
    }
    DS_RETHROW(kCls, QStringLiteral("Unpack"))
}

QString SheetArchive::RestoreSource(const QString& path, int32_t* error) {
    if (error) *error = 0;
    if (!IsArchive(path)) return path;
    try {
        BusyCursor busy;
        restoreSlot().reset();
        restoreSlot() = Unpack(path);
        return restoreSlot()->path();
    } catch (const AppError& e) {
        if (error) *error = e.number();
        const bool damaged = e.number() == ErrNo::FileMissingOrNotDb;
        MsgBox((damaged ? QStringLiteral("压缩备份文件“") + path +
                              QStringLiteral("”已损坏，无法用于恢复。\r\n\r\n原因：")
                        : QStringLiteral("无法解压缩备份文件“") + path +
                              QStringLiteral("”。\r\n\r\n原因：")) +
                   e.description(),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("错误"));
        return QString();
    }
}

SheetArchive::Written SheetArchive::ZipDataSheet(const QString& sheetPath, const QString& sheetName,
                                                 const QString& folder) {
    try {
        const QString dir = DBTool::BackupFolderForCommand(folder);
        if (dir.isEmpty()) return {};
        Written w;
        {
            BusyCursor busy;
            w = Write(sheetPath, dir);
        }
        const double percent =
            w.sheetBytes > 0 ? 100.0 * static_cast<double>(w.archiveBytes) / w.sheetBytes : 0.0;
        MsgBox(QStringLiteral("账套“") + sheetName.trimmed() +
                   QStringLiteral("”已压缩到文件：\r\n\r\n") + w.path +
                   QStringLiteral("\r\n\r\n压缩前 ") + SizeText(w.sheetBytes) +
                   QStringLiteral("，压缩后 ") + SizeText(w.archiveBytes) +
                   QStringLiteral("（原大小的 ") + QString::number(percent, 'f', 1) +
                   QStringLiteral("%）。恢复时在“备份恢复...”中选择此文件即可。"),
               MsgIcon::Information, MsgButtons::Ok, QStringLiteral("系统提示"));
        return w;
    } catch (const AppError& e) {
        MsgBox(QStringLiteral("压缩账套“") + sheetName.trimmed() +
                   QStringLiteral("”失败。\r\n\r\n原因：") + e.description(),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
        Written failed;
        failed.errorNumber = e.number();
        return failed;
    }
}

QString SheetArchive::SizeText(qint64 bytes) {
    if (bytes >= 1024 * 1024)
        return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 2) +
               QStringLiteral(" MB");
    return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

}  // namespace ds
