#include "databook/store/SheetStore.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/ServerInstallation.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/FileModule.h"
#include "databook/ops/PendingFileOps.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/ServerSheetTools.h"
#include "databook/store/SheetNames.h"
#include "databook/store/StagedData.h"
#include "platform/AppError.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "platform/db/ServerAddress.h"
#include "platform/db/ServerLink.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/InUseLock.h"

namespace ds {
namespace {

const QString kJournal = QStringLiteral("-journal");
const QString kCls = QStringLiteral("DataSheet");

struct NoHold final : SheetStore::Hold {};

// A new file sheet: the copy of its source beside the target.
class FileStaging final : public SheetStore::Staging {
  public:
    FileStaging(const QString& target, const QString& temp, const QString& source)
        : m_file(target, temp) {
        m_file.fill(source);
    }
    QString working() const override { return m_file.path(); }
    void complete() override {}
    bool place(const QString& target) override { return m_file.placeAt(target, false); }

  private:
    FileOps::TempFile m_file;
};

// A new database: loaded from an archive at once, or from a working file once it is written;
// renamed into place.
class ServerStaging final : public SheetStore::Staging {
  public:
    ServerStaging(db::PgServer server, const QString& temp, const QString& source,
                  std::function<void()> tick)
        : m_server(std::move(server)),
          m_address(temp),
          m_database(db::ServerAddress::parse(temp)->database),
          m_tick(std::move(tick)) {
        if (db::PgServer::isDumpArchive(source)) {
            try {
                m_server.create(m_database);
                m_server.restoreDump(source, m_database);
            } catch (const AppError&) {
                dropQuietly();
                throw;
            }
            return;
        }
        m_file = std::make_unique<FileOps::TempFile>(
            PathJoin(dataBookCtler().DBFilesFolder(), QFileInfo(source).fileName()));
        m_file->fill(source);
    }
    ~ServerStaging() override {
        if (!m_placed) dropQuietly();
    }
    QString working() const override { return m_file ? m_file->path() : m_address; }
    void complete() override {
        if (!m_file) return;
        m_server.createFromFile(m_file->path(), m_database, m_tick);
        m_file.reset();
    }
    bool place(const QString& target) override {
        complete();
        m_placed = m_server.renameNoReplace(m_database, db::ServerAddress::parse(target)->database);
        return m_placed;
    }

  private:
    void dropQuietly() const {
        try {
            m_server.drop(m_database);
        } catch (const AppError&) {
            // Left to the recovery, which drops temporary databases nobody records.
        }
    }

    db::PgServer m_server;
    QString m_address;
    QString m_database;
    std::function<void()> m_tick;
    std::unique_ptr<FileOps::TempFile> m_file;
    bool m_placed = false;
};

struct FileHold final : SheetStore::Hold {
    InUseLock lock;
};

bool isFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

bool rowFor(db::Connection& c, const QString& guid) {
    return c.tableExists(QStringLiteral("System_DataSheet")) &&
           c.scalar(QStringLiteral("SELECT COUNT(*) FROM System_DataSheet WHERE [GUID]=?"), {guid})
                   .toLongLong() > 0;
}

QString quoted(const QString& text) { return QStringLiteral("“") + text + QStringLiteral("”"); }

// The first of `tables` that `c` does not hold, or empty.
QString firstMissingTable(db::Connection& c, const QStringList& tables) {
    for (const QString& t : tables)
        if (!c.tableExists(t)) return t;
    return QString();
}

class FileStore final : public SheetStore {
  public:
    QString absolute(const QString& p) const override { return QFileInfo(p).absoluteFilePath(); }
    bool exists(const QString& p) const override { return isFile(p); }
    bool taken(const QString& p) const override {
        return QFileInfo::exists(p) || QFileInfo(p).isSymLink();
    }
    qint64 size(const QString& p) const override {
        const QFileInfo fi(p);
        return fi.isFile() ? fi.size() : -1;
    }
    bool inUse(const QString& p) const override { return InUseLock::isInUse(p); }
    QString identity(const QString& p) const override { return FileOps::fileId(p); }
    bool carriesSheet(const QString& p, const QString& guid) const override {
        if (guid.isEmpty() || !isFile(p)) return false;
        try {
            auto c = db::Connection::openUnchecked(p, false, true);
            return rowFor(*c, guid);
        } catch (const AppError&) {
            return false;
        }
    }
    QString tempBeside(const QString& target) const override {
        return FileOps::siblingTempPath(target);
    }
    bool isProgramTemp(const QString& p) const override {
        return FileOps::isProgramTempName(QFileInfo(p).fileName());
    }
    bool renameNoReplace(const QString& from, const QString& to) const override {
        // A journal is bound to its file's name: what it holds is rolled back first.
        PendingFileOps::settleJournal(from);
        return FileOps::renameNoReplace(from, to);
    }
    void remove(const QString& p) const override {
        FileOps::removeFile(p + kJournal);
        FileOps::removeFile(p);
    }
    bool removeUnheldTemp(const QString& p) const override { return FileOps::removeUnheldTemp(p); }
    void settle(const QString& p) const override { PendingFileOps::settleJournal(p); }

