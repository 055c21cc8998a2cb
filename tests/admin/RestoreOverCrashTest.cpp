// restore FILE --over GUID killed at every file-system step (strace injects SIGKILL before the
// n-th rename, link, unlink or fsync): afterwards the data sheet holds its old data or the new,
// is registered as before and passes the check, and once the old data are gone their safety copy
// is in the backup folder; after the recovery no backup is another name of the sheet's file.
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>

#include "AdminFixture.h"
#include "dbtools/BackupHistory.h"
#include "platform/fs/FileOps.h"
#include "support/BackupSheets.h"

namespace ds::test {
namespace {

const QStringList kSteps = {"rename", "renameat", "renameat2", "link",     "linkat",
                            "unlink", "unlinkat", "fsync",     "fdatasync"};

void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::copy(fi.absoluteFilePath(), to + "/" + fi.fileName());
}

void emptyFolder(const QString& dir) {
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::remove(fi.absoluteFilePath());
}

class RestoreOverCrashTest : public AdminCliTest {
  protected:
    void SetUp() override {
        strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
        QProcess probe;
        probe.start(strace, {"-f", "-o", "/dev/null", "true"});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            GTEST_SKIP() << "tracing is not permitted here";
        AdminCliTest::SetUp();
        guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
        sheet = folder.file(QStringLiteral("DataBook/DataSheets/总店.zth"));
        SetMarker(sheet, "old");
        const AdminRun b = run({"backup", guid, "--to", backupFolder()});
        ASSERT_EQ(b.code, 0) << b.err.toStdString();
        backup = b.out.trimmed();
        SetMarker(backup, "new");  // the backup holds the data to go back to
        SetMarker(sheet, "old");
        registration = BookRegistration(guid);
        for (const char* d : {"DataBook/DataSheets", "backups"})
            copyTree(folder.file(d), folder.file(QStringLiteral("pristine/") + d));
        copyTree(folder.file("DataBook"), folder.file("pristine/DataBook"));
    }

    // Puts back every file the restore may touch.
    void reset() {
        for (const char* d : {"DataBook/DataSheets", "backups"}) {
            emptyFolder(folder.file(d));
            copyTree(folder.file(QStringLiteral("pristine/") + d), folder.file(d));
        }
        for (const char* f : {"DataBook/DataBook.ztb", "DataBook/DataBook.ztb-journal"})
            QFile::remove(folder.file(f));
        QFile::copy(folder.file("pristine/DataBook/DataBook.ztb"),
                    folder.file("DataBook/DataBook.ztb"));
    }

    QStringList restoreArgs() {
        return {QStringLiteral(DS_ADMIN_EXE),
                "--program-folder",
                folder.path(),
                "--settings",
                settings,
                "--yes",
                "restore",
                backup,
                "--over",
                guid};
    }

    // Runs the restore under strace; returns the trace log's text.
    QString traced(const QStringList& straceOptions) {
        QProcess p;
        const QString log = folder.file("strace.log");
        QFile::remove(log);
        p.start(strace,
                QStringList{"-f", "-o", log} + straceOptions + QStringList{"--"} + restoreArgs());
        EXPECT_TRUE(p.waitForFinished(240000));
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    void checkInvariants(const QString& what) {
        SCOPED_TRACE(what.toStdString());
        EXPECT_EQ(BookRegistration(guid), registration);
        const QString now = Marker(sheet);
        ASSERT_TRUE(now == "old" || now == "new") << now.toStdString();
        EXPECT_EQ(BackupHistory::VerifyBackup(sheet, guid), QString());
        if (now == "old") return;
        // The old data are gone from the sheet: a sound safety copy holds them.
        bool safetyCopy = false;
        for (const QString& name : FolderEntries(backupFolder())) {
            const QString f = backupFolder() + "/" + name;
            if (Marker(f) == "old" && BackupHistory::VerifyBackup(f, guid).isEmpty())
                safetyCopy = true;
        }
        EXPECT_TRUE(safetyCopy) << FolderEntries(backupFolder()).join(' ').toStdString();
    }

    // The recovery (before every command) settles what the kill left: the invariants still hold,
    // and no backup is a second name of the sheet's file (it would follow every later change).
    void checkRecovered(const QString& what) {
        SCOPED_TRACE(what.toStdString());
        run({"list"});
        checkInvariants(what + QStringLiteral(", recovered"));
        const QString id = FileOps::fileId(sheet);
        for (const QString& name : FolderEntries(backupFolder()))
            EXPECT_NE(FileOps::fileId(backupFolder() + "/" + name), id) << name.toStdString();
    }

    QString strace, guid, sheet, backup, registration;
};

TEST_F(RestoreOverCrashTest, KilledAtEveryStepTheSheetHoldsOldOrNewDataAndTheSafetyCopy) {
    // How many steps of each kind a whole run takes.
    const QString trace = traced({"-e", "trace=" + kSteps.join(',')});
    QMap<QString, int> counts;
    static const QRegularExpression call("^\\d+\\s+(\\w+)\\(", QRegularExpression::MultilineOption);
    for (auto it = call.globalMatch(trace); it.hasNext();) ++counts[it.next().captured(1)];
    ASSERT_GT(counts.value("rename"), 0) << trace.toStdString();
    checkInvariants("complete run");
    ASSERT_EQ(Marker(sheet), "new");

    QMap<QString, int> outcomes;  // what the sheet held after each kill
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        for (int n = 1; n <= it.value(); ++n) {
            reset();
            // A call is only stopped at (and so killed at) when it is traced.
            traced({"-e", "trace=" + it.key(), "-e",
                    QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(it.key()).arg(n)});
            const QString what = QStringLiteral("killed before %1 #%2").arg(it.key()).arg(n);
            checkInvariants(what);
            ++outcomes[Marker(sheet)];
            checkRecovered(what);
        }
    }
    // Kills fell before and after the data were replaced.
    EXPECT_GT(outcomes.value("old"), 0);
    EXPECT_GT(outcomes.value("new"), 0);
    QStringList steps;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        steps << it.key() + QStringLiteral(" x") + QString::number(it.value());
    std::printf("killed before each of: %s; afterwards old data %d times, new data %d times\n",
                steps.join(QStringLiteral(", ")).toUtf8().constData(), outcomes.value("old"),
                outcomes.value("new"));

    // After the last kill a new attempt completes and leaves nothing of the cut-short one.
    const AdminRun again = run({"--yes", "restore", backup, "--over", guid});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(Marker(sheet), "new");
    EXPECT_EQ(FolderEntries(folder.file("DataBook/DataSheets")), QStringList{"总店.zth"});
}

}  // namespace
}  // namespace ds::test
