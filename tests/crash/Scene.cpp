#include "Scene.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include "databook/dataBookCtler.h"
#include "dbtools/ZstdFile.h"
#include "installer/Installer.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "platform/fs/FileOps.h"
#include "records/OperationLog.h"
#include "support/TempProgramFolder.h"

namespace ds::test::crash {
namespace {

const QString kCompany = QStringLiteral("华东医疗器械有限公司");

// Files a user keeps beside the data: the recovery must never take them for its own.
QStringList foreignFiles(const Scene& s) {
    return {s.saveFolder() + QStringLiteral("/说明.txt"),
            s.saveFolder() + QStringLiteral("/.备注.tmp"),
            s.elsewhere() + QStringLiteral("/备用.zth.bak")};
}

// Files no operation writes are linked, not copied: a reset takes a moment only.
bool neverWritten(const QFileInfo& fi) {
    static const QStringList kinds = {QStringLiteral("ztt"),  QStringLiteral("ztw"),
                                      QStringLiteral("mdw"),  QStringLiteral("exe"),
                                      QStringLiteral("png"),  QStringLiteral("ico"),
                                      QStringLiteral("html"), QStringLiteral("css")};
    return kinds.contains(fi.suffix().toLower());
}

void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        const QString target = to + fi.absoluteFilePath().mid(from.size());
        if (fi.isDir())
            QDir().mkpath(target);
        else if (!neverWritten(fi) || ::link(QFile::encodeName(fi.absoluteFilePath()).constData(),
                                             QFile::encodeName(target).constData()) != 0)
            QFile::copy(fi.absoluteFilePath(), target);
    }
}

dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

class RunningProcess : public Scene::Running {
  public:
    explicit RunningProcess(std::unique_ptr<QProcess> p) : m_p(std::move(p)) {}
    AdminRun wait() override {
        AdminRun r;
        if (!m_p->waitForFinished(180000)) m_p->kill();
        m_p->waitForFinished();
        r.killed = m_p->exitStatus() == QProcess::CrashExit;
        r.code = r.killed ? -1 : m_p->exitCode();
        r.out = QString::fromUtf8(m_p->readAllStandardOutput());
        r.err = QString::fromUtf8(m_p->readAllStandardError());
        return r;
    }

  private:
    std::unique_ptr<QProcess> m_p;
};

}  // namespace

QString straceProgram() { return QStandardPaths::findExecutable(QStringLiteral("strace")); }

QString straceUnusable() {
    const QString strace = straceProgram();
    if (strace.isEmpty()) return QStringLiteral("strace is not installed");
    QProcess p;
    p.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                     QStringLiteral("/dev/null"), QStringLiteral("-e"),
                     QStringLiteral("inject=getpid:error=EPERM"), QStringLiteral("--"),
                     QStringLiteral("/bin/true")});
    p.waitForFinished(30000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("strace cannot trace here: ") +
               QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return QString();
}

Scene& sharedScene() {
    static Scene s;
    static const bool built = [] {
        s.build();
        return true;
    }();
    (void)built;
    return s;
}

Scene::Scene() {
    m_live = m_base.path() + QStringLiteral("/w");
    m_snap = m_base.path() + QStringLiteral("/s");
}

Scene::~Scene() {
    if (!m_otherLive.isEmpty()) QDir(QFileInfo(m_otherLive).absolutePath()).removeRecursively();
}

