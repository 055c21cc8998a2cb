#include "databook/store/SheetStore.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "app/ServerInstallation.h"
#include "databook/ops/PendingFileOps.h"
#include "platform/AppError.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/InUseLock.h"

namespace ds {
namespace {

const QString kJournal = QStringLiteral("-journal");

bool isFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

bool rowFor(db::Connection& c, const QString& guid) {
    return c.tableExists(QStringLiteral("System_DataSheet")) &&
           c.scalar(QStringLiteral("SELECT COUNT(*) FROM System_DataSheet WHERE [GUID]=?"), {guid})
                   .toLongLong() > 0;
}

class FileStore final : public SheetStore {
  public:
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
};

class ServerStore final : public SheetStore {
  public:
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
    QString tempBeside(const QString& target) const override {
        const auto s = split(target);
        return s.server.address(ServerTempName());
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

SheetStore& SheetStore::of(const QString& location) {
    static FileStore files;
    static ServerStore servers;
    if (isServer(location)) return servers;
    return files;
}

}  // namespace ds
