// What the command line must never do: follow a foreign file's link catalogue into another data
// sheet, report success when the data book cannot be opened, call a sheet damaged for what is
// not damage, or leave business data readable by everyone.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <functional>

#include "AdminFixture.h"
#include "installer/Installer.h"
#include "platform/db/Connection.h"
#include "support/ForeignFiles.h"

namespace ds::test {
namespace {

QByteArray bytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

void writeSettings(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(text);
}

class AdminSafety : public AdminCliTest {
  protected:
    QString sheetFile(const QString& name) {
        return folder.file(QStringLiteral("DataBook/DataSheets/") + name + QStringLiteral(".zth"));
    }
    // A backup of `guid` turned into a file that has no registration of its own and links
    // System_DataSheet and CompanyInfo to `victim`: whoever follows it writes into the victim.
    QString craftLinkingBackup(const QString& guid, const QString& victim) {
        const AdminRun b =
            run({QStringLiteral("backup"), guid, QStringLiteral("--to"), backupFolder()});
        EXPECT_EQ(b.code, 0) << b.err.toStdString();
        const QString crafted = folder.file(QStringLiteral("backups/分店.ztk"));
        EXPECT_TRUE(QFile::copy(b.out.trimmed(), crafted));
        giveForeignLinkCatalogue(crafted, victim);
        return crafted;
    }
};

TEST_F(AdminSafety, AFileCarryingALinkCatalogueReachesNoOtherDataSheet) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString victim = sheetFile(QStringLiteral("总店"));
    const QString crafted = craftLinkingBackup(guid, victim);
    const QByteArray before = bytes(victim);
    const QJsonObject entryBefore = entry(guid);

    // As a restore source, an import source and a repair target.
    const AdminRun restore =
        run({QStringLiteral("--yes"), QStringLiteral("restore"), crafted, QStringLiteral("--name"),
             QStringLiteral("分店"), QStringLiteral("--code"), QStringLiteral("002")});
    EXPECT_EQ(restore.code, 6) << restore.err.toStdString();
    EXPECT_TRUE(restore.err.contains(QStringLiteral("带有链接表目录")))
        << restore.err.toStdString();
    const AdminRun import =
        run({QStringLiteral("create"), QStringLiteral("--blank"), QStringLiteral("--name"),
             QStringLiteral("三店"), QStringLiteral("--code"), QStringLiteral("003"),
             QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司"),
             QStringLiteral("--import-from"), crafted, QStringLiteral("--import"),
             QStringLiteral("products,customers")});
    EXPECT_EQ(import.code, 6) << import.err.toStdString();
    EXPECT_EQ(run({QStringLiteral("repair"), crafted}).code, 0);

    EXPECT_EQ(bytes(victim), before);
    EXPECT_EQ(entry(guid), entryBefore);
    EXPECT_EQ(listJson({QStringLiteral("--recycler"), QStringLiteral("--hidden")}).size(), 1);
    const AdminRun v = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(v.code, 0) << v.out.toStdString() << v.err.toStdString();
    EXPECT_EQ(run({QStringLiteral("verify"), crafted}).code, 6);
}

TEST_F(AdminSafety, ADataBookThatCannotBeOpenedFailsEveryCommandThatNeedsIt) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const AdminRun b =
        run({QStringLiteral("backup"), guid, QStringLiteral("--to"), backupFolder()});
    ASSERT_EQ(b.code, 0);
    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("DataBook/DataBook.ztw"))));

    const QList<QStringList> commands = {
        {QStringLiteral("list")},
        {QStringLiteral("backup"), QStringLiteral("--all"), QStringLiteral("--to"), backupFolder()},
        {QStringLiteral("verify"), QStringLiteral("--all")},
        {QStringLiteral("hide"), guid},
    };
    for (const QStringList& args : commands) {
        const AdminRun r = run(args);
        EXPECT_EQ(r.code, 8) << args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out, QString()) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("【系统文件丢失】"))) << r.err.toStdString();
    }
    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::Files).size(), 1);
    // A file on its own needs no data book.
    EXPECT_EQ(run({QStringLiteral("verify"), b.out.trimmed()}).code, 0);
}