    std::unique_ptr<Staging> stage(const QString& target, const QString& temp,
                                   const QString& source,
                                   const std::function<void()>&) const override {
        return std::make_unique<FileStaging>(target, temp, source);
    }

    std::unique_ptr<Hold> holdExclusive(const QString& p) const override {
        auto hold = std::make_unique<FileHold>();
        if (!hold->lock.acquire(p, true))
            throw AppError(ErrNo::PermissionDenied, kCls, QStringLiteral("文件正在使用中: ") + p);
        return hold;
    }
    std::unique_ptr<Hold> holdForRemoval(const QString& p, bool there, bool) const override {
        if (!there) return std::make_unique<NoHold>();
        auto hold = holdExclusive(p);
        // A removal must not fail after the registration has gone: the folder has to take it.
        if (!QFileInfo(QFileInfo(p).absolutePath()).isWritable())
            throw AppError(ErrNo::PermissionDenied, kCls, QStringLiteral("拒绝的权限: ") + p);
        return hold;
    }
    QString recycleTarget(const QString&,
                          const std::function<QString(const QString&)>& freeIn) const override {
        return freeIn(recyclerFolder());
    }
    QString recyclerFolder() const override { return dataBookCtler().DataRecyclerFolder(); }
    void planMove(const QString& from, const QString& folder, const QString& name,
                  PendingFileOp& rec) const override {
        const bool copied = !FileOps::sameFileSystem(from, folder);
        rec.oldFile = from;
        rec.tempFile = copied ? FileOps::siblingTempPath(PathJoin(folder, name)) : QString();
        rec.fileId = copied ? QString() : FileOps::fileId(from);
    }
    FileOps::Moved moveNoReplace(const QString& from, const QString& to,
                                 const PendingFileOp& rec) const override {
        std::unique_ptr<FileOps::TempFile> copy;
        if (!rec.tempFile.isEmpty()) copy = std::make_unique<FileOps::TempFile>(to, rec.tempFile);
        return FileOps::moveNoReplace(from, to, copy.get());
    }
    void setRecycled(const QString&, bool) const override {}
    QString attachable(const QString& p) const override { return p; }

    QString folderOf(const QString& p) const override { return QFileInfo(p).absolutePath(); }
    bool takesDump() const override { return false; }
    QString dumpProblem(const QString&) const override {
        return QStringLiteral("数据库服务器的备份只能恢复到服务器上");
    }
    QString containerOf(const QString& p) const override { return QFileInfo(p).absolutePath(); }
    QString locationIn(const QString& folder, const QString&,
                       const QString& fileName) const override {
        return PathJoin(folder, fileName);
    }
    bool canHold(const QString& folder) const override { return QFileInfo(folder).isDir(); }
    QString nameProblem(const QString& folder, const QString& name) const override {
        return SheetNames::fileNameProblem(folder, name);
    }
    QString keepAside(const QString& p, const std::function<QString(int)>& candidate,
                      SheetFileOperation& op) const override {
        // A hot journal is rolled back first: the data kept are the committed ones.
        PendingFileOps::settleJournal(p);
        return StagedData::keepFileAside(p, candidate, op);
    }
    std::unique_ptr<Staged> stage(const QString& p, bool, SheetFileOperation& op,
                                  std::unique_ptr<FileOps::TempFile> copy, const QString& source,
                                  bool, const std::function<void(const QString&)>&) const override {
        return StagedData::stageFile(p, op, std::move(copy), source);
    }

