#include "databook/ops/FileRecovery.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include "app/ServerInstallation.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/PendingFileOps.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/SheetStore.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/OperationLock.h"

namespace ds {
namespace {

const QString kJournal = QStringLiteral("-journal");

std::unique_ptr<db::Connection> openBookQuietly() {
    const QString folder = programFolder() + QStringLiteral("/DataBook");
    const QString path = folder + QStringLiteral("/DataBook.ztb");
    const QString wg = folder + QStringLiteral("/DataBook.ztw");
    if (!QFileInfo(path).isFile() || !QFileInfo(wg).isFile()) return nullptr;
    try {
        auto cred = SecurityAccounts::DataBook();
        cred.workgroupFile = QFileInfo(wg).canonicalFilePath();
        auto book = db::Connection::open(path, cred, db::LinkedSources::Ignore,
                                         dataBookCtler::DataBookBusyTimeoutMs);
        dataBookCtler::PrepareDataBookConnection(*book);
        return book;
    } catch (const AppError&) {
        // The command that follows reports what is wrong with the data book.
        return nullptr;
    }
}

// Under the data book's write lock (taking it rolls back a hot journal of the data book) no
// commit can be under way: a journal of the data book still there is one the engine ignores, and
// each super-journal (left by a commit over the data book and a data sheet together) was left by a
// crash: the files it names are rolled back (by opening them) and then it goes.
void settleDataBookJournals(db::Connection& book) {
    const QDir dir(QFileInfo(book.path()).absolutePath());
    const QString journal = book.path() + kJournal;
    // Names read straight from the folder: a name filter would compile a pattern at every start.
    QFileInfoList superJournals;
    for (const QString& name : FileOps::namesStartingWith(
             dir.path(), QFile::encodeName(QFileInfo(book.path()).fileName()) + "-mj"))
        if (const QFileInfo fi(dir.filePath(name)); fi.isFile() && !fi.isSymLink())
            superJournals << fi;
    if (superJournals.isEmpty() && !QFileInfo::exists(journal)) return;
    db::Transaction hold(book);
    for (const QFileInfo& mj : superJournals) {
        QFile f(mj.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> children = f.readAll().split('\0');
        f.close();
        for (const QByteArray& child : children) {
            const QString childJournal = QFile::decodeName(child);
            if (childJournal.endsWith(kJournal) && childJournal != journal &&
                QFileInfo::exists(childJournal))
                PendingFileOps::settleJournal(childJournal.chopped(kJournal.size()));
        }
        FileOps::removeFile(mj.absoluteFilePath());
    }
    FileOps::removeFile(journal);
    hold.commit();
}

// Records of dead operations: finished or undone. A record whose operation still runs, or whose
// sheet another operation holds (it settles the record itself), is left alone.
void settleRecords(db::Connection& book) {
    const QString lockFile = dataBookCtler().OperationLockFile();
    for (const PendingFileOp& op : PendingFileOps::all(book)) {
        OperationLock alive;
        if (!alive.acquire(lockFile, SheetFileOperation::tokenKey(op.token), true)) continue;
        OperationLock sheet;
        if (op.kind != QLatin1String("backup") && !sheet.acquire(lockFile, op.lockKey, true))
            continue;
        try {
            PendingFileOps::settle(book, op);
        } catch (const AppError&) {
            // Left for the next recovery; the operations on that sheet settle it first.
        }
    }
}

// The data book's identity and its change counter (bytes 24..27 of the header, raised by every
// commit in the rollback-journal mode the data book keeps): equal, nothing was registered or
// moved since.
QByteArray changeStamp(const QString& bookPath) {
    QFile f(bookPath);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    const QByteArray header = f.read(28);
    if (header.size() < 28) return QByteArray();
    return FileOps::fileId(bookPath).toLatin1() + ' ' + header.mid(24, 4).toHex() + ' ' +
           QByteArray::number(f.size());
}

// The distinct folders (everything before the last "/") of the registered sheets' files and
// recycled copies. Thousands of sheets share a few folders, and reading them means reading the
// whole registry: they are remembered beside the data book with its change stamp and read again
// only after a commit. (Reducing the paths in SQL with string functions costs several times as
// much as doing it here.)
QStringList registeredFolders(db::Connection& book) {
    const QString cache = QFileInfo(book.path()).absolutePath() + QStringLiteral("/.SheetFolders");
    // Taken before the registry is read: a commit in between makes the next run read it again.
    const QByteArray stamp = changeStamp(book.path());
    if (!stamp.isEmpty()) {
        QFile f(cache);
        if (f.open(QIODevice::ReadOnly) && f.readLine().trimmed() == stamp) {
            QStringList folders;
            while (!f.atEnd()) {
                const QByteArray line = f.readLine();
                if (line.endsWith('\n')) folders << QString::fromUtf8(line.chopped(1));
            }
            return folders;
        }
    }
    QStringList folders;
    QSet<QString> named;
    auto paths =
        book.prepare(QStringLiteral("SELECT Path, RecyclerFileName FROM System_DataSheet"));
    while (paths.next()) {
        for (int column : {0, 1}) {
            const QString p = paths.value(column).toString();
            if (p.trimmed().isEmpty() || SheetStore::isServer(p)) continue;  // a server sheet
            const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
            const QString folder = slash < 0 ? QStringLiteral(".") : p.left(slash + 1);
            if (!named.contains(folder) && !folder.contains(QLatin1Char('\n'))) {
                named.insert(folder);
                folders << folder;
            }
        }
    }
    if (!stamp.isEmpty()) {
        QSaveFile f(cache);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(stamp + '\n');
            for (const QString& folder : folders) f.write(folder.toUtf8() + '\n');
            f.commit();  // a cache: a failure only means reading the registry next time
        }
    }
    return folders;
}

// Every folder the program writes data files into.
QStringList foldersToSweep(db::Connection& book) {
    dataBookCtler ctl;
    QStringList folders = {QFileInfo(book.path()).absolutePath(), ctl.DataRecyclerFolder(),
                           ctl.DBTemplateFilesFolder(), ctl.DBFilesFolder()};
    const QString backups =
        Settings::get(QStringLiteral("dbCfg"), QStringLiteral("BackupDeftPath"));
    if (!backups.isEmpty()) folders << backups;
    folders << registeredFolders(book);
    QStringList out;
    QSet<QString> seen;
    for (const QString& f : folders) {
        const QString canonical = QFileInfo(f).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isDir() && !seen.contains(canonical)) {
            seen.insert(canonical);
            out << canonical;
        }
    }
    return out;
}

bool isDataFileName(const QString& name) {
    static const QStringList exts = {QStringLiteral(".zth"), QStringLiteral(".ztc"),
                                     QStringLiteral(".ztk"), QStringLiteral(".ztt")};
    for (const QString& e : exts)
        if (name.endsWith(e, Qt::CaseInsensitive)) return true;
    return false;
}

// Temporary files of the program and journals nobody needs any more.
void sweepLeftovers(db::Connection& book) {
    QStringList temps;
    for (const QString& folder : foldersToSweep(book)) {
        const QDir dir(folder);
        // Names only, and only those a leftover can have: a folder of thousands of data sheets
        // is read without looking at each file.
        for (const QString& name : FileOps::namesEndingIn(folder, {".tmp", "-journal"})) {
            const QString path = dir.filePath(name);
            if (!QFileInfo(path).isFile()) continue;
            if (FileOps::isProgramTempName(name)) {
                temps << path;
            } else if (name.endsWith(kJournal) && isDataFileName(name.chopped(kJournal.size()))) {
                const QString base = path.chopped(kJournal.size());
                try {
                    if (QFileInfo(base).isFile())
                        PendingFileOps::settleJournal(base);  // rolled back, or found finished
                    else
                        FileOps::removeFile(path);  // its database is gone
                } catch (const AppError&) {
                }
            }
        }
    }
    // Read after the folders were listed: a running operation records its temporary file before
    // it can be seen there (and holds it locked besides).
    QSet<QString> recorded;
    for (const PendingFileOp& op : PendingFileOps::all(book)) {
        if (!op.tempFile.isEmpty()) recorded.insert(QFileInfo(op.tempFile).absoluteFilePath());
        for (const QString& place : op.places)
            if (place.startsWith(QLatin1String("temp:")))
                recorded.insert(QFileInfo(place.mid(5)).absoluteFilePath());
    }
    for (const QString& t : temps) {
        const QString base = t.endsWith(kJournal) ? t.chopped(kJournal.size()) : t;
        if (recorded.contains(base)) continue;
        if (t != base && QFileInfo::exists(base)) continue;  // goes with its file
        try {
            FileOps::removeUnheldTemp(base);
        } catch (const AppError&) {
        }
    }
}

// Working folders of earlier versions of the creator ("dsnew-XXXXXX" in the system's temporary
// folder). Nothing makes them any more; one untouched for an hour belongs to no running creation.
void sweepOldWorkingFolders() {
    const QDateTime before = Clock::now().addSecs(-3600);
    const QDir temp(QDir::tempPath());
    for (const QString& name : FileOps::namesStartingWith(temp.path(), "dsnew-")) {
        if (name.size() != 12) continue;
        const QFileInfo fi(temp.filePath(name));
        if (fi.isDir() && !fi.isSymLink() && fi.lastModified() < before)
            QDir(fi.absoluteFilePath()).removeRecursively();
    }
}

constexpr int kSweepConnectTimeoutSeconds = 2;

// Temporary databases of this installation on its server (ServerTempName) that no
// operation records and no session uses: what a killed creation or restore left.
void sweepServerLeftovers(db::Connection& book) {
    if (!IsServerInstallation()) return;
    try {
        // Leftovers can wait for the next start: a server that does not answer at once does not
        // hold up a command that may not need it at all.
        const db::PgServer installed = InstallationServer().server();
        db::ServerLogin login = installed.login();
        login.connectTimeout = kSweepConnectTimeoutSeconds;
        const db::PgServer server(installed.host(), installed.port(), login, installed.roles());
        const QStringList temps = server.databases(ServerTempPrefix());
        if (temps.isEmpty()) return;
        QSet<QString> recorded;
        for (const PendingFileOp& op : PendingFileOps::all(book))
            for (const QString& f : {op.tempFile, op.newFile, op.oldFile})
                if (const auto a = db::ServerAddress::parse(f)) recorded.insert(a->database);
        for (const QString& t : temps) {
            const QString address = server.address(t);
            if (recorded.contains(t) || !SheetStore::of(address).isProgramTemp(address)) continue;
            try {
                if (server.otherSessions(t) == 0) server.drop(t);
            } catch (const AppError&) {
                // This one is tried again at the next recovery; the others go now.
            }
        }
    } catch (const AppError&) {
        // The server cannot be reached now: the next recovery tries again.
    }
}

}  // namespace

void RecoverFileOperations(db::Connection* given) {
    std::unique_ptr<db::Connection> own;
    if (!given) own = openBookQuietly();
    db::Connection* book = given ? given : own.get();
    if (!book) return;
    try {
        PendingFileOps::ensureTable(*book);
        settleDataBookJournals(*book);
        settleRecords(*book);
        sweepLeftovers(*book);
        sweepOldWorkingFolders();
        sweepServerLeftovers(*book);
    } catch (const AppError&) {
        // Whatever is left is tried again at the next start; the command itself goes on.
    }
}

}  // namespace ds
