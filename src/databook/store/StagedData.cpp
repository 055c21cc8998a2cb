#include "databook/store/StagedData.h"

#include <QFile>
#include <QFileInfo>

#include "app/ServerInstallation.h"
#include "databook/ops/PendingFileOps.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/ServerSheetTools.h"
#include "platform/AppError.h"
#include "platform/db/Maintenance.h"
#include "platform/db/ServerAddress.h"
#include "platform/db/sqlite/SqliteFileHeader.h"
#include "platform/fs/FileOps.h"

namespace ds::StagedData {
namespace {

const QString kCls = QStringLiteral("SheetStore");
const QString kJournal = QStringLiteral("-journal");

// The new data in a temporary file of the program's naming, renamed over the sheet's file: the
// old data go with the rename (or stay, under the name keepAside gave them).
class StagedFile final : public SheetStore::Staged {
  public:
    StagedFile(const QString& sheet, std::unique_ptr<FileOps::TempFile> tmp, bool copied)
        : m_sheet(sheet), m_tmp(std::move(tmp)), m_copied(copied) {}
    QString location() const override { return m_tmp->path(); }
    // Flushed first. The working copy taken over has been through the engine's integrity check as
    // it is (the change of its registration since is the engine's own, under its journal): it is
    // looked at for being whole. A copy made here from it is checked again in full.
    QString check() override {
        m_tmp->sync();
        if (m_copied) return db::integrityCheck(m_tmp->path());
        const db::FileHeader h = db::readFileHeader(m_tmp->path());
        if (!h.magic || h.pageSize == 0 || h.truncated() || h.fileBytes % h.pageSize != 0)
            return QStringLiteral("文件不完整");
        return QStringLiteral("ok");
    }
    QString putInPlace(bool exists) override {
        // A rollback journal beside the sheet's file would be played back onto the new data by
        // the next opener. The operation settled a hot one before it began.
        const QFileInfo journal(m_sheet + kJournal);
        if (journal.isFile() && journal.size() > 0)
            throw AppError(ErrNo::PermissionDenied, kCls,
                           QStringLiteral("账套文件旁留有未完成的事务日志“") + journal.filePath() +
                               QStringLiteral("”，请先修复账套或移走这个文件。"));
        if (exists) QFile::setPermissions(m_tmp->path(), QFile::permissions(m_sheet));
        if (!m_tmp->placeAt(m_sheet, exists))
            throw AppError(ErrNo::FileAlreadyExists, kCls,
                           QStringLiteral("无法建立账套文件（已有同名文件）：") + m_sheet);
        m_tmp.reset();
        return QString();
    }

  private:
    QString m_sheet;
    std::unique_ptr<FileOps::TempFile> m_tmp;
    bool m_copied = false;
};

// The new data in a temporary database on the sheet's server; the current database is renamed
// aside, the new one takes its name, and the old one is dropped once the operation committed.
class StagedDatabase final : public SheetStore::Staged {
  public:
    StagedDatabase(const QString& address, SheetFileOperation& op) : m_address(address), m_op(op) {}
    ~StagedDatabase() override {
        // Not put in place: the temporary database goes now (the recovery drops it otherwise).
        if (m_placed) return;
        try {
            SheetStore::of(m_address).remove(m_op.record().tempFile);
        } catch (const AppError&) {
        }
    }
    QString location() const override { return m_op.record().tempFile; }
    QString check() override { return CheckServerSheet(location()); }
    QString putInPlace(bool exists) override {
        const SheetStore& store = SheetStore::of(m_address);
        const PendingFileOp& rec = m_op.record();
        if (exists && !store.renameNoReplace(m_address, rec.newFile))
            throw AppError(ErrNo::ExclusivelyLocked, kCls,
                           QStringLiteral("无法替换数据库：") + m_address);
        if (!store.renameNoReplace(rec.tempFile, m_address))
            throw AppError(ErrNo::FileAlreadyExists, kCls,
                           QStringLiteral("无法建立数据库（已有同名数据库）：") + m_address);
        m_placed = true;
        return exists ? rec.newFile : QString();
    }

  private:
    QString m_address;
    SheetFileOperation& m_op;
    bool m_placed = false;
};

}  // namespace

QString keepFileAside(const QString& sheet, const std::function<QString(int)>& candidate,
                      SheetFileOperation& op) {
    for (int n = 1; n < 1000; ++n) {
        const QString target = candidate(n);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
        // Recorded first: cut short before the sheet's data were replaced, the second name goes
        // again (it would otherwise follow every later change of the sheet).
        op.record().oldFile = sheet;
        op.recordPlace(QStringLiteral("link"), target);
        switch (FileOps::linkNoReplace(sheet, target)) {
            case FileOps::Linked::Done:
                return target;
            case FileOps::Linked::TargetExists:
                continue;
            case FileOps::Linked::NotHere:
                return QString();
        }
    }
    return QString();
}

std::unique_ptr<SheetStore::Staged> stageFile(const QString& sheet, SheetFileOperation& op,
                                              std::unique_ptr<FileOps::TempFile> copy,
                                              const QString& source) {
    // A working copy already made of the backup becomes the sheet's file by a rename where it
    // can; a second copy is made beside the sheet only where it cannot.
    const bool copied =
        !copy || !FileOps::sameFileSystem(copy->path(), QFileInfo(sheet).absolutePath());
    if (copied) {
        const QString tmpPath = FileOps::siblingTempPath(sheet);
        op.record().tempFile = tmpPath;
        op.prepare();
        copy = std::make_unique<FileOps::TempFile>(sheet, tmpPath);
        copy->fill(source);
    } else {
        op.record().tempFile = copy->path();
        op.prepare();
    }
    return std::make_unique<StagedFile>(sheet, std::move(copy), copied);
}

std::unique_ptr<SheetStore::Staged> stageDatabase(
    const QString& address, bool exists, SheetFileOperation& op, const QString& source, bool dump,
    const std::function<void(const QString& database)>& upload) {
    const db::PgServer server = ServerOfAddress(address);
    // Recorded before anything is made: the new data's temporary database, and the name the
    // current database is renamed aside to (known by its oid).
    PendingFileOp& rec = op.record();
    rec.tempFile = server.address(ServerTempName());
    rec.newFile = server.address(ServerTempName());
    rec.oldFile = address;
    rec.fileId = exists ? SheetStore::of(address).identity(address) : QString();
    op.prepare();
    auto staged = std::make_unique<StagedDatabase>(address, op);
    const QString temp = db::ServerAddress::parse(rec.tempFile)->database;
    if (dump) {
        server.create(temp);
        server.restoreDump(source, temp);
    } else {
        upload(temp);
    }
    return staged;
}

}  // namespace ds::StagedData