    void compact(const QString& p,
                 const std::function<void(const QString&)>& onTemp) const override {
        QString user, password, wg;
        dataBookCtler().GetDataSheetSecInfo(user, password, wg);
        if (!QFileInfo(wg).isFile())
            throw AppError(ErrNo::WorkgroupMissing, QStringLiteral("dataBookCtler"),
                           QStringLiteral("工作组信息文件丢失：") + wg);
        db::compactInPlace(p, {user, password, QFileInfo(wg).canonicalFilePath()}, QString(),
                           onTemp);
    }
    Told repairFailure(const QString& p, const AppError& e) const override {
        if (e.number() == ErrNo::ExclusivelyLocked)
            return {QStringLiteral("无法修复 “") + p +
                        QStringLiteral("”: 文件正在使用中。\r\n\r\n关闭使用这个文件的岱衡"
                                       "程序，重新试一次。"),
                    QStringLiteral("无法完成修复"), MsgIcon::Exclamation};
        return {QStringLiteral("修复失败\r\n\r\n") + e.description(), QStringLiteral("错误"),
                MsgIcon::Critical};
    }

    Access access(const QString& p) const override {
        if (!isFile(p)) return Access::Missing;
        return QFileInfo(p).isReadable() ? Access::Open : Access::Unreadable;
    }
    QString checkWhole(const QString& p) const override {
        // A transaction cut short leaves a hot journal that only a writer can roll back.
        if (db::hasJournal(p)) {
            InUseLock lock;
            if (lock.acquire(p, true)) {
                try {
                    db::recoverJournal(p);
                } catch (const AppError&) {
                    // The check below reports what stands in the way.
                }
            }
        }
        return db::integrityCheck(p);
    }
    QString catalogueProblem(const QString& p,
                             const std::function<QString(db::Connection&)>& judge) const override {
        try {
            auto c = db::Connection::openOutside(p);
            return judge(*c);
        } catch (const AppError&) {
            return QStringLiteral("文件已损坏，或不是账套文件");
        }
    }

    QString linkedLocation(const QString& p) const override { return p; }
    SheetState checkLinked(const QString& p, const QStringList& tables, bool thorough,
                           QString& reason) const override {
        const QFileInfo fi(p);
        if (p.trimmed().isEmpty() || !fi.exists()) {
            reason = QStringLiteral("文件不存在或已被移动");
            return SheetState::Missing;
        }
        if (!fi.isFile()) {
            reason = QStringLiteral("这不是一个文件");
            return SheetState::Damaged;
        }
        try {
            auto c = db::Connection::openUnchecked(p, false, true);
            if (c->scalar(QStringLiteral("PRAGMA application_id")).toLongLong() !=
                WorkgroupId::DataSheet) {
                reason = QStringLiteral("文件不属于当前工作组，不是本系统的账套文件");
                return SheetState::Damaged;
            }
            if (c->tableExists(QStringLiteral("usysLinkedTables"))) {
                reason = QStringLiteral("这是客户端的账套链接文件，不是服务器上的账套文件");
                return SheetState::Damaged;
            }
            const QString missing = firstMissingTable(*c, tables);
            if (!missing.isEmpty()) {
                reason = QStringLiteral("账套中找不到表") + quoted(missing);
                return SheetState::Damaged;
            }
        } catch (const AppError& e) {
            reason = QStringLiteral("文件已经损坏或者不是岱衡账套文件（") + e.description() +
                     QStringLiteral("）");
            return SheetState::Damaged;
        }
        if (thorough) {
            const QString check = db::integrityCheck(p);
            if (check != QLatin1String("ok")) {
                reason = QStringLiteral("完整性检查未通过：") +
                         QString(check).replace(QLatin1Char('\n'), QStringLiteral("; "));
                return SheetState::Damaged;
            }
        }
        return SheetState::Available;
    }

