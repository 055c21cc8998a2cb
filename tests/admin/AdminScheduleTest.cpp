// schedule show|set|off with stand-ins for systemctl and crontab, the record of scheduled runs,
// and restore FILE --over GUID.
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include "AdminFixture.h"
#include "support/BackupSheets.h"
#include "support/FakeScheduler.h"

namespace ds::test {
namespace {

class AdminScheduleTest : public AdminCliTest {
  protected:
    void SetUp() override {
        AdminCliTest::SetUp();
        fake = std::make_unique<FakeScheduler>(folder.file(QStringLiteral("fake-bin")), settings);
        units = fake->units();
    }

    // A backup folder whose name needs every kind of quoting.
    QString awkwardFolder() {
        const QString d = folder.file(QStringLiteral("备份 100%z $HOME 'q' \"d\""));
        QDir().mkpath(d);
        return d;
    }

    std::unique_ptr<FakeScheduler> fake;
    QString units;
};

TEST_F(AdminScheduleTest, SystemdUnitsAreWrittenEnabledAcceptedAndRemoved) {
    fake->setSystemdRunning(true);
    createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString dir = awkwardFolder();
    const AdminRun r = run({"schedule", "set", "--weekly", "周三", "--at", "3:15", "--to", dir,
                            "--keep", "5", "--no-verify"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString name = fake->unitName();
    ASSERT_TRUE(name.startsWith("datasheet-backup-")) << name.toStdString();
    const QString service = ReadText(units + "/" + name + ".service");
    const QString timer = ReadText(units + "/" + name + ".timer");
    const QString quotedDir =
        QString(dir).replace("%", "%%").replace("$", "$$").replace("\"", "\\\"");
    EXPECT_TRUE(service.contains("\nExecStart=\"" + QStringLiteral(DS_ADMIN_EXE) +
                                 "\" \"--program-folder\" \"" + folder.path() +
                                 "\" \"--settings\" \"" + settings + "\" \"backup\" \"--to\" \"" +
                                 quotedDir + "\" \"--keep\" \"5\" \"--scheduled\" \"--all\"\n"))
        << service.toStdString();
    EXPECT_TRUE(timer.contains("\nOnCalendar=Wed *-*-* 03:15:00\nPersistent=true\n"));
    EXPECT_TRUE(timer.contains("\nWantedBy=timers.target\n"));
    EXPECT_EQ(fake->systemctlLog(),
              "--user is-system-running\n--user daemon-reload\n--user enable --now " + name +
                  ".timer\n--user restart " + name + ".timer\n--user is-enabled " + name +
                  ".timer\n--user is-active " + name + ".timer\n");
    EXPECT_TRUE(r.out.contains("计划\t每周三 03:15\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("保留份数\t5\n备份后校验\t否\n状态\t已启用\t"));
    EXPECT_EQ(fake->crontab(), "<missing>");  // cron untouched

    const AdminRun off = run({"schedule", "off"});
    ASSERT_EQ(off.code, 0) << off.err.toStdString();
    EXPECT_TRUE(QDir(units).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(fake->systemctlLog().endsWith("--user disable --now " + name +
                                              ".timer\n--user daemon-reload\n"));
    EXPECT_TRUE(run({"schedule", "show"}).out.contains("计划\t关闭\n"));
}

TEST_F(AdminScheduleTest, SystemdAnalyzeAcceptsTheWrittenUnits) {
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed";
    fake->setSystemdRunning(true);
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QStringList kinds[] = {{"--daily"}, {"--weekly", "sun"}};
    for (const QStringList& kind : kinds) {
        const AdminRun r = run(
            QStringList{"schedule", "set"} + kind +
            QStringList{"--at", "23:59", "--sheets", guid, "--to", awkwardFolder(), "--verify"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QString name = fake->unitName();
        QProcess p;
        p.start(analyze,
                {"verify", units + "/" + name + ".service", units + "/" + name + ".timer"});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0)
            << kind.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    }
}

TEST_F(AdminScheduleTest, WithoutSystemdTheCrontabEntryRunsTheBackupAndRecordsIt) {
    if (QStandardPaths::findExecutable("sh").isEmpty()) GTEST_SKIP() << "no /bin/sh";
    fake->setSystemdRunning(false);
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    createBlank(QStringLiteral("分店"), QStringLiteral("002"));
    fake->setCrontab("MAILTO=office@example.com\n15 1 * * * /usr/local/bin/tidy-up\n");
    const QString dir = awkwardFolder();
    const AdminRun r = run({"schedule", "set", "--daily", "--at", "02:30", "--sheets", guid, "--to",
                            dir, "--keep", "2"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString table = fake->crontab();
    ASSERT_TRUE(
        table.startsWith("MAILTO=office@example.com\n15 1 * * * /usr/local/bin/tidy-up\n"
                         "# BEGIN datasheet-backup-"))
        << table.toStdString();
    const QStringList lines = table.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[4].startsWith("# END datasheet-backup-"));
    ASSERT_TRUE(lines[3].startsWith("30 2 * * * '")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains("'--keep' '2' '--verify' '--scheduled' '--' '" + guid + "'"));
    EXPECT_TRUE(QDir(units).entryList(QDir::Files).isEmpty());

    // What cron would run: its "%" escape undone, then the shell. Three nights, to see --keep at
    // work: each run's clock a day on from the last, so each backup gets a later stamp.
    const QString command = lines[3].section(' ', 5).replace("\\%", "%");
    QStringList made;
    for (int i = 0; i < 3; ++i) {
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DS_CLOCK_OFFSET_SECONDS", QString::number(i * 86400));
        sh.setProcessEnvironment(env);
        sh.start("/bin/sh", {"-c", command});
        ASSERT_TRUE(sh.waitForFinished(240000));
        ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
        for (const QString& name : QDir(dir).entryList(QDir::Files))
            if (!made.contains(name)) made << name;
    }
    ASSERT_EQ(made.size(), 3);  // only 总店, a file of its own each night
    // The two newest are kept.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), made.mid(1));
    const AdminRun show = run({"schedule", "show"});
    EXPECT_TRUE(show.out.contains("状态\t已启用\tcrontab 中的计划任务 datasheet-backup-"));
    EXPECT_TRUE(QRegularExpression(
                    "上次运行\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t0\t已备份 1 个账套\n")
                    .match(show.out)
                    .hasMatch())
        << show.out.toStdString();

    ASSERT_EQ(run({"schedule", "off"}).code, 0);
    EXPECT_EQ(fake->crontab(), "MAILTO=office@example.com\n15 1 * * * /usr/local/bin/tidy-up\n");
}

TEST_F(AdminScheduleTest, FailedScheduledRunsAreRecordedToo) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    // A chosen sheet that has gone does not keep the others from their backup.
    const AdminRun gone =
        run({"backup", "--to", backupFolder(), "--scheduled", "--", "NOSUCHGUID", guid});
    EXPECT_EQ(gone.code, 3);
    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(run({"schedule", "show"})
                    .out.contains(
                        "\t3\t已备份 1 个账套；未找到账套、文件或文件夹：NOSUCHGUID（未找到）\n"));

    const AdminRun r =
        run({"backup", "--all", "--to", folder.file("no-such-folder"), "--scheduled"});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(
        run({"schedule", "show"}).out.contains("\t3\t已备份 0 个账套；未找到账套、文件或文件夹\n"));

    // A program folder that has gone: nothing can be prepared, the run is still on record.
    QProcess p;
    p.start(DS_ADMIN_EXE, {"--program-folder", folder.file("gone"), "--settings", settings,
                           "backup", "--all", "--scheduled"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 3);
    EXPECT_TRUE(run({"schedule", "show"}).out.contains("\t3\t未能开始备份："));
}

TEST_F(AdminScheduleTest, SchedulingProblemsAreToldAndNothingIsLeftHalfDone) {
    fake->setSystemdRunning(true);
    createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    // No folder chosen, an unknown sheet, a bad time: refused before anything is written.
    EXPECT_EQ(run({"schedule", "set", "--daily", "--at", "02:30"}).code, 1);
    EXPECT_EQ(run({"schedule", "set", "--daily", "--at", "25:00", "--to", backupFolder()}).code, 2);
    EXPECT_EQ(run({"schedule", "set", "--daily", "--at", "02:30", "--sheets", "NOSUCH", "--to",
                   backupFolder()})
                  .code,
              3);
    EXPECT_FALSE(QFileInfo::exists(units));
    // systemctl refuses to enable: the written units go again.
    fake->replaceSystemctl(
        "[ \"$2\" = is-system-running ] && echo running\n"
        "[ \"$2\" = enable ] && { echo 'Failed to enable unit' >&2; exit 1; }\n"
        "exit 0\n");
    const AdminRun r = run({"schedule", "set", "--daily", "--at", "02:30", "--to", backupFolder()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("无法启用自动备份：启用自动备份失败")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Failed to enable unit"));
    EXPECT_TRUE(QDir(units).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(run({"schedule", "show"}).out.contains("计划\t关闭\n"));
}

TEST_F(AdminScheduleTest, RestoreOverKeepsTheRegistrationAndPrintsTheSafetyCopy) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString path = folder.file(QStringLiteral("DataBook/DataSheets/总店.zth"));
    SetMarker(path, "yesterday");
    const AdminRun b = run({"backup", guid, "--to", backupFolder(), "--verify"});
    ASSERT_EQ(b.code, 0) << b.err.toStdString();
    SetMarker(path, "today");
    const QJsonObject before = entry(guid);

    const AdminRun declined = run({"restore", b.out.trimmed(), "--over", guid});
    EXPECT_EQ(declined.code, 7);
    EXPECT_EQ(Marker(path), "today");
    EXPECT_EQ(run({"restore", b.out.trimmed(), "--over", guid, "--name", "x"}).code, 2);

    const AdminRun r = run({"--yes", "restore", b.out.trimmed(), "--over", guid});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString safety = r.out.trimmed();
    EXPECT_TRUE(safety.startsWith(backupFolder() + "/岱衡软件数据备份文件_总店_"));
    EXPECT_EQ(Marker(safety), "today");
    EXPECT_EQ(Marker(path), "yesterday");
    QJsonObject after = entry(guid);
    QJsonObject was = before;
    for (const char* changes : {"size", "sizeBytes", "dateLastModified"}) {
        after.remove(changes);
        was.remove(changes);
    }
    EXPECT_EQ(after, was);
    EXPECT_EQ(run({"verify", guid}).code, 0);
    EXPECT_EQ(run({"verify", safety}).code, 0);
}

}  // namespace
}  // namespace ds::test
