#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "platform/Clock.h"
#include "platform/UserHost.h"
#include "platform/db/Connection.h"
#include "records/LogExport.h"
#include "records/OperationLog.h"
#include "records/OperationRecord.h"

namespace ds::records {
namespace {

class OperationLogTest : public ::testing::Test {
  protected:
    QString path() const { return m_dir.filePath(QStringLiteral("OperationLog.ztl")); }

    // Six operations, each a started and a finished record: records 1..12.
    void writeSix() {
        OperationLog log(path());
        std::vector<std::pair<OperationStart, OperationEnd>> ops;
        for (int i = 0; i < 6; ++i) {
            OperationStart s;
            s.source = OperationSource::CommandLine;
            s.operation = i % 2 ? QStringLiteral("备份") : QStringLiteral("删除");
            s.sheet = {QStringLiteral("G%1").arg(i), QStringLiteral("账套%1").arg(i),
                       QStringLiteral("%1").arg(i), QStringLiteral("文件")};
            OperationEnd e;
            e.ok = i != 3;
            e.reason = e.ok ? QString() : QStringLiteral("文件正在使用中");
            e.exitStatus = e.ok ? 0 : 5;
            ops.emplace_back(s, e);
        }
        log.appendFinished(ops);
    }

    QTemporaryDir m_dir;
};

// Each way of rewriting the file by hand, and the record verify names.
TEST_F(OperationLogTest, VerifyNamesTheFirstChangedRemovedOrInsertedRecord) {
    struct Case {
        const char* what;
        QStringList sql;
        ChainCheck::Problem problem;
        qint64 recordNo;
    };
    const QString copyOf5 = QStringLiteral(
        "INSERT INTO opLog SELECT 100, opId, phase, atUtc, atLocal, account, computer, pid, "
        "source, operation, sheetGuid, sheetName, sheetCode, sheetStorage, result, reason, "
        "exitStatus, details, prevHash, hash FROM opLog WHERE id = 5");
    // Moves records 6.. one number up, so that a record can be put in as number 6.
    const QStringList makeRoom = {QStringLiteral("UPDATE opLog SET id = id + 1000 WHERE id > 5"),
                                  QStringLiteral("UPDATE opLog SET id = id - 999 WHERE id > 1000")};
    const std::vector<Case> cases = {
        {"a result rewritten",
         {QStringLiteral("UPDATE opLog SET result = '成功', reason = '' WHERE id = 8")},
         ChainCheck::Problem::Changed,
         8},
        {"a time moved",
         {QStringLiteral("UPDATE opLog SET atUtc = '2020-01-01 00:00:00' WHERE id = 1")},
         ChainCheck::Problem::Changed,
         1},
        {"a record removed",
         {QStringLiteral("DELETE FROM opLog WHERE id = 7")},
         ChainCheck::Problem::Removed,
         8},
        {"the first record removed",
         {QStringLiteral("DELETE FROM opLog WHERE id = 1")},
         ChainCheck::Problem::Removed,
         2},
        {"a removal hidden by renumbering",
         {QStringLiteral("DELETE FROM opLog WHERE id = 7"),
          QStringLiteral("UPDATE opLog SET id = id - 1 WHERE id > 7")},
         ChainCheck::Problem::Removed,
         7},
        {"a made-up record put in between",
         makeRoom + QStringList{copyOf5, QStringLiteral("UPDATE opLog SET id = 6, "
                                                        "operation = '修复' WHERE id = 100")},
         ChainCheck::Problem::Inserted, 6},
        {"a copy of a sound record put in after it",
         makeRoom + QStringList{copyOf5, QStringLiteral("UPDATE opLog SET id = 6 WHERE id = 100")},
         ChainCheck::Problem::Inserted, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        writeSix();
        {
            OperationLog log(path());
            const ChainCheck sound = log.verify();
            ASSERT_TRUE(sound.intact()) << sound.text().toStdString();
            EXPECT_EQ(sound.records, 12);
        }
        {
            auto conn = db::Connection::openUnchecked(path(), false);
            for (const QString& s : c.sql) conn->execute(s);
        }
        OperationLog log(path());
        const ChainCheck check = log.verify();
        EXPECT_EQ(check.problem, c.problem) << check.text().toStdString();
        EXPECT_EQ(check.recordNo, c.recordNo) << check.text().toStdString();
        EXPECT_TRUE(check.text().contains(QStringLiteral("第 %1 条").arg(c.recordNo)))
            << check.text().toStdString();
    }
}

// A host that answers every question with the safe answer and keeps what it was told.
struct QuietHost : UserHost {
    MsgAnswer messageBox(const QString&, MsgIcon, MsgButtons b, const QString&) override {
        return b == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::No;
    }
    MsgBoxResult taskDialog(const TaskDialogRequest&) override {
        MsgBoxResult r;
        r.clickedMsgButtonID = TaskButton::Cancel;
        return r;
    }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString chooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    void showErrorReport(const AppError&) override {}
    void setBusy(bool) override {}
    void processEvents() override {}
    void revealInFileManager(const QString&, bool) override {}
};

// What an entry point learns from the user host becomes the entry's result and reason; a
// record dropped without finishing is a failure; an operation whose process died is closed as
// interrupted by the next record, and only then.
TEST_F(OperationLogTest, RecordsWriteTheirPairWithTheOutcomeTheHostSaw) {
    QuietHost quiet;
    installUserHost(&quiet);
    const SheetRef sheet{QStringLiteral("{G}"), QStringLiteral("主账套"), QStringLiteral("01"),
                         QStringLiteral("文件")};
    {
        OperationRecord r(OperationSource::Window, QStringLiteral("修复"), sheet, path());
        host().noteFailure(ErrNo::PermissionDenied);
        host().messageBox(QStringLiteral("文件正在使用中。"), MsgIcon::Critical, MsgButtons::Ok,
                          QStringLiteral("修复"));
        r.finishFromHost();
    }
    {
        OperationRecord r(OperationSource::Window, QStringLiteral("删除"), sheet, path());
        host().messageBox(QStringLiteral("确实要删除吗？"), MsgIcon::Question, MsgButtons::YesNo,
                          QString());
        r.finishFromHost();
    }
    {
        OperationRecord r(OperationSource::Window, QStringLiteral("删除"), sheet, path());
        TaskDialogRequest q;
        q.mainInstruction = QStringLiteral("删除账套吗？");
        q.content =
            QStringLiteral("确定要删除账套文件“主账套”吗？\r\n\r\n说明：放入回收站后，可以还原。");
        q.mainIcon = TaskIcon::Warning;
        q.commonButtons = TaskButton::Ok | TaskButton::Cancel;
        host().taskDialog(q);
        r.finishFromHost();
    }
    {
        OperationRecord r(OperationSource::Schedule, QStringLiteral("备份"), {}, path());
        r.addDetail(QStringLiteral("/backup/a.ztb"));
        host().messageBox(QStringLiteral("备份完成。\r\n大小：1 MB"), MsgIcon::Information,
                          MsgButtons::Ok, QString());
        r.setSheet(sheet);
        r.finishFromHost();
    }
    {
        OperationRecord r(OperationSource::CommandLine, QStringLiteral("清空数据"), sheet, path());
        host().showErrorReport(
            AppError(ErrNo::DiskFull, QStringLiteral("x"), QStringLiteral("磁盘已满。")));
        // Left without finish(), as when an exception goes through.
    }
    EXPECT_EQ(installedUserHost(), &quiet) << "the watch gave the host back";
    qint64 openId = 0;
    {
        OperationLog log(path());
        openId = log.started({OperationSource::CommandLine, QStringLiteral("恢复覆盖"), sheet, {}});
        // Still running in this process: not closed.
        EXPECT_EQ(log.closeInterrupted(), 0);
    }
    {
        // The process that started it is gone.
        auto conn = db::Connection::openUnchecked(path(), false);
        conn->execute(QStringLiteral("UPDATE opOpen SET pid = 999999999"));
    }
    {
        OperationRecord r(OperationSource::CommandLine, QStringLiteral("列出账套"), {}, path());
        r.finish(true);
    }
    installUserHost(nullptr);

    OperationLog log(path());
    const auto all = log.entries({});
    ASSERT_EQ(all.size(), 7u);
    struct Want {
        QString operation, source, result, reason, guid, details;
    };
    const std::vector<Want> want = {
        {"修复", "窗口", "失败", "文件正在使用中。", "{G}", ""},
        {"删除", "窗口", "失败", "已取消", "{G}", ""},
        {"删除", "窗口", "失败", "已取消：删除账套吗？", "{G}", ""},
        {"备份", "计划任务", "成功", "", "{G}", "/backup/a.ztb\n备份完成。\n大小：1 MB"},
        {"清空数据", "命令行", "失败", "磁盘已满。", "{G}", ""},
        {"恢复覆盖", "命令行", "中断", "", "{G}", ""},
        {"列出账套", "命令行", "成功", "", "", ""},
    };
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].operation.toStdString());
        EXPECT_EQ(all[i].operation, want[i].operation);
        EXPECT_EQ(all[i].source, want[i].source);
        EXPECT_EQ(all[i].result, want[i].result);
        if (!want[i].reason.isEmpty()) EXPECT_EQ(all[i].reason, want[i].reason);
        EXPECT_EQ(all[i].sheet.guid, want[i].guid);
        EXPECT_EQ(all[i].details, want[i].details);
        EXPECT_FALSE(all[i].account.isEmpty());
        EXPECT_FALSE(all[i].computer.isEmpty());
    }
    EXPECT_EQ(all[5].id, openId);
    EXPECT_TRUE(all[5].reason.contains(QStringLiteral("中断"))) << all[5].reason.toStdString();
    EXPECT_TRUE(log.verify().intact()) << log.verify().text().toStdString();
}