// Building the installation and its sheets takes a few seconds; every test process would do it
// again. It is made once per build of the command line, kept in the build tree, and copied, its
// paths rewritten to the new place.
void Scene::build() {
    const QFileInfo exe(QStringLiteral(DS_ADMIN_EXE));
    const QString cacheRoot = QStringLiteral(DS_BINARY_DIR) + QStringLiteral("/crash-scenes");
    const QString cache = cacheRoot + QStringLiteral("/%1-%2-archive")
                                          .arg(exe.lastModified().toMSecsSinceEpoch())
                                          .arg(exe.size());
    QDir().mkpath(cacheRoot);
    QLockFile lock(cacheRoot + QStringLiteral("/build.lock"));
    lock.setStaleLockTime(0);
    ASSERT_TRUE(lock.lock());
    QSettings info(cache + QStringLiteral("/scene.ini"), QSettings::IniFormat);
    if (info.value(QStringLiteral("ready")).toBool()) {
        copyTree(cache + QStringLiteral("/w"), m_live);
        if (QFileInfo(cache + QStringLiteral("/o")).isDir() && makeOtherFs())
            copyTree(cache + QStringLiteral("/o"), m_otherLive);
        moveTo(info.value(QStringLiteral("live")).toString(),
               info.value(QStringLiteral("other")).toString());
        listedA = info.value(QStringLiteral("A")).toString();
        listedB = info.value(QStringLiteral("B")).toString();
        recycledC = info.value(QStringLiteral("C")).toString();
        otherFsD = info.value(QStringLiteral("D")).toString();
        recycledFromOtherFsE = info.value(QStringLiteral("E")).toString();
        m_backupFile = m_live + info.value(QStringLiteral("backup")).toString();
        m_archiveFile = m_live + info.value(QStringLiteral("archive")).toString();
    } else {
        buildFresh();
        for (const QFileInfo& old :
             QDir(cacheRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(old.absoluteFilePath()).removeRecursively();
        copyTree(m_live, cache + QStringLiteral("/w"));
        if (!m_otherLive.isEmpty()) copyTree(m_otherLive, cache + QStringLiteral("/o"));
        QSettings out(cache + QStringLiteral("/scene.ini"), QSettings::IniFormat);
        out.setValue(QStringLiteral("live"), m_live);
        out.setValue(QStringLiteral("other"), m_otherLive);
        out.setValue(QStringLiteral("A"), listedA);
        out.setValue(QStringLiteral("B"), listedB);
        out.setValue(QStringLiteral("C"), recycledC);
        out.setValue(QStringLiteral("D"), otherFsD);
        out.setValue(QStringLiteral("E"), recycledFromOtherFsE);
        out.setValue(QStringLiteral("backup"), m_backupFile.mid(m_live.size()));
        out.setValue(QStringLiteral("archive"), m_archiveFile.mid(m_live.size()));
        out.setValue(QStringLiteral("ready"), true);
        out.sync();
    }
    lock.unlock();
    ASSERT_TRUE(violations().isEmpty()) << violations().join('\n').toStdString();
    copyTree(m_live, m_snap);
    if (!m_otherLive.isEmpty()) copyTree(m_otherLive, m_otherSnap);
}

// A save folder on another file system, where one is at hand: moves there are copies.
bool Scene::makeOtherFs() {
    if (!QFileInfo(QStringLiteral("/dev/shm")).isDir() ||
        deviceOf(QStringLiteral("/dev/shm")) == deviceOf(m_base.path()))
        return false;
    QTemporaryDir shm(QStringLiteral("/dev/shm/ds-crash-XXXXXX"));
    shm.setAutoRemove(false);
    if (!shm.isValid()) return false;
    m_otherLive = shm.path() + QStringLiteral("/w");
    m_otherSnap = m_base.path() + QStringLiteral("/o");
    QDir().mkpath(m_otherLive);
    return true;
}

// The registrations, in the data book and in each sheet's own copy, name the new places.
void Scene::moveTo(const QString& oldLive, const QString& oldOther) {
    QList<QPair<QString, QString>> moves = {{oldLive, m_live}};
    if (!oldOther.isEmpty() && !m_otherLive.isEmpty()) moves.append({oldOther, m_otherLive});
    auto book =
        db::Connection::openUnchecked(prog() + QStringLiteral("/DataBook/DataBook.ztb"), false);
    QStringList sheets;
    for (const auto& [from, to] : moves) {
        book->execute(QStringLiteral("UPDATE System_DataSheet SET Path=replace(Path,?,?), "
                                     "RecyclerFileName=replace(RecyclerFileName,?,?)"),
                      {from, to, from, to});
        QDirIterator it(to, {QStringLiteral("*.zth"), QStringLiteral("*.ztk")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) sheets << it.next();
    }
    for (const QString& f : sheets) {
        if (ZstdFile::hasMagic(f)) continue;  // an archive: its sheet's old path does no harm
        auto sheet = db::Connection::openUnchecked(f, false);
        for (const auto& [from, to] : moves)
            sheet->execute(QStringLiteral("UPDATE System_DataSheet SET Path=replace(Path,?,?)"),
                           {from, to});
    }
}

void Scene::buildFresh() {
    install::InstallOptions o;
    o.mainProgramFolder = QStringLiteral(DS_STANDIN_DIR);
    o.workgroupSource = cachedWorkgroupFolder();
    install::installProgramFolder(prog(), o);
    for (const QString& d : {elsewhere(), backups(), tmp()}) QDir().mkpath(d);
    makeOtherFs();
    for (const QString& f : foreignFiles(*this)) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("user data");
    }
    const auto create = [&](const QString& name, const QString& code, const QString& folder) {
        QStringList args{QStringLiteral("create"),    QStringLiteral("--blank"),
                         QStringLiteral("--name"),    name,
                         QStringLiteral("--code"),    code,
                         QStringLiteral("--company"), kCompany};
        if (!folder.isEmpty()) args << QStringLiteral("--folder") << folder;
        const AdminRun r = admin(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.trimmed();
    };
    const auto recycle = [&](const QString& guid) {
        const AdminRun r = admin(
            {QStringLiteral("--yes"), QStringLiteral("delete"), guid, QStringLiteral("--recycle")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
    };
    listedA = create(QStringLiteral("总店"), QStringLiteral("001"), QString());
    listedB = create(QStringLiteral("分店"), QStringLiteral("002"), QString());
    recycledC = create(QStringLiteral("旧店"), QStringLiteral("003"), QString());
    recycle(recycledC);
    if (!m_otherLive.isEmpty()) {
        otherFsD = create(QStringLiteral("外地店"), QStringLiteral("004"), m_otherLive);
        recycledFromOtherFsE =
            create(QStringLiteral("外地旧店"), QStringLiteral("005"), m_otherLive);
        recycle(recycledFromOtherFsE);
    }
    const AdminRun b =
        admin({QStringLiteral("backup"), listedA, QStringLiteral("--to"), backups()});
    ASSERT_EQ(b.code, 0) << b.err.toStdString();
    m_backupFile = b.out.trimmed();
    const AdminRun a =
        admin({QStringLiteral("archive"), listedA, QStringLiteral("--to"), backups()});
    ASSERT_EQ(a.code, 0) << a.err.toStdString();
    m_archiveFile = a.out.trimmed();
}

void Scene::reset() {
    QDir(m_live).removeRecursively();
    copyTree(m_snap, m_live);
    if (!m_otherLive.isEmpty()) {
        QDir(m_otherLive).removeRecursively();
        copyTree(m_otherSnap, m_otherLive);
    }
}

std::unique_ptr<Scene::Running> Scene::start(const QStringList& args, const QString& kill) const {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp());
    p->setProcessEnvironment(env);
    QStringList full =
        QStringList{QStringLiteral("--program-folder"), prog(), QStringLiteral("--settings"),
                    m_live + QStringLiteral("/settings.ini")} +
        args;
    if (kill.startsWith(QStringLiteral("trace:"))) {
        p->setProgram(straceProgram());
        full = QStringList{QStringLiteral("-f"),
                           QStringLiteral("-qq"),
                           QStringLiteral("-o"),
                           kill.section(QLatin1Char(':'), 2),
                           QStringLiteral("-e"),
                           QStringLiteral("trace=") + kill.section(QLatin1Char(':'), 1, 1),
                           QStringLiteral("--"),
                           QStringLiteral(DS_ADMIN_EXE)} +
               full;
    } else if (kill.isEmpty()) {
        p->setProgram(QStringLiteral(DS_ADMIN_EXE));
    } else if (kill.startsWith(QStringLiteral("inject="))) {
        // Any fault strace can inject: "inject=fsync:error=ENOSPC:when=3".
        p->setProgram(straceProgram());
        full = QStringList{QStringLiteral("-f"),
                           QStringLiteral("-qq"),
                           QStringLiteral("-o"),
                           QStringLiteral("/dev/null"),
                           QStringLiteral("-e"),
                           QStringLiteral("trace=") + kill.mid(7).section(QLatin1Char(':'), 0, 0),
                           QStringLiteral("-e"),
                           kill,
                           QStringLiteral("--"),
                           QStringLiteral(DS_ADMIN_EXE)} +
               full;
    } else {
        const QString sys = kill.section(QLatin1Char(':'), 0, 0);
        const QString n = kill.section(QLatin1Char(':'), 1, 1);
        p->setProgram(straceProgram());
        full = QStringList{QStringLiteral("-f"),
                           QStringLiteral("-qq"),
                           QStringLiteral("-o"),
                           QStringLiteral("/dev/null"),
                           QStringLiteral("-e"),
                           QStringLiteral("trace=") + sys,
                           QStringLiteral("-e"),
                           QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(sys, n),
                           QStringLiteral("--"),
                           QStringLiteral(DS_ADMIN_EXE)} +
               full;
    }
    p->setArguments(full);
    p->setChildProcessModifier([] { ::close(0); });
    p->start();
    p->waitForStarted();
    return std::make_unique<RunningProcess>(std::move(p));
}

AdminRun Scene::admin(const QStringList& args, const QString& kill) const {
    return start(args, kill)->wait();
}

AdminRun Scene::traced(const QStringList& args, const QStringList& syscalls,
                       QMap<QString, int>& calls) const {
    const QString log = m_base.path() + QStringLiteral("/strace.log");
    const AdminRun r = start(args, QStringLiteral("trace:") + syscalls.join(QLatin1Char(',')) +
                                       QLatin1Char(':') + log)
                           ->wait();
    calls.clear();
    for (const QString& s : syscalls) calls[s] = 0;
    QFile f(log);
    f.open(QIODevice::ReadOnly);
    // "1234  fsync(5) = 0" (a call another thread interrupted is split: "<... resumed>").
    static const QRegularExpression call(QStringLiteral("^\\d+\\s+(\\w+)\\("));
    for (const QByteArray& line : f.readAll().split('\n')) {
        const auto m = call.match(QString::fromUtf8(line));
        if (m.hasMatch() && calls.contains(m.captured(1))) ++calls[m.captured(1)];
    }
    return r;
}

SheetSet Scene::sheets() const {
    SheetSet set;
    try {
        auto book = db::Connection::openUnchecked(prog() + QStringLiteral("/DataBook/DataBook.ztb"),
                                                  false, true);
        for (const auto& r : book->query(QStringLiteral(
                 "SELECT Name, Code, Remark, IsRecycler, IsPublic, Path, RecyclerFileName "
                 "FROM System_DataSheet"))) {
            const bool recycled = r.boolean(QStringLiteral("IsRecycler"));
            QString file =
                r.text(recycled ? QStringLiteral("RecyclerFileName") : QStringLiteral("Path"));
            file.replace(m_live, QStringLiteral("<w>"));
            if (!m_otherLive.isEmpty()) file.replace(m_otherLive, QStringLiteral("<o>"));
            set << QStringList{r.text(QStringLiteral("Name")), r.text(QStringLiteral("Code")),
                               r.text(QStringLiteral("Remark")),
                               recycled                                ? QStringLiteral("recycled")
                               : r.boolean(QStringLiteral("IsPublic")) ? QStringLiteral("listed")
                                                                       : QStringLiteral("hidden"),
                               file}
                       .join(QLatin1Char('|'));
        }
    } catch (const AppError& e) {
        set << QStringLiteral("<data book unreadable: ") + e.description() + QLatin1Char('>');
    }
    set.sort();
    return set;
}

QStringList Scene::collectFiles() const {
    QStringList files;
    for (const QString& top : {m_live, m_otherLive}) {
        if (top.isEmpty()) continue;
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
    }
    return files;
}

namespace {

// A plain backup passes the engine's check; an archive reads back whole against its checksum.
bool soundBackup(const QString& file) {
    if (!ZstdFile::hasMagic(file)) return db::integrityCheck(file) == QLatin1String("ok");
    try {
        ZstdFile::decompress(file);
        return true;
    } catch (const AppError&) {
        return false;
    }
}

}  // namespace

QStringList Scene::violations(const QList<SheetSet>& allowed) const {
    QStringList v;
    const QString bookPath = prog() + QStringLiteral("/DataBook/DataBook.ztb");
    const QString check = db::integrityCheck(bookPath);
    if (check != QLatin1String("ok")) v << QStringLiteral("data book: ") + check;
    QSet<QString> registered;
    try {
        auto book = db::Connection::openUnchecked(bookPath, false, true);
        if (book->tableExists(QStringLiteral("System_PendingFileOp"))) {
            const int pending =
                book->scalar(QStringLiteral("SELECT COUNT(*) FROM System_PendingFileOp")).toInt();
            if (pending > 0) v << QStringLiteral("%1 pending file operation(s) left").arg(pending);
        }
        for (const auto& r : book->query(QStringLiteral("SELECT * FROM System_DataSheet"))) {
            const bool recycled = r.boolean(QStringLiteral("IsRecycler"));
            const QString name = r.text(QStringLiteral("Name"));
            const QString path =
                r.text(recycled ? QStringLiteral("RecyclerFileName") : QStringLiteral("Path"));
            registered.insert(path);
            if (!QFileInfo(path).isFile()) {
                v << QStringLiteral("registered file missing: ") + name + QStringLiteral(" at ") +
                         path;
                continue;
            }
            const QString sheetCheck = db::integrityCheck(path);
            if (sheetCheck != QLatin1String("ok")) {
                v << QStringLiteral("sheet ") + name + QStringLiteral(" damaged: ") + sheetCheck;
                continue;
            }
            if (recycled) continue;
            auto sheet = db::Connection::openUnchecked(path, false, true);
            if (sheet->scalar(QStringLiteral("PRAGMA application_id")).toInt() !=
                WorkgroupId::DataSheet)
                v << QStringLiteral("sheet ") + name + QStringLiteral(" is not a data sheet");
            sheet->scalar(QStringLiteral("SELECT COUNT(*) FROM s_QryClassConfig"));
            // Its own registration says what the data book says.
            const auto own =
                sheet->queryOne(QStringLiteral("SELECT [GUID], Name, Path FROM System_DataSheet"));
            if (!own ||
                own->text(QStringLiteral("GUID"))
                        .compare(r.text(QStringLiteral("GUID")), Qt::CaseInsensitive) != 0 ||
                own->text(QStringLiteral("Name")) != name ||
                own->text(QStringLiteral("Path")) != path)
                v << QStringLiteral("sheet ") + name +
                         QStringLiteral(": its own registration differs from the data book's");
        }
    } catch (const AppError& e) {
        v << QStringLiteral("reading the data: ") + e.description();
    }
    if (!allowed.isEmpty() && !allowed.contains(sheets()))
        v << QStringLiteral("sheets neither as before nor as after: ") +
                 sheets().join(QStringLiteral("; "));
    for (const QString& f : collectFiles()) {
        const QFileInfo fi(f);
        const QString name = fi.fileName();
        if (fi.isDir()) {
            if (name.startsWith(QStringLiteral("dsnew-")) ||
                name.startsWith(QStringLiteral("dsarc-")))
                v << QStringLiteral("left: ") + f;
            continue;
        }
        if (FileOps::isProgramTempName(name) || name.endsWith(QStringLiteral("-journal")) ||
            name.contains(QStringLiteral("-mj")))
            v << QStringLiteral("left: ") + f;
        else if (fi.size() == 0 && !name.contains(QLatin1Char('.')))
            v << QStringLiteral("left, the probe of a name: ") + f;
        else if (f.startsWith(tmp() + QLatin1Char('/')))
            v << QStringLiteral("left in the temporary folder: ") + f;
        else if ((name.endsWith(QStringLiteral(".zth")) || name.endsWith(QStringLiteral(".ztc"))) &&
                 !registered.contains(f))
            v << QStringLiteral("unregistered sheet file: ") + f;
        else if (name.endsWith(QStringLiteral(".ztk")) && !soundBackup(f))
            v << QStringLiteral("damaged backup: ") + f;
    }
    for (const QString& f : foreignFiles(*this))
        if (!QFileInfo(f).isFile()) v << QStringLiteral("a user's file was removed: ") + f;
    return v;
}

int Scene::loggedOperations() const {
    records::OperationLog log(prog() + QStringLiteral("/DataBook/OperationLog.ztl"));
    return static_cast<int>(log.entries({}).size());
}

QStringList Scene::logViolations(int since, bool done, bool undone) const {
    QStringList v;
    try {
        records::OperationLog log(prog() + QStringLiteral("/DataBook/OperationLog.ztl"));
        if (const records::ChainCheck check = log.verify(); !check.intact())
            v << QStringLiteral("log: ") + check.text();
        auto all = log.entries({});
        std::vector<records::LogEntry> ops(all.begin() + std::min<size_t>(since, all.size()),
                                           all.end());
        // The recovery's own listing is the last entry.
        if (ops.empty() || ops.back().operation != QStringLiteral("列出账套"))
            v << QStringLiteral("log: the recovery's list has no entry");
        else
            ops.pop_back();
        for (const auto& e : ops)
            if (e.result.isEmpty())
                v << QStringLiteral("log: entry %1 (%2) left open").arg(e.id).arg(e.operation);
        if (ops.size() > 1)
            v << QStringLiteral("log: %1 entries for one operation").arg(ops.size());
        if (done && ops.empty()) v << QStringLiteral("log: a completed operation has no entry");
        if (undone)
            for (const auto& e : ops)
                if (e.result == records::resultOk())
                    v << QStringLiteral("log: entry %1 says 成功 for an undone operation")
                             .arg(e.id);
    } catch (const AppError& e) {
        v << QStringLiteral("reading the log: ") + e.description();
    }
    return v;
}

}  // namespace ds::test::crash