    void backupInto(db::Connection& open, const QString&, const QString& target,
                    const BackupSteps& steps) const override {
        db::backupInto(open, target, steps.copied);
        if (steps.checking) steps.checking();
        const QString check = db::integrityCheck(target, steps.tick);
        if (check != QLatin1String("ok"))
            throw AppError(ErrNo::FileMissingOrNotDb, QStringLiteral("DBTool"),
                           QStringLiteral("备份副本未通过完整性检查：") + check);
    }
    void copyIntoFile(db::Connection& open, const QString& p, FileOps::TempFile& target,
                      const std::function<void(db::Connection&, const QString&)>&) const override {
        backupInto(open, p, target.path(), {});
    }
    std::unique_ptr<FileOps::TempFile> fileToRead(
        const QString&, const QString&,
        const std::function<void(db::Connection&, const QString&)>&) const override {
        return nullptr;
    }
};

class ServerStore final : public SheetStore {
  public:
    QString absolute(const QString& a) const override { return a; }
    bool exists(const QString& a) const override {
        const auto s = split(a);
        return s.server.exists(s.database);
    }
    qint64 size(const QString& a) const override {
        const auto s = split(a);
        return s.server.size(s.database);
    }
    bool inUse(const QString& a) const override {
        const auto s = split(a);
        return s.server.otherSessions(s.database) > 0;
    }
    QString identity(const QString& a) const override {
        const auto s = split(a);
        return s.server.oid(s.database);
    }
    QString foreignOccupant(const QString& a) const override {
        const auto s = split(a);
        if (!s.server.exists(s.database)) return QString();
        try {
            auto c = s.server.open(s.database);
            if (c->tableExists(QStringLiteral("System_DataSheet"))) return QString();
        } catch (const AppError& e) {
            // Refused: a database of another owner. Anything else is told as before.
            if (e.number() != ErrNo::AuthFailed && e.number() != ServerError::NoPrivilege)
                return QString();
        }
        return QStringLiteral("警告！数据库服务器 ") + s.address.host + QLatin1Char(':') +
               QString::number(s.address.port) + QStringLiteral(" 上已有一个名为“") + s.database +
               QStringLiteral("”的数据库，它不是账套\r\n\r\n请重新指定账套名称");
    }
    bool carriesSheet(const QString& a, const QString& guid) const override {
        if (guid.isEmpty()) return false;
        try {
            const auto s = split(a);
            if (!s.server.exists(s.database) || !s.server.allowsConnections(s.database))
                return false;
            auto c = s.server.open(s.database);
            return rowFor(*c, guid);
        } catch (const AppError&) {
            return false;
        }
    }
    // `target` may be the server's root address as well.
    QString tempBeside(const QString& target) const override {
        const QString temp = ServerSheetAddress(target, ServerTempName());
        if (temp.isEmpty())
            throw AppError(
                ErrNo::PathNotValid, QStringLiteral("SheetStore"),
                QStringLiteral("“") + target + QStringLiteral("”不是有效的服务器连接地址。"));
        return temp;
    }
    bool isProgramTemp(const QString& a) const override {
        static const QRegularExpression re(QStringLiteral("^dstmp_[0-9a-f]{8}_[0-9a-f]{12}$"));
        const auto p = db::ServerAddress::parse(a);
        return p && re.match(p->database).hasMatch();
    }
    bool renameNoReplace(const QString& from, const QString& to) const override {
        const auto f = split(from);
        const auto t = db::ServerAddress::parse(to);
        if (!t || t->host != f.address.host || t->port != f.address.port)
            throw AppError(ErrNo::CrossDevice, QStringLiteral("SheetStore"),
                           QStringLiteral("不能把数据库改名到另一台服务器。"));
        return f.server.renameNoReplace(f.database, t->database);
    }
    void remove(const QString& a) const override {
        const auto s = split(a);
        s.server.drop(s.database);
    }
    // A temporary database is only ever worked on by the operation that recorded it; the
    // recovery calls this for operations that are gone.
    bool removeUnheldTemp(const QString& a) const override {
        remove(a);
        return true;
    }
    void settle(const QString&) const override {}

    std::unique_ptr<Staging> stage(const QString&, const QString& temp, const QString& source,
                                   const std::function<void()>& tick) const override {
        const auto s = split(temp);
        return std::make_unique<ServerStaging>(s.server, temp, source, tick);
    }

