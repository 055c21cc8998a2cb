#include "records/LogStorage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "platform/AppError.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/UniqueFd.h"

namespace ds::records {
namespace {

const QString kSchema = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS opLog ("
    " id INTEGER PRIMARY KEY, opId INTEGER NOT NULL, phase INTEGER NOT NULL,"
    " atUtc TEXT NOT NULL, atLocal TEXT NOT NULL, account TEXT NOT NULL, computer TEXT NOT NULL,"
    " pid INTEGER NOT NULL, source TEXT NOT NULL, operation TEXT NOT NULL,"
    " sheetGuid TEXT NOT NULL, sheetName TEXT NOT NULL, sheetCode TEXT NOT NULL,"
    " sheetStorage TEXT NOT NULL, result TEXT NOT NULL, reason TEXT NOT NULL,"
    " exitStatus INTEGER NOT NULL, details TEXT NOT NULL,"
    " prevHash TEXT NOT NULL, hash TEXT NOT NULL);"
    // Operations started and not finished yet: what the recovery looks at, without a scan.
    "CREATE TABLE IF NOT EXISTS opOpen (opId INTEGER PRIMARY KEY, computer TEXT NOT NULL,"
    " pid INTEGER NOT NULL);"
    // What the filters and the join use.
    "CREATE INDEX IF NOT EXISTS opLog_op ON opLog (opId, phase);"
    "CREATE INDEX IF NOT EXISTS opLog_local ON opLog (atLocal);"
    "CREATE INDEX IF NOT EXISTS opLog_sheet ON opLog (sheetGuid);"
    "CREATE INDEX IF NOT EXISTS opLog_operation ON opLog (operation, phase);"
    "CREATE INDEX IF NOT EXISTS opLog_account ON opLog (account, phase);"
    "CREATE INDEX IF NOT EXISTS opLog_result ON opLog (result, phase);");

const QByteArray kAnchorMagic = "datasheet-oplog-anchor 1";

// The log file beside the data book, its anchor file beside it, and a lock file that keeps
// appenders of all processes in order from the transaction's start to the anchor's replacement
// (so the anchor only ever moves forward).
class LogFile : public LogStorage {
  public:
    explicit LogFile(const QString& path) : m_path(path) {
        const QFileInfo fi(path);
        const QString stem = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName();
        m_anchorPath = stem + QStringLiteral(".anchor");
        m_lockPath = stem + QStringLiteral(".lock");
        const bool fresh = !fi.exists();
        m_conn = db::Connection::openUnchecked(path, true);
        m_conn->setBusyTimeout(15000);
        if (fresh || !m_conn->tableExists(QStringLiteral("opLog"))) {
            db::Transaction t(*m_conn);
            m_conn->executeScript(kSchema);
            t.commit();
        }
        // The log is shared like the data book beside it: the same file mode.
        const QString book = fi.absolutePath() + QStringLiteral("/DataBook.ztb");
        if (fresh && QFileInfo::exists(book))
            QFile::setPermissions(path, QFileInfo(book).permissions());
    }

    db::Connection& connection() override { return *m_conn; }

    void beginAppend() override {
        m_lock = UniqueFd(
            ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
        if (!m_lock.valid())
            throw AppError(ErrNo::PermissionDenied, QStringLiteral("OperationLog"),
                           QStringLiteral("无法打开锁文件“") + m_lockPath + QStringLiteral("”。"));
        if (QFileInfo(m_lockPath).size() == 0)
            QFile::setPermissions(m_lockPath, QFileInfo(m_path).permissions());
        while (::flock(m_lock.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_lock.reset();
                throw AppError(ErrNo::PermissionDenied, QStringLiteral("OperationLog"),
                               QStringLiteral("无法锁定“") + m_lockPath + QStringLiteral("”。"));
            }
        }
        try {
            m_conn->beginTrans();
        } catch (...) {
            m_lock.reset();
            throw;
        }
    }

    void commitAppend(const LogAnchor& last) override {
        m_conn->commitTrans();
        try {
            writeAnchor(last);
        } catch (const AppError&) {
            // The records are in; the anchor stays one append behind, which verify accepts,
            // and the next append brings it up again.
        }
        m_lock.reset();
    }

    void rollbackAppend() noexcept override {
        try {
            if (m_conn->inTransaction()) m_conn->rollbackTrans();
        } catch (...) {
            // the engine rolls back an unfinished transaction when the connection closes
        }
        m_lock.reset();
    }

    std::optional<LogAnchor> anchor() override {
        QFile f(m_anchorPath);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        const QList<QByteArray> lines = f.readAll().split('\n');
        if (lines.size() < 2 || lines[0] != kAnchorMagic) return std::nullopt;
        const QList<QByteArray> parts = lines[1].split(' ');
        bool ok = false;
        LogAnchor a;
        a.lastId = parts.value(0).toLongLong(&ok);
        if (!ok || parts.size() != 2 || parts[1].size() != 64) return std::nullopt;
        a.lastHash = QString::fromLatin1(parts[1]);
        const QList<QByteArray> broken = lines.value(2).split(' ');
        if (broken.size() == 3 && broken[0] == "broken") {
            a.brokenAt = broken[1].toLongLong();
            a.removedCount = broken[2].toLongLong();
        }
        return a;
    }

  private:
    // Written whole beside the anchor, synced, renamed over it: the anchor is always one of the
    // two, never a piece. The temporary file is held while it is written, so that another
    // process's recovery leaves it alone; one a crash leaves behind, the next recovery removes.
    void writeAnchor(const LogAnchor& last) {
        FileOps::TempFile temp(m_anchorPath);
        QByteArray text = kAnchorMagic + '\n' + QByteArray::number(last.lastId) + ' ' +
                          last.lastHash.toLatin1() + '\n';
        if (last.brokenAt > 0)
            text += "broken " + QByteArray::number(last.brokenAt) + ' ' +
                    QByteArray::number(last.removedCount) + '\n';
        QFile f(temp.path());
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush())
            throw AppError(ErrNo::DiskIoError, QStringLiteral("OperationLog"),
                           QStringLiteral("无法写入“") + temp.path() + QStringLiteral("”。"));
        f.close();
        QFile::setPermissions(temp.path(), QFileInfo(m_path).permissions());
        temp.placeAt(m_anchorPath, true);  // synced there, before the rename
    }

    QString m_path, m_anchorPath, m_lockPath;
    std::unique_ptr<db::Connection> m_conn;
    UniqueFd m_lock;
};

}  // namespace

bool isServerLogLocation(const QString& location) {
    return db::ServerAddress::parse(location).has_value();
}

QString logPlaceText(const QString& location) {
    if (const auto a = db::ServerAddress::parse(location))
        return QStringLiteral("（服务器 ") + a->host + QLatin1Char(':') + QString::number(a->port) +
               QStringLiteral(" 上的数据库“") + a->database + QStringLiteral("”）");
    return QStringLiteral("“") + location + QStringLiteral("”");
}

std::unique_ptr<LogStorage> openLogFile(const QString& path) {
    return std::make_unique<LogFile>(path);
}

std::unique_ptr<LogStorage> openLogStorage(const QString& location) {
    return isServerLogLocation(location) ? openLogTable(location) : openLogFile(location);
}

}  // namespace ds::records
