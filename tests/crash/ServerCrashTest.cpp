// The operations on a data sheet kept on a database server, through datasheet-admin, killed at
// every file-system step (the data book's commits) and at the messages they send to the server
// (each sendto: a statement, a COPY chunk, a commit); then the recovery runs (any administrator
// command does) and the invariants are checked: every registered sheet's database (or file, for
// the sheets migrated between the two) exists, opens and carries its registration (its own record
// naming it as the data book does), no database or temporary file of the installation is left
// unregistered (a half-made one, a temporary one, one renamed aside) or invalid (a DROP DATABASE
// interrupted part way), and the sheets are as before or as after - a migrated sheet's old file
// or database kept aside only once the sheet is registered at its new place.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QUuid>
#include <functional>
#include <iostream>

#include "Scene.h"
#include "app/ServerInstallation.h"
#include "installer/Installer.h"
#include "platform/db/Maintenance.h"
#include "platform/fs/FileOps.h"
#include "support/PgTestServer.h"
#include "support/TempProgramFolder.h"

namespace ds::test::crash {
namespace {

const QString kCompany = QStringLiteral("华东医疗器械有限公司");
const QStringList kFileSteps = {QStringLiteral("rename"), QStringLiteral("renameat2"),
                                QStringLiteral("unlink"), QStringLiteral("unlinkat"),
                                QStringLiteral("fsync"),  QStringLiteral("fdatasync")};
const QString kSend = QStringLiteral("sendto");
// A creation sends hundreds of messages, most of them COPY chunks alike: the first and last
// ones (where the database is made, renamed and registered) are all killed at, those between
// at an even spread.
constexpr int kSendHead = 3, kSendTail = 12, kSendSpread = 5;

// The scene is set up, reset and looked at as the installation's owner role, which the commands
// under test run as too.
db::PgServer testServer() {
    return db::PgServer(PgTestServer::host(), PgTestServer::port(), PgTestServer::login());
}

void copyTree(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QDir().mkpath(QFileInfo(to).absolutePath());
    QProcess p;
    p.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    p.waitForFinished(60000);
}

// The installation (at the scene's program folder) with a listed server sheet A, a recycled one
// C, a file sheet F, and a pg_dump backup and an export of A; the databases kept as templates to
// reset from.
class ServerScene {
  public:
    Scene scene;
    QString sfx = QUuid::createUuid().toString(QUuid::Id128).left(8);
    QString guidA, guidC, guidF, dumpFile, exportFile, recycledC;

    QString nameA() const { return QStringLiteral("总店") + sfx; }
    QString snapA() const { return QStringLiteral("dscrashsnap_a_") + sfx; }
    QString snapC() const { return QStringLiteral("dscrashsnap_c_") + sfx; }
    QString snapFolder() const { return scene.root() + QStringLiteral("-snap"); }
    QString tempPrefix() const { return ServerTempPrefix(scene.prog()); }
    QString recyclePrefix() const {
        return QStringLiteral("dsrecycle_") + tempPrefix().mid(QStringLiteral("dstmp_").size());
    }

    void build() {
        install::InstallOptions o;
        o.mainProgramFolder = QStringLiteral(DS_STANDIN_DIR);
        o.workgroupSource = cachedWorkgroupFolder();
        const ServerSettings s = PgTestServer::installation();
        o.server = s;
        install::installProgramFolder(scene.prog(), o);
        for (const QString& d : {scene.backups(), scene.tmp()}) QDir().mkpath(d);
        guidA = create(nameA(), QStringLiteral("001"));
        guidC = create(QStringLiteral("旧店") + sfx, QStringLiteral("003"));
        guidF =
            create(QStringLiteral("文件") + sfx, QStringLiteral("004"),
                   {QStringLiteral("--sample"), QStringLiteral("--folder"), scene.saveFolder()});
        ASSERT_EQ(scene
                      .admin({QStringLiteral("--yes"), QStringLiteral("delete"), guidC,
                              QStringLiteral("--recycle")})
                      .code,
                  0);
        dumpFile = backup({});
        exportFile = backup({QStringLiteral("--export")});
        for (const auto& r : registrations())
            if (r.first == guidC) recycledC = r.second;
        ASSERT_TRUE(recycledC.startsWith(recyclePrefix())) << recycledC.toStdString();
        auto c = testServer();
        c.setAllowConnections(recycledC, true);
        runSql(QStringLiteral("CREATE DATABASE ") + db::PgServer::quoteIdent(snapA()) +
               QStringLiteral(" TEMPLATE ") + db::PgServer::quoteIdent(nameA()));
        runSql(QStringLiteral("CREATE DATABASE ") + db::PgServer::quoteIdent(snapC()) +
               QStringLiteral(" TEMPLATE ") + db::PgServer::quoteIdent(recycledC));
        c.setAllowConnections(recycledC, false);
        copyTree(scene.root(), snapFolder());
    }