    std::unique_ptr<Hold> holdExclusive(const QString& a) const override {
        if (inUse(a))
            throw AppError(ErrNo::PermissionDenied, kCls,
                           QStringLiteral("数据库正在使用中（有其他用户连接）: ") +
                               db::ServerAddress::readable(a));
        return std::make_unique<NoHold>();
    }
    // Dropping a database ends its sessions; it is only ever dropped out of the recycler, where
    // it takes no connections.
    std::unique_ptr<Hold> holdForRemoval(const QString& a, bool, bool recycled) const override {
        if (!recycled)
            throw AppError(ErrNo::PermissionDenied, kCls,
                           QStringLiteral("服务器账套须先放入回收站，才能彻底删除: ") +
                               db::ServerAddress::readable(a));
        return std::make_unique<NoHold>();
    }
    QString recycleTarget(const QString& a,
                          const std::function<QString(const QString&)>&) const override {
        return split(a).server.address(ServerRecycleName());
    }
    QString recyclerFolder() const override { return QString(); }
    void planMove(const QString& from, const QString&, const QString&,
                  PendingFileOp& rec) const override {
        rec.oldFile = from;
        rec.tempFile.clear();
        rec.fileId = identity(from);
    }
    FileOps::Moved moveNoReplace(const QString& from, const QString& to,
                                 const PendingFileOp&) const override {
        return renameNoReplace(from, to) ? FileOps::Moved::Renamed : FileOps::Moved::TargetExists;
    }
    void setRecycled(const QString& a, bool recycled) const override {
        const auto s = split(a);
        s.server.setAllowConnections(s.database, !recycled);
    }
    QString attachable(const QString&) const override { return QString(); }

    QString folderOf(const QString&) const override { return QString(); }
    bool takesDump() const override { return true; }
    // pg_restore --list reads it whole; that needs no server.
    QString dumpProblem(const QString& backup) const override {
        return db::PgServer(QString(), 0, {}).checkDump(backup);
    }
    QString containerOf(const QString& a) const override { return a; }
    QString locationIn(const QString& root, const QString& name, const QString&) const override {
        return ServerSheetAddress(root, name);
    }
    bool canHold(const QString&) const override { return true; }
    QString nameProblem(const QString&, const QString& name) const override {
        return SheetNames::databaseNameProblem(name);
    }
    // The old data are kept as a dump (backupInto): a database has no second name.
    QString keepAside(const QString&, const std::function<QString(int)>&,
                      SheetFileOperation&) const override {
        return QString();
    }
    std::unique_ptr<Staged> stage(
        const QString& a, bool exists, SheetFileOperation& op, std::unique_ptr<FileOps::TempFile>,
        const QString& source, bool dump,
        const std::function<void(const QString&)>& upload) const override {
        return StagedData::stageDatabase(a, exists, op, source, dump, upload);
    }

    // Compacted only while nobody else is connected, as a file is only while its in-use lock
    // is free.
    void compact(const QString& a, const std::function<void(const QString&)>&) const override {
        const auto s = split(a);
        if (s.server.otherSessions(s.database) > 0)
            throw AppError(ErrNo::ExclusivelyLocked, QStringLiteral("SheetStore"),
                           QStringLiteral("数据库“") + s.database +
                               QStringLiteral("”正在使用中（有其他用户连接）。"));
        s.server.vacuumAndReindex(s.database);
    }
    Told repairFailure(const QString&, const AppError& e) const override {
        if (e.number() == ErrNo::ExclusivelyLocked)
            return {QStringLiteral("数据修复和压缩失败！请关闭已打开的数据库,再进行数据修复。"),
                    QStringLiteral("修复失败"), MsgIcon::Critical};
        return {QStringLiteral("数据修复和压缩失败！原因:") + e.description(),
                QStringLiteral("修复失败"), MsgIcon::Critical};
    }

    Access access(const QString& a) const override {
        const auto s = split(a);
        if (!s.server.exists(s.database)) return Access::Missing;
        return s.server.allowsConnections(s.database) ? Access::Open : Access::Closed;
    }
    QString checkWhole(const QString& a) const override { return CheckServerSheet(a); }
    QString catalogueProblem(const QString&,
                             const std::function<QString(db::Connection&)>&) const override {
        return QString();
    }

