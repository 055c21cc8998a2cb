#include "dbtools/SheetArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <thread>

#include "app/modGlobal.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/SheetFileOperation.h"
#include "dbtools/BackupReader.h"
#include "dbtools/DBTool.h"
#include "dbtools/ZstdFile.h"
#include "platform/Clock.h"
#include "platform/UserHost.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "platform/fs/FileModes.h"
#include "platform/fs/FileOps.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("SheetArchive");

// The engine's integrity check of a file, run in a thread of its own from construction; the
// destructor waits for it, so the file is never removed under it.
class SnapshotCheck {
  public:
    explicit SnapshotCheck(const QString& path)
        : m_thread([this, path] {
              try {
                  m_result = db::integrityCheck(path);
              } catch (const std::exception& e) {
                  m_result = QString::fromLocal8Bit(e.what());
              } catch (...) {
                  m_result = QStringLiteral("检查中断");
              }
          }) {}
    ~SnapshotCheck() {
        if (m_thread.joinable()) m_thread.join();
    }
    SnapshotCheck(const SnapshotCheck&) = delete;
    SnapshotCheck& operator=(const SnapshotCheck&) = delete;

    const QString& result() {
        if (m_thread.joinable()) m_thread.join();
        return m_result;
    }

  private:
    QString m_result;
    std::thread m_thread;  // last: starts once the result is there to be written
};

std::unique_ptr<SheetArchive::Unpacked>& restoreSlot() {
    static std::unique_ptr<SheetArchive::Unpacked> slot;
    return slot;
}

}  // namespace

SheetArchive::Unpacked::Unpacked() = default;
SheetArchive::Unpacked::~Unpacked() = default;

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
        // Archives of one sheet may run side by side with its backups (shared lock); nothing that
        // moves or replaces the sheet runs meanwhile.
        std::unique_ptr<SheetFileOperation> op;
        if (SheetFileOperation::hasDataBook()) {
            op = std::make_unique<SheetFileOperation>(QStringLiteral("backup"));
            const QString guid = op->registeredGuid(sheetPath);
            if (!(guid.isEmpty() ? op->lockFile(sheetPath, false) : op->lockSheet(guid, false)))
                throw AppError(ErrNo::ExclusivelyLocked, kCls,
                               QStringLiteral("文件正在使用中: ") + sheetPath);
        }
        Written w;
        w.sheetBytes = QFileInfo(sheetPath).size();

        // A consistent copy taken while others may go on working, compacted so that nothing
        // deleted travels with the archive. It is a temporary file of the program's naming
        // beside the sheet, held while this runs: after a kill the recovery removes it.
        FileOps::TempFile snapshot(sheetPath);
        QFile::setPermissions(snapshot.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QString builderName;
        {
            dataBookCtler ctl;
            auto src = ctl.OpenDataSheet(sheetPath);
            if (!src)
                throw AppError(
                    ErrNo::FileNotFound, kCls,
                    QStringLiteral("账套文件“") + sheetPath + QStringLiteral("”不存在。"));
            builderName = DBTool::GentBackupFileName(*src);
            db::compactInto(*src, snapshot.path());
        }
        QString target = QDir(dir).filePath(
            StampedName(builderName, QStringLiteral("_压缩"), Clock::now(), dir));
        // Compressed straight into a temporary file beside the target that stays locked (the
        // recovery of another process leaves it alone) until it is placed. Recorded before it is
        // made: a crash leaves nothing in the folder the user named.
        const QString tmpPath = FileOps::siblingTempPath(target);
        if (op) op->recordPlace(QStringLiteral("temp"), tmpPath);
        FileOps::TempFile tmp(target, tmpPath);
        QByteArray sum;
        {
            // The copy is checked on the second core while it is compressed: both only read it,
            // and nothing is placed unless the check passed.
            SnapshotCheck check(snapshot.path());
            sum = ZstdFile::compress(snapshot.path(), tmp.path(), kLevel);
            const QString result = check.result();
            if (result != QLatin1String("ok"))
                throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                               QStringLiteral("账套副本未通过完整性检查：") + result);
        }
        snapshot.discard();
        FileModes::setDataFileMode(tmp.path());  // the owner's alone, whatever the sheet's mode
        tmp.sync();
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
        if (!IsArchive(archive))
            throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                           QStringLiteral("“") + archive + QStringLiteral("”不是压缩备份文件。"));
        std::unique_ptr<Unpacked> u(new Unpacked());
        u->m_reader = BackupReader::open(archive);
        u->m_path = u->m_reader->sheetFile();
        return u;
    }
    DS_RETHROW(kCls, QStringLiteral("Unpack"))
}

QString SheetArchive::RestoreSource(const QString& path, int32_t* error) {
    if (error) *error = 0;
    if (!IsArchive(path)) return path;
    restoreSlot().reset();
    auto reader = BackupReader::openForUser(path, error);
    if (!reader) return QString();
    restoreSlot().reset(new Unpacked());
    restoreSlot()->m_path = reader->sheetFile();
    restoreSlot()->m_reader = std::move(reader);
    return restoreSlot()->path();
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