TEST_F(AdminSafety, VerifyTellsDamageFromWhatIsNotDamage) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString sheet = sheetFile(QStringLiteral("总店"));

    // A transaction cut short: a hot journal beside a copy. It is rolled back and then judged.
    const QString hot = folder.file(QStringLiteral("backups/热.ztk"));
    {
        backupFolder();
        ASSERT_TRUE(QFile::copy(sheet, hot + QStringLiteral(".src")));
        auto c = db::Connection::openUnchecked(hot + QStringLiteral(".src"), false);
        c->executeScript(
            QStringLiteral("PRAGMA cache_size = 2; BEGIN;"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                           "FROM n WHERE i < 400) INSERT INTO SystemSet (Code, [Values]) "
                           "SELECT 'big' || i, hex(randomblob(2000)) FROM n;"));
        ASSERT_TRUE(QFile::copy(hot + QStringLiteral(".src"), hot));
        ASSERT_TRUE(
            QFile::copy(hot + QStringLiteral(".src-journal"), hot + QStringLiteral("-journal")));
    }
    const AdminRun h = run({QStringLiteral("verify"), hot});
    EXPECT_EQ(h.code, 0) << h.out.toStdString() << h.err.toStdString();
    EXPECT_TRUE(h.out.startsWith(QStringLiteral("正常\t") + hot)) << h.out.toStdString();
    EXPECT_FALSE(QFileInfo(hot + QStringLiteral("-journal")).size() > 0);
    EXPECT_EQ(db::Connection::openUnchecked(hot, false)
                  ->scalar(QStringLiteral("SELECT count(*) FROM SystemSet WHERE Code LIKE 'big%'"))
                  .toInt(),
              0);

    // A wrong password configured for data sheets: no permission, not damage.
    const QByteArray keep = bytes(settings);
    writeSettings(settings, "\n[Security]\nDataSheetPassword=wrong\n");
    const AdminRun wrong = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(wrong.code, 9) << wrong.out.toStdString() << wrong.err.toStdString();
    EXPECT_TRUE(wrong.out.startsWith(QStringLiteral("无法验证\t") + sheet))
        << wrong.out.toStdString();
    {
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(keep);
    }

    // The data sheets' workgroup file gone: a missing system file, for every sheet.
    const QString wg = folder.file(QStringLiteral("DataBook/DataSheet.ztw"));
    ASSERT_TRUE(QFile::rename(wg, wg + QStringLiteral(".away")));
    const AdminRun noWg = run({QStringLiteral("verify"), QStringLiteral("--all")});
    EXPECT_EQ(noWg.code, 8) << noWg.out.toStdString() << noWg.err.toStdString();
    EXPECT_TRUE(noWg.out.startsWith(QStringLiteral("无法验证\t") + sheet))
        << noWg.out.toStdString();
    EXPECT_TRUE(noWg.err.contains(QStringLiteral("【系统文件丢失】"))) << noWg.err.toStdString();
    ASSERT_TRUE(QFile::rename(wg + QStringLiteral(".away"), wg));
    EXPECT_EQ(run({QStringLiteral("verify"), guid}).code, 0);
}

// The file's permissions keep this account out: unreadable, not damaged. As root every file
// is readable, so there the command runs as an unprivileged account.
TEST_F(AdminSafety, VerifyCallsAnUnreadableFileUnreadable) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString sheet = sheetFile(QStringLiteral("总店"));
    ASSERT_TRUE(QFile::setPermissions(sheet, QFileDevice::Permissions()));
    if (::geteuid() == 0) {
        // Everything but the sheet open to the unprivileged account.
        for (const QString& sub :
             {QString(), QStringLiteral("DataBook"), QStringLiteral("DataBook/DataSheets")})
            ::chmod(QFile::encodeName(folder.file(sub)).constData(), 0755);
        for (const QString& f :
             {QStringLiteral("DataBook/DataBook.ztb"), QStringLiteral("DataBook/DataBook.ztw"),
              QStringLiteral("DataBook/DataSheet.ztw"), QStringLiteral("admin-settings.ini"),
              QStringLiteral("DataBook/installation.ini")})
            ::chmod(QFile::encodeName(folder.file(f)).constData(), 0644);
        runAsUid = 65534;
    }
    const AdminRun r = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(r.code, 10) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("无法读取\t") + sheet)) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("【无法读取】"))) << r.err.toStdString();
}

TEST_F(AdminSafety, BusinessDataIsForItsOwnerOrTheInstallationsGroup) {
    for (const QString& f :
         {QStringLiteral("DataBook/DataBook.ztb"), QStringLiteral("DataBook/DataBook.ztw"),
          QStringLiteral("DataBook/DataSheet.ztw"),
          QStringLiteral("DataBook/DataSheetTmpls/blank.ztt")})
        EXPECT_EQ(modeOf(folder.file(f)) & 077, 0u) << f.toStdString();
    EXPECT_EQ(modeOf(folder.file(QStringLiteral("DataBook"))), 0700u);
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const AdminRun b =
        run({QStringLiteral("backup"), guid, QStringLiteral("--to"), backupFolder()});
    ASSERT_EQ(b.code, 0);
    EXPECT_EQ(modeOf(sheetFile(QStringLiteral("总店"))), 0600u);
    EXPECT_EQ(modeOf(b.out.trimmed()), 0600u);

    // An installation shared by a group: the data folders carry it and pass it on, files are
    // for owner and group.
    const struct group* g = ::getgrgid(::getegid());
    ASSERT_NE(g, nullptr);
    install::InstallOptions o;
    o.workgroupSource = cachedWorkgroupFolder();
    o.group = QString::fromLocal8Bit(g->gr_name);
    install::installProgramFolder(folder.path(), o);
    EXPECT_EQ(modeOf(folder.file(QStringLiteral("DataBook/DataSheets"))), 02770u);
    EXPECT_EQ(modeOf(folder.file(QStringLiteral("DataBook/DataBook.ztb"))), 0660u);
    EXPECT_EQ(modeOf(sheetFile(QStringLiteral("总店"))), 0660u);  // an earlier file too
    createBlank(QStringLiteral("分店"), QStringLiteral("002"));
    EXPECT_EQ(modeOf(sheetFile(QStringLiteral("分店"))), 0660u);
}