    void reset() {
        dropOurs();
        runSql(QStringLiteral("CREATE DATABASE ") + db::PgServer::quoteIdent(nameA()) +
               QStringLiteral(" TEMPLATE ") + db::PgServer::quoteIdent(snapA()));
        runSql(QStringLiteral("CREATE DATABASE ") + db::PgServer::quoteIdent(recycledC) +
               QStringLiteral(" TEMPLATE ") + db::PgServer::quoteIdent(snapC()));
        testServer().setAllowConnections(recycledC, false);
        copyTree(snapFolder(), scene.root());
    }

    void tearDown() {
        dropOurs();
        for (const QString& d : {snapA(), snapC()}) testServer().drop(d);
    }

    // (GUID, database) of every registration; the recycled ones by their recycler database.
    QList<QPair<QString, QString>> registrations() const {
        QList<QPair<QString, QString>> out;
        auto book = db::Connection::openUnchecked(
            scene.prog() + QStringLiteral("/DataBook/DataBook.ztb"), false, true);
        for (const auto& r : book->query(QStringLiteral(
                 "SELECT [GUID], IsRecycler, Path, RecyclerFileName FROM System_DataSheet"))) {
            const QString where =
                r.text(r.boolean(QStringLiteral("IsRecycler")) ? QStringLiteral("RecyclerFileName")
                                                               : QStringLiteral("Path"));
            const auto a = db::ServerAddress::parse(where);
            out.append({r.text(QStringLiteral("GUID")), a ? a->database : where});
        }
        return out;
    }

    // "name|code|state|database" of every registration (a file sheet by its file name), and
    // "kept|name|file" or "kept|name|database" for the old file or database a migration keeps
    // aside; sorted, a recycler database by its kind.
    QStringList sheets() const {
        QStringList set;
        auto book = db::Connection::openUnchecked(
            scene.prog() + QStringLiteral("/DataBook/DataBook.ztb"), false, true);
        for (const auto& r : book->query(QStringLiteral(
                 "SELECT Name, Code, IsRecycler, Path, RecyclerFileName FROM System_DataSheet"))) {
            const bool recycled = r.boolean(QStringLiteral("IsRecycler"));
            const QString where =
                r.text(recycled ? QStringLiteral("RecyclerFileName") : QStringLiteral("Path"));
            const auto a = db::ServerAddress::parse(where);
            QString d = a ? a->database : QStringLiteral("file:") + QFileInfo(where).fileName();
            if (d.startsWith(QStringLiteral("dsrecycle_"))) d = QStringLiteral("<recycler>");
            set << r.text(QStringLiteral("Name")) + QLatin1Char('|') +
                       r.text(QStringLiteral("Code")) + QLatin1Char('|') +
                       (recycled ? QStringLiteral("recycled") : QStringLiteral("listed")) +
                       QLatin1Char('|') + d;
        }
        for (const QString& f : QDir(recycler()).entryList({QStringLiteral("*_迁移到服务器前_*")}))
            set << QStringLiteral("kept|") + f.section(QStringLiteral("_迁移到服务器前_"), 0, 0) +
                       QStringLiteral("|file");
        const QSet<QString> registered = registeredDatabases();
        const QSet<QString> invalid = invalidDatabases();
        for (const QString& d : ours())
            if (d.startsWith(recyclePrefix()) && !registered.contains(d) && !invalid.contains(d))
                set << QStringLiteral("kept|") + ownName(d) + QStringLiteral("|database");
        set.sort();
        return set;
    }

