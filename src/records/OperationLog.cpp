#include "records/OperationLog.h"

#include <pwd.h>
#include <signal.h>
#include <sodium.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>

#include "app/ServerInstallation.h"
#include "databook/DataSheet.h"
#include "databook/store/SheetStore.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "platform/db/Connection.h"
#include "records/LogStorage.h"

namespace ds::records {
namespace {

constexpr int kStarted = 0;
constexpr int kFinished = 1;
// The hash before the first record.
const QString kGenesis = QString(64, QLatin1Char('0'));

// The columns one record is hashed over, in this order.
const QString kRecordColumns = QStringLiteral(
    "opId, phase, atUtc, atLocal, account, computer, pid, source, operation, sheetGuid, "
    "sheetName, sheetCode, sheetStorage, result, reason, exitStatus, details");
constexpr int kRecordColumnCount = 17;

// BLAKE2b-256 of the previous hash and each field (length-prefixed UTF-8), in hex.
QString chainHash(const QString& prevHash, const QVariantList& fields) {
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, 32);
    auto feed = [&st](const QByteArray& b) {
        const quint32 n = static_cast<quint32>(b.size());
        const unsigned char len[4] = {
            static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
            static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        crypto_generichash_update(&st, len, 4);
        crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(b.constData()),
                                  static_cast<unsigned long long>(b.size()));
    };
    feed(prevHash.toLatin1());
    for (const QVariant& f : fields) feed(f.toString().toUtf8());
    unsigned char out[32];
    crypto_generichash_final(&st, out, sizeof out);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), 32).toHex());
}