// Filters select on dates, sheet (named by either record), operation, account and result; the
// CSV carries a byte-order mark, a header and one line per entry, quoted where needed.
TEST_F(OperationLogTest, FiltersAndCsvExport) {
    Clock::Override clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    OperationLog log(path());
    auto op = [&](const QString& operation, const QString& guid, bool ok) {
        OperationStart s{OperationSource::CommandLine, operation, {guid, "名,称", "", "文件"}, {}};
        OperationEnd e;
        e.ok = ok;
        e.reason = ok ? QString() : QStringLiteral("原因 \"引号\"");
        log.appendFinished({{s, e}});
    };
    op(QStringLiteral("备份"), QStringLiteral("A"), true);
    clock.advance(86400);
    op(QStringLiteral("删除"), QStringLiteral("B"), false);
    clock.advance(86400);
    op(QStringLiteral("备份"), QStringLiteral("B"), true);
    // Created: the GUID is known only to the finished record.
    const qint64 created = log.started({OperationSource::Window, QStringLiteral("创建"), {}, {}});
    OperationEnd done;
    done.ok = true;
    done.sheet = {QStringLiteral("C"), QStringLiteral("新"), QStringLiteral("9"),
                  QStringLiteral("文件")};
    log.finished(created, done);

    auto ids = [&](const LogFilter& f) {
        QList<qint64> out;
        for (const LogEntry& e : log.entries(f)) out << e.id;
        return out;
    };
    const QDate d1(2026, 3, 1), d2(2026, 3, 2);
    LogFilter f;
    EXPECT_EQ(ids(f), (QList<qint64>{1, 3, 5, 7}));
    f.since = d2;
    EXPECT_EQ(ids(f), (QList<qint64>{3, 5, 7}));
    f.until = d2;
    EXPECT_EQ(ids(f), (QList<qint64>{3}));
    f = {};
    f.until = d1;
    EXPECT_EQ(ids(f), (QList<qint64>{1}));
    f = {};
    f.sheetGuid = QStringLiteral("B");
    EXPECT_EQ(ids(f), (QList<qint64>{3, 5}));
    f.sheetGuid = QStringLiteral("C");
    EXPECT_EQ(ids(f), (QList<qint64>{7}));
    f = {};
    f.operation = QStringLiteral("备份");
    EXPECT_EQ(ids(f), (QList<qint64>{1, 5}));
    f = {};
    f.result = resultFailed();
    EXPECT_EQ(ids(f), (QList<qint64>{3}));
    f = {};
    f.account = currentAccount();
    EXPECT_EQ(ids(f).size(), 4);
    f.account = QStringLiteral("nobody-else");
    EXPECT_TRUE(ids(f).isEmpty());
    f = {};
    f.limit = 2;
    EXPECT_EQ(ids(f), (QList<qint64>{5, 7}));

    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    f = {};
    f.sheetGuid = QStringLiteral("B");
    EXPECT_EQ(writeLogCsv(log, f, buf), 2);
    const QByteArray csv = buf.data();
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines =
        QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], logCsvHeader().join(QLatin1Char(',')));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",\"名,称\",")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",失败,\"原因 \"\"引号\"\"\",")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("2026-03-02 ")));
}

}  // namespace
}  // namespace ds::records