    QStringList violations(const QList<QStringList>& allowed) const {
        QStringList out;
        const db::PgServer server = testServer();
        const QSet<QString> invalid = invalidDatabases();
        for (const QString& d : invalid) out << QStringLiteral("invalid database left: ") + d;
        QSet<QString> registered;
        for (const auto& [guid, where] : registrations()) {
            registered.insert(where);
            if (QFileInfo(where).isAbsolute()) {
                out << fileSheetViolations(guid, where);
                continue;
            }
            if (invalid.contains(where)) continue;
            if (!server.exists(where)) {
                out << QStringLiteral("registered database missing: ") + where;
                continue;
            }
            const bool allowed = server.allowsConnections(where);
            // Only a database in the recycler shuts its users out.
            if (!allowed && !where.startsWith(QStringLiteral("dsrecycle_")))
                out << QStringLiteral("listed database takes no connections: ") + where;
            if (!allowed) server.setAllowConnections(where, true);
            {
                auto c = server.open(where);
                out << recordViolations(*c, guid, where);
                out << ownRecordViolations(*c, guid, where);
            }
            if (!allowed) server.setAllowConnections(where, false);
        }
        for (const QString& d : ours())
            if (!registered.contains(d) && !d.startsWith(recyclePrefix()))
                out << QStringLiteral("unregistered database left: ") + d;
        for (const QString& folder : {scene.saveFolder(), recycler()})
            for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                if (FileOps::isProgramTempName(f))
                    out << QStringLiteral("temporary file left: ") + folder + QLatin1Char('/') + f;
        if (!allowed.isEmpty() && !allowed.contains(sheets()))
            out << QStringLiteral("sheets neither as before nor as after: ") +
                       sheets().join(QStringLiteral("; "));
        return out;
    }

    // What a permanent delete killed inside its DROP DATABASE leaves: every database of ours
    // that no registration names is made invalid, as the interrupted drop leaves it (only a
    // superuser can write that by hand). Two leftovers of a killed creation come with them, an
    // invalid one sorted first and a valid one sorted last: the recovery must take all of them.
    void interruptDrops() const {
        const QString first = tempPrefix() + QStringLiteral("000000000000");
        const QString last = tempPrefix() + QStringLiteral("ffffffffffff");
        for (const QString& d : {first, last})
            runSql(QStringLiteral("CREATE DATABASE ") + db::PgServer::quoteIdent(d));
        {
            // Read once writable, as any opener does: a hot journal of the kill is rolled back.
            auto book = db::Connection::openUnchecked(
                scene.prog() + QStringLiteral("/DataBook/DataBook.ztb"), false, false);
            book->scalar(QStringLiteral("SELECT COUNT(*) FROM System_DataSheet"));
        }
        const QSet<QString> registered = registeredDatabases();
        auto c =
            db::PgServer(PgTestServer::host(), PgTestServer::port(), PgTestServer::adminLogin())
                .open(QStringLiteral("postgres"));
        for (const QString& d : ours())
            if (!registered.contains(d) && d != last)
                c->execute(QStringLiteral("UPDATE pg_database SET datconnlimit=-2 WHERE datname=?"),
                           {d});
    }