QString utcText(const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
QString localText(const QDateTime& t) {
    const QDateTime l = t.toLocalTime();
    const int off = l.offsetFromUtc();
    const int a = off < 0 ? -off : off;
    return l.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
           (off < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(a / 3600, 2, 10, QLatin1Char('0'))
               .arg((a % 3600) / 60, 2, 10, QLatin1Char('0'));
}

bool processAlive(qint64 pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

AppError logError(const AppError& e, const QString& location) {
    AppError out(e.number(), e.source(),
                 QStringLiteral("无法写入操作日志") + logPlaceText(location) +
                     QStringLiteral("：") + e.description());
    out.extendSource(QStringLiteral("OperationLog"), QStringLiteral("write"));
    return out;
}

}  // namespace

QString resultOk() { return QStringLiteral("成功"); }
QString resultFailed() { return QStringLiteral("失败"); }
QString resultInterrupted() { return QStringLiteral("中断"); }

SheetRef SheetRef::of(const DataSheet& sheet) {
    SheetRef r;
    r.guid = sheet.DataSheetGUID();
    r.name = sheet.Name();
    r.code = sheet.Code();
    r.storage =
        SheetStore::isServer(sheet.Path()) ? QStringLiteral("服务器") : QStringLiteral("文件");
    return r;
}

QString currentAccount() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString currentComputer() { return QSysInfo::machineHostName(); }

void RecoverOperationLog() {
    try {
        if (!QFileInfo(QFileInfo(OperationLog::defaultPath()).absolutePath()).isDir()) return;
        OperationLog(OperationLog::defaultLocation()).closeInterrupted();
    } catch (const AppError&) {
        // Said by the first operation, which cannot run without its record.
    }
}

QString ChainCheck::text() const {
    const QString no = QString::number(recordNo);
    switch (problem) {
        case Problem::None:
            return QStringLiteral("日志完好：共 ") + QString::number(records) +
                   QStringLiteral(" 条记录，校验链完整。");
        case Problem::Changed:
            return QStringLiteral("日志被改动：第 ") + no +
                   QStringLiteral(" 条记录的内容与其校验值不符（记录被修改）。");
        case Problem::Removed:
            return QStringLiteral("日志被改动：第 ") + no +
                   QStringLiteral(" 条记录之前的记录被删除。");
        case Problem::Inserted:
            return QStringLiteral("日志被改动：第 ") + no +
                   QStringLiteral(" 条记录是插入的，不属于原来的日志。");
        case Problem::RemovedAtEnd:
            return QStringLiteral("日志被改动：原来最后的 ") + QString::number(removed) +
                   QStringLiteral(" 条记录被删除（日志末尾的核对值记着第 ") + no +
                   QStringLiteral(" 条记录）。");
        case Problem::EndRewritten:
            return QStringLiteral("日志被改动：第 ") + no +
                   QStringLiteral(" 条记录与日志末尾的核对值不符（记录被改写）。");
        case Problem::EndUnknown:
            return QStringLiteral(
                "日志被改动：日志末尾的核对值不见了，无法确认最后的记录没有被删除。");
    }
    return QString();
}

QString OperationLog::defaultPath() {
    return programFolder() + QStringLiteral("/DataBook/OperationLog.ztl");
}

QString OperationLog::serverDatabaseName(const ServerSettings& s) {
    return (s.user.isEmpty() ? QStringLiteral("datasheet") : s.user) + QStringLiteral("_oplog");
}

QString OperationLog::defaultLocation() {
    if (!IsServerInstallation()) return defaultPath();
    const ServerSettings s = InstallationServer();
    return s.addressOf(serverDatabaseName(s));
}

OperationLog::OperationLog(const QString& location) : m_path(location) {
    if (sodium_init() < 0)
        throw AppError(ErrNo::InvalidCall, QStringLiteral("OperationLog"),
                       QStringLiteral("无法初始化校验算法。"));
    try {
        m_store = openLogStorage(location);
        m_conn = &m_store->connection();
    } catch (const AppError& e) {
        // A server that does not answer is unreachable, as a server sheet is: not a missing path.
        const bool unreachable = isServerLogLocation(location) && e.number() == ErrNo::PathNotValid;
        AppError out(unreachable ? StoreError::Unreachable : e.number(), e.source(),
                     QStringLiteral("无法打开操作日志") + logPlaceText(location) +
                         QStringLiteral("：") + e.description());
        out.extendSource(QStringLiteral("OperationLog"), QStringLiteral("open"));
        throw out;
    }
}

OperationLog::~OperationLog() = default;

LogAnchor OperationLog::endFoundOnAppend() {
    // What the anchor says is carried on; what it finds wrong is kept for good, so that an
    // append after a removal does not cover it up.
    LogAnchor carry;
    const std::optional<LogAnchor> a = m_store->anchor();
    if (!a) return carry;  // a log from before anchors, or the anchor taken away: not knowable
    if (a->brokenAt > 0) {
        carry.brokenAt = a->brokenAt;
        carry.removedCount = a->removedCount;
        return carry;
    }
    const auto last =
        m_conn->queryOne(QStringLiteral("SELECT id, hash FROM opLog ORDER BY id DESC LIMIT 1"));
    const qint64 lastId = last ? last->integer(QStringLiteral("id")) : 0;
    if (a->lastId > lastId) {
        carry.brokenAt = a->lastId;
        carry.removedCount = a->lastId - lastId;
    } else if (a->lastId > 0 &&
               m_conn->scalar(QStringLiteral("SELECT hash FROM opLog WHERE id = ?"), {a->lastId})
                       .toString() != a->lastHash) {
        carry.brokenAt = a->lastId;
    }
    return carry;
}

// The appending transaction: other appenders wait; the anchor follows the newest record written.
class OperationLog::AppendScope {
  public:
    explicit AppendScope(OperationLog& log) : m_log(log) {
        m_log.m_store->beginAppend();
        try {
            m_log.m_written = m_log.endFoundOnAppend();
        } catch (...) {
            m_log.m_store->rollbackAppend();
            throw;
        }
    }
    ~AppendScope() {
        if (!m_done) m_log.m_store->rollbackAppend();
    }
    void commit() {
        m_done = true;
        if (m_log.m_written.lastId == 0) {
            m_log.m_store->rollbackAppend();
            return;
        }
        try {
            m_log.m_store->commitAppend(m_log.m_written);
        } catch (...) {
            m_log.m_store->rollbackAppend();
            throw;
        }
    }

  private:
    OperationLog& m_log;
    bool m_done = false;
};

qint64 OperationLog::append(qint64 opId, int phase, const OperationStart& s, const OperationEnd* e,
                            const QString& utc, const QString& local, qint64 pid) {
    const auto last =
        m_conn->queryOne(QStringLiteral("SELECT id, hash FROM opLog ORDER BY id DESC LIMIT 1"));
    const qint64 id = last ? last->integer(QStringLiteral("id")) + 1 : 1;
    const QString prev = last ? last->text(QStringLiteral("hash")) : kGenesis;
    const SheetRef& sheet = e && !e->sheet.isEmpty() ? e->sheet : s.sheet;
    QString result;
    if (e) result = e->ok ? resultOk() : (e->interrupted ? resultInterrupted() : resultFailed());
    const QVariantList fields = {opId ? opId : id,
                                 phase,
                                 utc,
                                 local,
                                 currentAccount(),
                                 currentComputer(),
                                 pid,
                                 sourceText(s.source),
                                 s.operation,
                                 sheet.guid,
                                 sheet.name,
                                 sheet.code,
                                 sheet.storage,
                                 result,
                                 e ? e->reason : QString(),
                                 e ? e->exitStatus : 0,
                                 e ? e->details : s.details};
    QVariantList params = {id};
    params << fields << prev << chainHash(prev, fields);
    m_conn->execute(QStringLiteral("INSERT INTO opLog (id, ") + kRecordColumns +
                        QStringLiteral(", prevHash, hash) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                                       "?,?,?,?)"),
                    params);
    m_written.lastId = id;
    m_written.lastHash = params.last().toString();
    return id;
}

qint64 OperationLog::started(const OperationStart& start) {
    try {
        const QDateTime now = Clock::now();
        AppendScope t(*this);
        const qint64 pid = ::getpid();
        const qint64 id = append(0, kStarted, start, nullptr, utcText(now), localText(now), pid);
        m_conn->execute(QStringLiteral("INSERT INTO opOpen (opId, computer, pid) VALUES (?,?,?)"),
                        {id, currentComputer(), pid});
        t.commit();
        return id;
    } catch (const AppError& e) {
        throw logError(e, m_path);
    }
}

void OperationLog::finished(qint64 id, const OperationEnd& end) {
    try {
        const QDateTime now = Clock::now();
        AppendScope t(*this);
        const auto s = m_conn->queryOne(
            QStringLiteral("SELECT source, operation, sheetGuid, sheetName, sheetCode, "
                           "sheetStorage FROM opLog WHERE id = ? AND phase = 0"),
            {id});
        // Finished once: a second finish (or one of an unknown operation) writes nothing.
        if (!s || m_conn->execute(QStringLiteral("DELETE FROM opOpen WHERE opId = ?"), {id}) == 0)
            return;
        OperationStart start;
        sourceFromText(s->text(QStringLiteral("source")), start.source);
        start.operation = s->text(QStringLiteral("operation"));
        start.sheet = {s->text(QStringLiteral("sheetGuid")), s->text(QStringLiteral("sheetName")),
                       s->text(QStringLiteral("sheetCode")),
                       s->text(QStringLiteral("sheetStorage"))};
        append(id, kFinished, start, &end, utcText(now), localText(now), ::getpid());
        t.commit();
    } catch (const AppError& e) {
        throw logError(e, m_path);
    }
}

int OperationLog::closeInterrupted() {
    const auto open = m_conn->query(QStringLiteral("SELECT opId, computer, pid FROM opOpen"));
    const QString me = currentComputer();
    int closed = 0;
    for (const db::Row& r : open) {
        const qint64 pid = r.integer(QStringLiteral("pid"));
        if (r.text(QStringLiteral("computer")) != me || pid == ::getpid() || processAlive(pid))
            continue;
        OperationEnd end;
        end.interrupted = true;
        end.reason = QStringLiteral("操作未正常结束（程序中断或计算机断电），下次启动时补记。");
        finished(r.integer(QStringLiteral("opId")), end);
        ++closed;
    }
    return closed;
}

void OperationLog::appendFinished(const std::vector<std::pair<OperationStart, OperationEnd>>& ops) {
    try {
        const QDateTime now = Clock::now();
        const QString utc = utcText(now), local = localText(now);
        AppendScope t(*this);
        for (const auto& [s, e] : ops) {
            const qint64 id = append(0, kStarted, s, nullptr, utc, local, ::getpid());
            append(id, kFinished, s, &e, utc, local, ::getpid());
        }
        t.commit();
    } catch (const AppError& e) {
        throw logError(e, m_path);
    }
}

void OperationLog::forEach(const LogFilter& f, const std::function<bool(const LogEntry&)>& each) {
    QString sql = QStringLiteral(
        "SELECT s.id, s.atUtc, s.atLocal, f.atUtc AS finUtc, s.account, s.computer, s.source, "
        "s.operation, s.sheetGuid, s.sheetName, s.sheetCode, s.sheetStorage, "
        "f.sheetGuid AS fGuid, f.sheetName AS fName, f.sheetCode AS fCode, "
        "f.sheetStorage AS fStorage, f.result, f.reason, f.exitStatus, s.details AS sDetails, "
        "f.details AS fDetails FROM opLog s LEFT JOIN opLog f ON f.opId = s.id AND f.phase = 1 "
        "WHERE s.phase = 0");
    // No index leads with the phase: without a filter the started records are walked in their
    // own order (newest first for a limit, stopping there); the operation and account indexes
    // end in the phase, so their entries come in that order too, with no sort.
    QVariantList params;
    if (f.since.isValid()) {
        sql += QStringLiteral(" AND s.atLocal >= ?");
        params << f.since.toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (f.until.isValid()) {
        sql += QStringLiteral(" AND s.atLocal < ?");
        params << f.until.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (!f.sheetGuid.isEmpty()) {
        // Either record names the sheet: a created sheet is known only when it is finished.
        sql += QStringLiteral(" AND s.id IN (SELECT opId FROM opLog WHERE sheetGuid = ?)");
        params << f.sheetGuid;
    }
    if (!f.operation.isEmpty()) {
        sql += QStringLiteral(" AND s.operation = ?");
        params << f.operation;
    }
    if (!f.account.isEmpty()) {
        sql += QStringLiteral(" AND s.account = ?");
        params << f.account;
    }
    if (!f.result.isEmpty()) {
        sql +=
            QStringLiteral(" AND s.id IN (SELECT opId FROM opLog WHERE result = ? AND phase = 1)");
        params << f.result;
    }
    if (f.limit > 0) {
        sql = QStringLiteral("SELECT * FROM (") + sql +
              QStringLiteral(" ORDER BY s.id DESC LIMIT ") + QString::number(f.limit) +
              QStringLiteral(") AS newest ORDER BY id");
    } else {
        sql += QStringLiteral(" ORDER BY s.id");
    }
    db::Statement st = m_conn->prepare(sql);
    st.bindAll(params);
    while (st.next()) {
        const db::Row r = st.row();
        LogEntry e;
        e.id = r.integer(QStringLiteral("id"));
        e.timeUtc = r.text(QStringLiteral("atUtc"));
        e.timeLocal = r.text(QStringLiteral("atLocal"));
        e.finishedUtc = r.text(QStringLiteral("finUtc"));
        e.account = r.text(QStringLiteral("account"));
        e.computer = r.text(QStringLiteral("computer"));
        e.source = r.text(QStringLiteral("source"));
        e.operation = r.text(QStringLiteral("operation"));
        const bool finishedSheet = !r.text(QStringLiteral("fGuid")).isEmpty();
        const QString p = finishedSheet ? QStringLiteral("f") : QStringLiteral("sheet");
        e.sheet = {r.text(p + QStringLiteral("Guid")), r.text(p + QStringLiteral("Name")),
                   r.text(p + QStringLiteral("Code")), r.text(p + QStringLiteral("Storage"))};
        e.result = r.text(QStringLiteral("result"));
        e.reason = r.text(QStringLiteral("reason"));
        e.exitStatus = static_cast<int>(r.integer(QStringLiteral("exitStatus")));
        const QString sd = r.text(QStringLiteral("sDetails")),
                      fd = r.text(QStringLiteral("fDetails"));
        e.details = sd.isEmpty() ? fd : (fd.isEmpty() ? sd : sd + QStringLiteral("；") + fd);
        if (!each(e)) break;
    }
}

std::vector<LogEntry> OperationLog::entries(const LogFilter& filter) {
    std::vector<LogEntry> out;
    forEach(filter, [&out](const LogEntry& e) {
        out.push_back(e);
        return true;
    });
    return out;
}

QStringList OperationLog::operationNames() {
    QStringList out;
    for (const db::Row& r : m_conn->query(
             QStringLiteral("SELECT DISTINCT operation FROM opLog WHERE phase = 0 ORDER BY 1")))
        out << r.text(QStringLiteral("operation"));
    return out;
}

QStringList OperationLog::accountNames() {
    QStringList out;
    for (const db::Row& r : m_conn->query(
             QStringLiteral("SELECT DISTINCT account FROM opLog WHERE phase = 0 ORDER BY 1")))
        out << r.text(QStringLiteral("account"));
    return out;
}

ChainCheck OperationLog::verify() {
    // The anchor first: appends go on meanwhile, and the records read after it reach at least
    // as far.
    const std::optional<LogAnchor> anchor = m_store->anchor();
    QString hashAtAnchor;
    struct Rec {
        qint64 id = 0;
        QString prev, hash, computed;
    };
    db::Statement st = m_conn->prepare(QStringLiteral("SELECT id, ") + kRecordColumns +
                                       QStringLiteral(", prevHash, hash FROM opLog ORDER BY id"));
    auto read = [&st](Rec& r) {
        if (!st.next()) return false;
        r.id = st.value(0).toLongLong();
        QVariantList fields;
        fields.reserve(kRecordColumnCount);
        for (int i = 1; i <= kRecordColumnCount; ++i) fields << st.value(i);
        r.prev = st.value(kRecordColumnCount + 1).toString();
        r.hash = st.value(kRecordColumnCount + 2).toString();
        r.computed = chainHash(r.prev, fields);
        return true;
    };
    ChainCheck check;
    QString last = kGenesis, beforeLast;
    qint64 lastId = 0;
    Rec cur, next;
    bool haveNext = read(next);
    while (haveNext) {
        cur = next;
        haveNext = read(next);
        ++check.records;
        const bool contentOk = cur.computed == cur.hash;
        const bool linkOk = cur.prev == last;
        if (contentOk && linkOk) {
            if (anchor && cur.id == anchor->lastId) hashAtAnchor = cur.hash;
            beforeLast = last;
            last = cur.hash;
            lastId = cur.id;
            continue;
        }
        if (!contentOk) {
            // A record that does not match its own hash: changed, unless the chain goes on
            // past it as if it were not there (then it was put in).
            const bool skipped = haveNext && next.prev == last;
            check.problem = skipped ? ChainCheck::Problem::Inserted : ChainCheck::Problem::Changed;
            check.recordNo = cur.id;
        } else if (lastId > 0 && cur.prev == beforeLast) {
            // Sound in itself, but linked past the record before it: one of the two was put in,
            // a copy of the one before (same hash) or the one before itself.
            check.problem = ChainCheck::Problem::Inserted;
            check.recordNo = cur.hash == last ? cur.id : lastId;
        } else {
            // Linked to something that is not there: what stood before it was taken out (or
            // rewritten, hash and all, after it was written).
            check.problem = ChainCheck::Problem::Removed;
            check.recordNo = cur.id;
        }
        return check;
    }
    return checkEnd(check, anchor, lastId, hashAtAnchor);
}

ChainCheck OperationLog::checkEnd(ChainCheck check, const std::optional<LogAnchor>& anchor,
                                  qint64 lastId, const QString& hashAtAnchor) {
    // An anchor behind the newest record (a crash after an append, before the anchor followed)
    // is sound as long as it matches the record it names.
    LogAnchor found;
    if (!anchor) {
        if (check.records > 0) check.problem = ChainCheck::Problem::EndUnknown;
        return check;
    }
    if (anchor->brokenAt > 0) {
        found = *anchor;  // seen by an append since
    } else if (anchor->lastId > lastId) {
        found.brokenAt = anchor->lastId;
        found.removedCount = anchor->lastId - lastId;
    } else if (anchor->lastId > 0 && hashAtAnchor != anchor->lastHash) {
        found.brokenAt = anchor->lastId;
    }
    if (found.brokenAt > 0) {
        check.problem = found.removedCount > 0 ? ChainCheck::Problem::RemovedAtEnd
                                               : ChainCheck::Problem::EndRewritten;
        check.recordNo = found.brokenAt;
        check.removed = found.removedCount;
    }
    return check;
}

}  // namespace ds::records