// Every copy of a sheet is the owner's alone, whatever the mode of the sheet it was taken from:
// a sheet left readable by everyone passes that on to none of its copies.
TEST_F(AdminSafety, CopiesOfASheetReadableByEveryoneAreTheOwnersAlone) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString sheet = sheetFile(QStringLiteral("总店"));
    ASSERT_EQ(::chmod(QFile::encodeName(sheet).constData(), 0644), 0);
    const QString to = backupFolder();
    const QDir dir(to);
    const auto newCopies = [&](const QStringList& before) {
        QStringList out;
        for (const QString& f : dir.entryList(QDir::Files))
            if (!before.contains(f)) out << dir.filePath(f);
        return out;
    };
    struct Case {
        const char* what;
        QStringList args;
    };
    const QList<Case> cases = {
        {"backup", {QStringLiteral("backup"), guid, QStringLiteral("--to"), to}},
        {"archive", {QStringLiteral("archive"), guid, QStringLiteral("--to"), to}},
        {"pre-clear backup",
         {QStringLiteral("--yes"), QStringLiteral("clear"), guid, QStringLiteral("--to"), to}},
    };
    QString someBackup;
    for (const Case& c : cases) {
        ASSERT_EQ(::chmod(QFile::encodeName(sheet).constData(), 0644), 0);
        const QStringList before = dir.entryList(QDir::Files);
        const AdminRun r = run(c.args);
        ASSERT_EQ(r.code, 0) << c.what << r.err.toStdString();
        const QStringList made = newCopies(before);
        ASSERT_EQ(made.size(), 1) << c.what;
        EXPECT_EQ(modeOf(made.first()), 0600u) << c.what;
        if (QString(c.what) == QLatin1String("backup")) someBackup = made.first();
    }
    // The safety copy that restoring over the sheet writes first.
    ASSERT_EQ(::chmod(QFile::encodeName(sheet).constData(), 0644), 0);
    const QString safety = folder.file(QStringLiteral("safety"));
    QDir().mkpath(safety);
    const AdminRun r = run({QStringLiteral("--yes"), QStringLiteral("restore"), someBackup,
                            QStringLiteral("--over"), guid, QStringLiteral("--to"), safety});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList made = QDir(safety).entryList(QDir::Files);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(modeOf(QDir(safety).filePath(made.first())), 0600u);
}

// A data book the user may not write is said as such, with the file and the reason, and the
// command exits "not writable" (13): never "in use", which sends the user looking for a program
// that is not there. Nothing changes.
TEST_F(AdminSafety, ADataBookThatCannotBeWrittenIsSaidSo) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString backups = backupFolder();
    const bool root = ::geteuid() == 0;
    if (root) {  // root writes whatever the modes say: the commands run as an ordinary user
        QDirIterator it(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), 65534, 65534), 0);
        while (it.hasNext())
            ASSERT_EQ(::chown(QFile::encodeName(it.next()).constData(), 65534, 65534), 0);
        runAsUid = 65534;
    }
    const QByteArray bookFolder = QFile::encodeName(folder.file(QStringLiteral("DataBook")));
    const QByteArray book = QFile::encodeName(folder.file(QStringLiteral("DataBook/DataBook.ztb")));
    struct Case {
        const char* closed;
        const char* named;  // the file the message names: the first one the command writes
        std::function<void()> close, open;
    };
    const Case cases[] = {
        {"the data book", "DataBook.ztb", [&] { ::chmod(book.constData(), 0444); },
         [&] { ::chmod(book.constData(), 0600); }},
        {"its folder", "OperationLog.ztl",
         [&] {
             if (root) ASSERT_EQ(::chown(bookFolder.constData(), 0, 0), 0);
             ::chmod(bookFolder.constData(), 0555);
         },
         [&] {
             if (root) ASSERT_EQ(::chown(bookFolder.constData(), 65534, 65534), 0);
             ::chmod(bookFolder.constData(), 0700);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closed);
        c.close();
        const AdminRun edit =
            run({QStringLiteral("edit"), guid, QStringLiteral("--remark"), QStringLiteral("夜间")});
        const AdminRun backup =
            run({QStringLiteral("backup"), guid, QStringLiteral("--to"), backups});
        c.open();
        for (const AdminRun& r : {edit, backup}) {
            EXPECT_EQ(r.code, 13) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String(c.named))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("不能更改"))) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains(QStringLiteral("正在使用"))) << r.err.toStdString();
        }
        EXPECT_EQ(entry(guid).value(QStringLiteral("remark")).toString(), QString());
        EXPECT_TRUE(QDir(backups).entryList(QDir::Files).isEmpty());
    }
}

}  // namespace
}  // namespace ds::test