  private:
    QString create(const QString& name, const QString& code,
                   const QStringList& how = {QStringLiteral("--blank")}) {
        const AdminRun r =
            scene.admin(QStringList{QStringLiteral("create")} + how +
                        QStringList{QStringLiteral("--name"), name, QStringLiteral("--code"), code,
                                    QStringLiteral("--company"), kCompany});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.trimmed();
    }
    QString backup(const QStringList& extra) {
        const AdminRun r = scene.admin(
            QStringList{QStringLiteral("backup"), guidA, QStringLiteral("--to"), scene.backups()} +
            extra);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.trimmed();
    }
    QString recycler() const { return scene.prog() + QStringLiteral("/DataBook/Recycler"); }
    QSet<QString> invalidDatabases() const {
        QSet<QString> out;
        auto c = testServer().open(QStringLiteral("postgres"));
        for (const QString& d : ours())
            if (c->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname=? AND "
                                         "datconnlimit=-2"),
                          {d})
                    .toLongLong() > 0)
                out.insert(d);
        return out;
    }
    QSet<QString> registeredDatabases() const {
        QSet<QString> out;
        for (const auto& r : registrations()) out.insert(r.second);
        return out;
    }
    // The name in a database's own registration (it is let in for the moment, if need be).
    static QString ownName(const QString& database) {
        const db::PgServer server = testServer();
        const bool allowed = server.allowsConnections(database);
        if (!allowed) server.setAllowConnections(database, true);
        QString name;
        {
            auto c = server.open(database);
            name = c->scalar(QStringLiteral("SELECT Name FROM System_DataSheet")).toString();
        }
        if (!allowed) server.setAllowConnections(database, false);
        return name;
    }
    // A registered sheet opens and carries its registration, and holds its data.
    static QStringList recordViolations(db::Connection& c, const QString& guid,
                                        const QString& where) {
        QStringList out;
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM System_DataSheet WHERE [GUID]=?"), {guid})
                .toLongLong() != 1)
            out << QStringLiteral("registered sheet without its record: ") + where;
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM s_QryClassConfig")).toLongLong() == 0)
            out << QStringLiteral("registered sheet half-made: ") + where;
        return out;
    }
    // The sheet's own record names it as its registration in the data book does (later backups
    // and the main program read the name and address from it).
    QStringList ownRecordViolations(db::Connection& c, const QString& guid,
                                    const QString& where) const {
        auto book = db::Connection::openUnchecked(
            scene.prog() + QStringLiteral("/DataBook/DataBook.ztb"), false, true);
        const auto reg = book->queryOne(
            QStringLiteral("SELECT Name, Code, Path, IsRecycler FROM System_DataSheet WHERE "
                           "[GUID]=?"),
            {guid});
        const auto own = c.queryOne(
            QStringLiteral("SELECT Name, Code, Path FROM System_DataSheet WHERE [GUID]=?"), {guid});
        if (!reg || !own) return {};
        QStringList fields = {QStringLiteral("Name"), QStringLiteral("Code")};
        if (!reg->boolean(QStringLiteral("IsRecycler"))) fields << QStringLiteral("Path");
        for (const QString& f : fields)
            if (reg->text(f) != own->text(f))
                return {QStringLiteral("sheet's own record differs from the data book: ") + where +
                        QLatin1Char(' ') + f + QStringLiteral(" ") + own->text(f) +
                        QStringLiteral(" / ") + reg->text(f)};
        return {};
    }
    static QStringList fileSheetViolations(const QString& guid, const QString& path) {
        if (!QFileInfo(path).isFile()) return {QStringLiteral("registered file missing: ") + path};
        const QString check = db::integrityCheck(path);
        if (check != QLatin1String("ok")) return {QStringLiteral("file damaged: ") + check};
        auto c = db::Connection::openUnchecked(path, false, true);
        return recordViolations(*c, guid, path);
    }
    // The databases this scene's installation may have made: its sheet names carry the suffix,
    // its temporary and recycled databases the installation's tag.
    QStringList ours() const {
        QStringList out;
        for (const QString& d : testServer().databases(QString()))
            if ((d.endsWith(sfx) && !d.startsWith(QStringLiteral("dscrashsnap_"))) ||
                d.startsWith(tempPrefix()) || d.startsWith(recyclePrefix()))
                out << d;
        return out;
    }
    void dropOurs() {
        for (const QString& d : ours()) testServer().drop(d);
    }
    static void runSql(const QString& sql) {
        auto c = testServer().open(QStringLiteral("postgres"));
        c->execute(sql);
    }
};

struct ServerOperation {
    const char* name;
    std::function<QStringList(const ServerScene&)> args;
    // The kill lands inside a DROP DATABASE on the server (ServerScene::interruptDrops).
    bool interruptsDrop = false;
    // The registrations stay as they are (only the data inside the database change).
    bool keepsRegistrations = false;
};

void PrintTo(const ServerOperation& op, std::ostream* os) { *os << op.name; }

const ServerOperation kServerOperations[] = {
    {"create",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("create"),    QStringLiteral("--blank"),
                            QStringLiteral("--name"),    QStringLiteral("新店") + s.sfx,
                            QStringLiteral("--code"),    QStringLiteral("101"),
                            QStringLiteral("--company"), kCompany};
     }},
    {"restore_dump",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("restore"), s.dumpFile,
                            QStringLiteral("--name"),  QStringLiteral("恢复") + s.sfx,
                            QStringLiteral("--code"),  QStringLiteral("102")};
     }},
    {"restore_export",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("restore"), s.exportFile,
                            QStringLiteral("--name"),  QStringLiteral("导出") + s.sfx,
                            QStringLiteral("--code"),  QStringLiteral("103")};
     }},
    // Restored over the sheet the dump was made of, and from its export: the safety copy is a
    // dump of its own, the database is renamed aside and the new one takes its name.
    {"restore_over_dump",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("--yes"),
                            QStringLiteral("restore"),
                            s.dumpFile,
                            QStringLiteral("--over"),
                            s.guidA,
                            QStringLiteral("--to"),
                            s.scene.backups()};
     },
     false, true},
    {"restore_over_export",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("--yes"),
                            QStringLiteral("restore"),
                            s.exportFile,
                            QStringLiteral("--over"),
                            s.guidA,
                            QStringLiteral("--to"),
                            s.scene.backups()};
     },
     false, true},
    {"rename",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("edit"), s.guidA, QStringLiteral("--name"),
                            QStringLiteral("改名") + s.sfx};
     }},
    {"recycle",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("--yes"), QStringLiteral("delete"), s.guidA,
                            QStringLiteral("--recycle")};
     }},
    {"undo",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("undo"), s.guidC};
     }},
    {"migrate_to_server",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("migrate"), s.guidF, QStringLiteral("--to-server")};
     }},
    {"migrate_to_file",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("migrate"), s.guidA, QStringLiteral("--to-file")};
     }},
    {"delete_from_recycler",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("--yes"), QStringLiteral("delete"), s.guidC,
                            QStringLiteral("--permanent")};
     }},
    {"delete_from_recycler_inside_drop",
     [](const ServerScene& s) {
         return QStringList{QStringLiteral("--yes"), QStringLiteral("delete"), s.guidC,
                            QStringLiteral("--permanent")};
     },
     true},
};