    QString linkedLocation(const QString& source) const override {
        const auto l = db::ServerLink::parse(source);
        return l ? l->address.toString() : source;
    }
    // The link logs in as it says itself (its connect string names the user), not as the
    // installation does.
    SheetState checkLinked(const QString& source, const QStringList& tables, bool,
                           QString& reason) const override {
        const auto l = db::ServerLink::parse(source);
        if (!l) {
            reason = QStringLiteral("服务器上没有这个数据库");
            return SheetState::Missing;
        }
        try {
            auto c = db::Connection::openServer(l->address.toString(), l->login);
            const QString missing = firstMissingTable(*c, tables);
            if (missing.isEmpty()) return SheetState::Available;
            reason = QStringLiteral("账套中找不到表“") + missing + QStringLiteral("”");
            return SheetState::Damaged;
        } catch (const AppError& e) {
            // A server that does not answer is unreachable (the sheet is not lost); a database
            // that is gone is missing; a refused login or a database that is no data sheet is
            // unusable.
            if (e.number() == ErrNo::FileMissingOrNotDb) {
                reason = QStringLiteral("服务器上没有这个数据库");
                return SheetState::Missing;
            }
            reason = e.description();
            return e.number() == ErrNo::PathNotValid ? SheetState::Unreachable
                                                     : SheetState::Damaged;
        }
    }

    // pg_dump in its custom format, read back whole by pg_restore --list; the dump is a
    // snapshot of its own, the open connection takes no part in it.
    void backupInto(db::Connection&, const QString& a, const QString& target,
                    const BackupSteps&) const override {
        const auto s = split(a);
        s.server.dump(s.database, target);
        const QString why = s.server.checkDump(target);
        if (!why.isEmpty())
            throw AppError(ErrNo::FileMissingOrNotDb, QStringLiteral("DBTool"),
                           QStringLiteral("备份副本未通过检查：") + why);
    }
    void copyIntoFile(
        db::Connection& open, const QString&, FileOps::TempFile& target,
        const std::function<void(db::Connection&, const QString&)>& rows) const override {
        const QString blank = dataBookCtler().DBBlankTmplFilePath();
        if (blank.isEmpty())
            throw AppError(ErrNo::FileNotFound, QStringLiteral("DBTool"),
                           QStringLiteral("空白模板文件不存在，无法导出。"));
        target.fill(blank);
        rows(open, target.path());
        const QString check = db::integrityCheck(target.path());
        if (check != QLatin1String("ok"))
            throw AppError(ErrNo::FileMissingOrNotDb, QStringLiteral("DBTool"),
                           QStringLiteral("导出的文件未通过完整性检查：") + check);
    }
    std::unique_ptr<FileOps::TempFile> fileToRead(
        const QString& a, const QString& near,
        const std::function<void(db::Connection&, const QString&)>& rows) const override {
        const QString blank = dataBookCtler().DBBlankTmplFilePath();
        if (blank.isEmpty())
            throw AppError(CreateResult::ErrTmplNotFound, QStringLiteral("DataSheetCreator"),
                           QStringLiteral("空白模板文件不存在，无法读取服务器账套。"));
        auto copy = std::make_unique<FileOps::TempFile>(near);
        copy->fill(blank);
        const auto s = split(a);
        rows(*s.server.open(s.database), copy->path());
        return copy;
    }

  private:
    struct Split {
        db::ServerAddress address;
        db::PgServer server;
        QString database;
    };
    static Split split(const QString& a) {
        const auto p = db::ServerAddress::parse(a);
        if (!p)
            throw AppError(ErrNo::PathNotValid, QStringLiteral("SheetStore"),
                           QStringLiteral("“") + a + QStringLiteral("”不是有效的服务器连接地址。"));
        // Logged in as the installation says, with its group and template: a database made here
        // is one its clients may connect to.
        return {*p, ServerOfAddress(a), p->database};
    }
};

}  // namespace

bool SheetStore::isServer(const QString& location) {
    return db::ServerAddress::isServerAddress(location);
}

namespace {
FileStore& files() {
    static FileStore store;
    return store;
}
ServerStore& servers() {
    static ServerStore store;
    return store;
}
}  // namespace

QString SheetStore::newSheetPlace() {
    return IsServerInstallation() ? ServerRoot(InstallationServer())
                                  : dataBookCtler().DBFilesFolder();
}

SheetStore& SheetStore::of(const QString& location) {
    if (isServer(location)) return servers();
    return files();
}

SheetStore& SheetStore::ofLinkSource(const QString& dataSource) {
    if (db::ServerLink::parse(dataSource)) return servers();
    return files();
}

}  // namespace ds
