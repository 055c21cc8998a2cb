// ds-bench-server [scale] [runs]: server data sheets against PostgreSQL's own tools, on the server
// libpq's environment names (eval "$(scripts/pg-test-cluster start)"):
//   1. a server sheet created with every import from the large generated source, as a ratio to
//      the same data moved by pg_restore of a pg_dump of the result (into a new database);
//   2. the backup of that sheet (pg_dump, read back by pg_restore --list, renamed into place),
//      as a ratio to pg_dump alone;
//   3. a new server sheet restored from that backup (its registration read, the sheet made from
//      the archive), as a ratio to pg_restore of the same archive into a new database;
//   4. a file sheet with every import migrated to the server, as a ratio to pg_restore of a dump
//      of the result.
// Each pair runs alternately `runs` times; medians of wall and processor time are printed. The
// processor time counts the client programs (pg_dump, pg_restore) an operation starts, not only
// this process's own.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>

#include "ChildRun.h"
#include "app/ServerInstallation.h"
#include "creation/DataSheetCreator.h"
#include "databook/dataBookCtler.h"
#include "dbtools/DBTool.h"
#include "dbtools/DumpBackup.h"
#include "dbtools/SheetMigration.h"
#include "installer/Installer.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"

using namespace ds;

namespace {

ServerSettings fromEnvironment() {
    ServerSettings s;
    s.host = qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1"));
    s.port =
        qEnvironmentVariableIntValue("PGPORT") > 0 ? qEnvironmentVariableIntValue("PGPORT") : 5432;
    s.user = qEnvironmentVariable("PGUSER");
    s.group = DefaultServerGroup(s);
    s.templateDb = DefaultServerTemplate(s);
    // A server nobody prepared yet is prepared as its administrator (DS_PG_ADMIN_USER), as the
    // test cluster's tests do.
    const QString admin = qEnvironmentVariable("DS_PG_ADMIN_USER");
    if (!admin.isEmpty() && !s.server().isTemplate(s.templateDb))
        PrepareServerInstallation(s, admin);
    return s;
}

bench::Sample timed(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    const double cpu = bench::selfAndChildrenCpuSeconds();
    fn();
    return {t.nsecsElapsed() / 1e9, bench::selfAndChildrenCpuSeconds() - cpu};
}

// A new sheet with every import from `source`, kept at `savePath` (a folder, or the server's
// root); its GUID comes back.
QString createWithImports(const QString& name, int code, const QString& savePath,
                          const QString& source) {
    dataBookCtler ctl;
    DataSheetCreator cr;
    auto sheet = std::make_shared<DataSheet>();
    sheet->setName(name);
    sheet->setCode(QString::number(code));
    sheet->OwnerBiz().setBizName(QStringLiteral("基准测试医疗器械公司"));
    cr.setDataSheet(sheet);
    cr.setBlankTmplFilePath(ctl.DBBlankTmplFileDefaultPath());
    cr.setSavePath(savePath);
    cr.setImportDataSheetPath(source);
    cr.IsImportPro = cr.IsImportCustomer = cr.IsImportSupplier = cr.IsImportStock = true;
    cr.IsImportInPrice = cr.IsImportOutPrice = cr.IsImportSysSet = cr.IsImportPrintTmpl = true;
    QString guid;
    if (cr.SaveDataSheet(guid) != 0)
        throw AppError(1, QStringLiteral("bench"), QStringLiteral("SaveDataSheet failed"));
    return sheet->DataSheetGUID();
}

// A PostgreSQL client program run to its end; its time is the child's.
bench::Sample tool(const QString& name, const QStringList& args) {
    QTemporaryFile err;
    err.open();
    const bench::ChildResult r = bench::runChild(db::PgServer::clientProgram(name), args,
                                                 QStringLiteral("/dev/null"), err.fileName());
    if (r.exitCode != 0)
        throw AppError(1, QStringLiteral("bench"),
                       name + QStringLiteral(" failed: ") + QString::fromUtf8(err.readAll()));
    return r.sample();
}

QString conninfo(const ServerSettings& s, const QString& database) {
    QString c = QStringLiteral("host=%1 port=%2 dbname=%3").arg(s.host).arg(s.port).arg(database);
    if (!s.user.isEmpty()) c += QStringLiteral(" user=") + s.user;
    return c;
}

// pg_restore --single-transaction of `dump` into `database` (made from the installation's
// template), timed. The extensions and casts the template already has, which only their owner may
// comment on or make again, are left out of the archive's list first (untimed), as whoever
// restores by hand as the installation's owner does.
bench::Sample restoreTimed(const ServerSettings& s, const QString& database, const QString& dump) {
    QProcess lister;
    lister.start(db::PgServer::clientProgram(QStringLiteral("pg_restore")),
                 {QStringLiteral("--list"), dump});
    lister.waitForFinished(-1);
    QTemporaryFile list;
    list.open();
    for (const QByteArray& line : lister.readAllStandardOutput().split('\n'))
        if (!line.contains(" EXTENSION ") && !line.contains(" CAST ")) list.write(line + '\n');
    list.flush();
    return tool(
        QStringLiteral("pg_restore"),
        {QStringLiteral("--no-owner"), QStringLiteral("--no-acl"),
         QStringLiteral("--single-transaction"), QStringLiteral("--use-list=") + list.fileName(),
         QStringLiteral("--dbname=") + conninfo(s, database), dump});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString scale = args.size() > 1 ? args[1] : QStringLiteral("0.2");
    const int runs = args.size() > 2 ? args[2].toInt() : 3;
    QTemporaryDir work;
    const QString p = work.path() + "/P";
    const ServerSettings settings = fromEnvironment();
    const db::PgServer server = settings.server();
    QStringList made;
    try {
        install::InstallOptions o;
        o.server = settings;
        install::installProgramFolder(p, o);
        setProgramFolder(p);
        Settings::useFile(work.path() + "/settings.ini");
        const QString source = work.path() + "/source.zth";
        if (QProcess::execute(QStringLiteral(DS_BENCH_GEN), {source, scale}) != 0) return 1;
        dataBookCtler ctl;
        int run = 0;
        QString lastSheet;
        // pg_restore of a pg_dump archive of `database` into a new database: the reference of
        // every row that makes a sheet. Only the restore is timed.
        int ref = 0;
        const auto restoreReference = [&](const QString& database) {
            const QString dump = work.path() + QStringLiteral("/ref%1.dump").arg(++ref);
            tool(QStringLiteral("pg_dump"),
                 {QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                  QStringLiteral("--file=") + dump,
                  QStringLiteral("--dbname=") + conninfo(settings, database)});
            const QString target = QStringLiteral("benchref_%1_").arg(ref) +
                                   QString::number(QCoreApplication::applicationPid());
            server.create(target);
            made << target;
            const bench::Sample s = restoreTimed(settings, target, dump);
            QFile::remove(dump);
            return s;
        };
        const QString pid = QString::number(QCoreApplication::applicationPid());
        // 1. creation with every import, against pg_restore of a dump of the same data.
        const double createRatio = bench::pair(
            "server sheet: create with every import vs pg_restore", runs,
            [&] {
                const QString name = QStringLiteral("基准%1_").arg(++run) + pid;
                const bench::Sample s = timed(
                    [&] { createWithImports(name, 100 + run, ServerRoot(settings), source); });
                made << name;
                lastSheet = name;
                return s;
            },
            [&] { return restoreReference(lastSheet); });
        // 2. the backup command's work against pg_dump alone.
        const QString backups = work.path() + "/backups";
        QDir().mkpath(backups);
        const QString address = server.address(lastSheet);
        int n = 0;
        const double backupRatio = bench::pair(
            "server sheet: backup vs pg_dump", runs,
            [&] {
                DBTool t;
                return timed([&] {
                    t.BakupToNewFile(address, [&](int k) {
                        return backups + QStringLiteral("/b%1-%2.ztk").arg(++n).arg(k);
                    });
                });
            },
            [&] {
                return tool(
                    QStringLiteral("pg_dump"),
                    {QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                     QStringLiteral("--file=") + backups + QStringLiteral("/ref%1.dump").arg(++n),
                     QStringLiteral("--dbname=") + conninfo(settings, lastSheet)});
            });
        // 3. a new sheet restored from a backup, against pg_restore of the same archive.
        const QString archive = backups + QStringLiteral("/restore-source.dump");
        server.dump(lastSheet, archive);
        const double restoreRatio = bench::pair(
            "server sheet: restore as new vs pg_restore", runs,
            [&] {
                const QString name = QStringLiteral("恢复%1_").arg(++run) + pid;
                const bench::Sample s = timed([&] {
                    DumpBackupRead read = ReadDumpBackup(archive);
                    if (read.problem != DumpBackupRead::None)
                        throw AppError(1, QStringLiteral("bench"), read.why);
                    DataSheetCreator cr;
                    auto sheet = std::make_shared<DataSheet>();
                    sheet->setName(name);
                    sheet->setCode(QString::number(100 + run));
                    sheet->setOwnerBiz(read.sheet->OwnerBizPtr());
                    cr.setDataSheet(sheet);
                    cr.setBlankTmplFilePath(archive);
                    cr.setSavePath(ServerRoot(settings));
                    QString guid = read.sheet->DataSheetGUID();
                    if (cr.SaveDataSheet(guid) != 0)
                        throw AppError(1, QStringLiteral("bench"),
                                       QStringLiteral("restore failed"));
                });
                made << name;
                return s;
            },
            [&] {
                const QString target = QStringLiteral("benchrst_%1_").arg(++ref) + pid;
                server.create(target);
                made << target;
                return restoreTimed(settings, target, archive);
            });
        // 4. a file sheet migrated to the server, against pg_restore of a dump of the result.
        QString migrated;
        const double migrateRatio = bench::pair(
            "file sheet: migrate to server vs pg_restore", runs,
            [&] {
                const QString name = QStringLiteral("迁移%1_").arg(++run) + pid;
                const QString guid =
                    createWithImports(name, 100 + run, ctl.DBFilesFolder(), source);
                bench::Sample s;
                s = timed([&] {
                    if (MigrateSheetToServer(guid).status != MigrationStatus::Done)
                        throw AppError(1, QStringLiteral("bench"),
                                       QStringLiteral("migrate failed"));
                });
                made << name;
                migrated = name;
                return s;
            },
            [&] { return restoreReference(migrated); });
        std::printf(
            "source scale %s, %d runs: create ratio %.2f, backup ratio %.2f, restore ratio %.2f, "
            "migrate ratio %.2f\n",
            qPrintable(scale), runs, createRatio, backupRatio, restoreRatio, migrateRatio);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        for (const QString& d : made) server.drop(d);
        return 1;
    }
    for (const QString& d : made) server.drop(d);
    return 0;
}