// Which sendto calls a run is killed at, of `total`.
QList<int> sendPoints(int total) {
    QList<int> points;
    for (int n = 1; n <= total; ++n) {
        const bool head = n <= kSendHead, tail = n > total - kSendTail;
        const int middle = total - kSendHead - kSendTail;
        const bool spread = middle > 0 && (n - kSendHead) % std::max(1, middle / kSendSpread) == 0;
        if (head || tail || spread) points << n;
    }
    return points;
}

class ServerCrashTest : public ::testing::TestWithParam<ServerOperation> {
  protected:
    static ServerScene& scene() {
        static ServerScene s;
        static const bool built = [] {
            s.build();
            return true;
        }();
        (void)built;
        return s;
    }
    static void TearDownTestSuite() {
        if (PgTestServer::unavailable().isEmpty() && straceUnusable().isEmpty()) {
            try {
                scene().tearDown();
            } catch (const AppError&) {
            }
        }
    }
};

TEST_P(ServerCrashTest, EveryKillPointLeavesRegisteredDatabasesWhole) {
    DS_REQUIRE_PG_SERVER();
    if (const QString why = straceUnusable(); !why.isEmpty()) {
        if (qEnvironmentVariableIsSet("DS_REQUIRE_STRACE")) FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    const ServerOperation& op = GetParam();
    ServerScene& s = scene();
    const QStringList args = op.args(s);

    s.reset();
    const QStringList before = s.sheets();
    ASSERT_TRUE(s.violations({before}).isEmpty()) << s.violations({}).join('\n').toStdString();
    QMap<QString, int> calls;
    const AdminRun clean = s.scene.traced(args, kFileSteps + QStringList{kSend}, calls);
    ASSERT_EQ(clean.code, 0) << clean.err.toStdString();
    const QStringList after = s.sheets();
    ASSERT_TRUE(s.violations({after}).isEmpty()) << s.violations({}).join('\n').toStdString();
    if (!op.keepsRegistrations) ASSERT_NE(before, after);

    int total = 0;
    QStringList perStep;
    for (const QString& step : kFileSteps + QStringList{kSend}) {
        QList<int> points;
        if (step == kSend) {
            points = sendPoints(calls.value(step));
        } else {
            for (int n = 1; n <= calls.value(step); ++n) points << n;
        }
        perStep << step + QLatin1Char('=') + QString::number(points.size()) + QLatin1Char('/') +
                       QString::number(calls.value(step));
        for (const int n : points) {
            s.reset();
            const AdminRun r = s.scene.admin(args, step + QLatin1Char(':') + QString::number(n));
            if (!r.killed) {
                // The kill hit a client program it started (pg_dump, pg_restore): the command
                // failed, and must have left everything as it was.
                if (r.code != 0) {
                    const QStringList broken = s.violations({before});
                    EXPECT_TRUE(broken.isEmpty()) << op.name << " with its helper killed at "
                                                  << step.toStdString() << " #" << n << "\n"
                                                  << broken.join('\n').toStdString();
                }
                continue;
            }
            ++total;
            const std::string where = std::string(op.name) + " killed at " + step.toStdString() +
                                      " #" + std::to_string(n);
            if (op.interruptsDrop) s.interruptDrops();
            const AdminRun recovery = s.scene.admin(
                {QStringLiteral("list"), QStringLiteral("--recycler"), QStringLiteral("--hidden")});
            EXPECT_EQ(recovery.code, 0) << where << recovery.err.toStdString();
            const QStringList broken = s.violations({before, after});
            EXPECT_TRUE(broken.isEmpty()) << where << "\n" << broken.join('\n').toStdString();
        }
    }
    std::cout << "[server crash] " << op.name << ": " << total << " kill points ("
              << perStep.join(QStringLiteral(", ")).toStdString() << ")" << std::endl;
    EXPECT_GT(total, 0);
}

INSTANTIATE_TEST_SUITE_P(ServerOperations, ServerCrashTest, ::testing::ValuesIn(kServerOperations),
                         [](const ::testing::TestParamInfo<ServerOperation>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ds::test::crash
