// The operation log through the executable: every command writes its entry (failures and
// refusals with their reason and exit status), scheduled runs are marked as such, and
// "log verify" finds a log edited by hand.
#include <QFile>

#include "AdminFixture.h"
#include "platform/db/Connection.h"
#include "records/OperationLog.h"

namespace ds::test {
namespace {

class AdminLogTest : public AdminCliTest {
  protected:
    QString logPath() const { return folder.file(QStringLiteral("DataBook/OperationLog.ztl")); }
    std::vector<records::LogEntry> entries() {
        records::OperationLog log(logPath());
        return log.entries({});
    }
};

TEST_F(AdminLogTest, EveryCommandWritesItsEntryFailuresToo) {
    const QString backups = backupFolder();
    QString guid, second, backupFile;
    struct Row {
        const char* what;
        std::function<QStringList()> args;
        int exit;
        QString operation;
        QString result;
        QString reason;  // contained in the entry's reason
        QString source;  // empty: 命令行
        std::function<void(const AdminRun&, const records::LogEntry&)> more;
    };
    auto sheetIs = [&](const QString* g, const QString& name) {
        return [g, name](const AdminRun&, const records::LogEntry& e) {
            EXPECT_EQ(e.sheet.guid, *g);
            EXPECT_EQ(e.sheet.name, name);
            EXPECT_EQ(e.sheet.storage, QStringLiteral("文件"));
        };
    };
    const QString company = QStringLiteral("华东医疗器械有限公司");
    const std::vector<Row> rows = {
        {"create",
         [&] {
             return QStringList{"create", "--blank", "--name",    "总店",
                                "--code", "001",     "--company", company};
         },
         0, "创建", "成功", "", "",
         [&](const AdminRun& r, const records::LogEntry& e) {
             guid = r.out.trimmed();
             EXPECT_EQ(e.sheet.guid, guid);
             EXPECT_EQ(e.sheet.name, QStringLiteral("总店"));
             EXPECT_EQ(e.sheet.code, QStringLiteral("001"));
         }},
        {"create refused",
         [&] {
             return QStringList{"create", "--blank", "--name",    "总店",
                                "--code", "002",     "--company", company};
         },
         4, "创建", "失败", "已包含一个名为“总店.zth”的账套", "", nullptr},
        {"edit",
         [&] {
             return QStringList{"edit", guid, "--remark", "夜间"};
         },
         0, "编辑", "成功", "", "", sheetIs(&guid, "总店")},
        {"edit of no sheet",
         [&] {
             return QStringList{"edit", "0123456789ABCDEF0123456789ABCDEF", "--remark", "x"};
         },
         3, "编辑", "失败", "没有 GUID", "", nullptr},
        {"hide",
         [&] {
             return QStringList{"hide", guid};
         },
         0, "隐藏", "成功", "", "", sheetIs(&guid, "总店")},
        {"show",
         [&] {
             return QStringList{"show", guid};
         },
         0, "显示", "成功", "", "", nullptr},
        {"backup",
         [&] {
             return QStringList{"backup", guid, "--to", backups};
         },
         0, "备份", "成功", "", "",
         [&](const AdminRun& r, const records::LogEntry& e) {
             backupFile = r.out.trimmed();
             EXPECT_TRUE(QFileInfo(backupFile).isFile());
             EXPECT_EQ(e.details, backupFile);
             EXPECT_EQ(e.sheet.guid, guid);
         }},
        {"backup to nowhere",
         [&] {
             return QStringList{"backup", guid, "--to", backups + "/gone"};
         },
         3, "备份", "失败", "不存在", "", nullptr},
        {"scheduled backup",
         [&] {
             return QStringList{"backup", "--all", "--scheduled", "--to", backups};
         },
         0, "备份", "成功", "", "计划任务", nullptr},
        {"delete not confirmed",
         [&] {
             return QStringList{"delete", guid};
         },
         7, "删除到回收站", "失败", "--yes", "", sheetIs(&guid, "总店")},
        {"delete",
         [&] {
             return QStringList{"--yes", "delete", guid};
         },
         0, "删除到回收站", "成功", "", "", nullptr},
        {"undo",
         [&] {
             return QStringList{"undo", guid};
         },
         0, "撤消删除", "成功", "", "", nullptr},
        {"repair",
         [&] {
             return QStringList{"repair", guid};
         },
         0, "修复", "成功", "", "", nullptr},
        {"verify",
         [&] {
             return QStringList{"verify", guid};
         },
         0, "校验", "成功", "", "", nullptr},
        {"clear",
         [&] {
             return QStringList{"--yes", "clear", guid, "--to", backups};
         },
         0, "清空数据", "成功", "", "",
         [&](const AdminRun& r, const records::LogEntry& e) {
             EXPECT_TRUE(e.details.contains(r.out.trimmed().split('\n').first()))
                 << e.details.toStdString();
         }},
        {"archive",
         [&] {
             return QStringList{"archive", guid, "--to", backups};
         },
         0, "压缩归档", "成功", "", "", nullptr},
        {"restore as new",
         [&] { return QStringList{"restore", backupFile, "--name", "分店", "--code", "003"}; }, 0,
         "恢复为新账套", "成功", "", "",
         [&](const AdminRun& r, const records::LogEntry& e) {
             second = r.out.trimmed();
             EXPECT_EQ(e.sheet.guid, second);
             EXPECT_EQ(e.sheet.name, QStringLiteral("分店"));
         }},
        {"restore over",
         [&] {
             return QStringList{"--yes", "restore", backupFile, "--over", guid, "--to", backups};
         },
         0, "恢复覆盖", "成功", "", "",
         [&](const AdminRun& r, const records::LogEntry& e) {
             EXPECT_EQ(e.sheet.guid, guid);
             EXPECT_TRUE(e.details.startsWith(r.out.trimmed())) << "the safety copy first";
         }},
        {"migrate on a file installation",
         [&] {
             return QStringList{"migrate", guid, "--to-server"};
         },
         12, "迁移", "失败", "", "", nullptr},
        {"link on a standalone installation",
         [&] {
             return QStringList{"link", backupFile};
         },
         4, "链接", "失败", "客户端", "", nullptr},
        {"schedule show",
         [&] {
             return QStringList{"schedule", "show"};
         },
         0, "查看计划", "成功", "", "", nullptr},
        {"permanent delete",
         [&] {
             return QStringList{"--yes", "delete", second, "--permanent"};
         },
         0, "彻底删除", "成功", "", "", sheetIs(&second, "分店")},
        {"list", [&] { return QStringList{"list"}; }, 0, "列出账套", "成功", "", "",
         [](const AdminRun&, const records::LogEntry& e) { EXPECT_TRUE(e.details.isEmpty()); }},
        {"log export",
         [&] {
             return QStringList{"log", "--csv"};
         },
         0, "导出日志", "成功", "", "", nullptr},
        {"log with a bad date",
         [&] {
             return QStringList{"log", "--since", "1.3.2026"};
         },
         2, "查看日志", "失败", "年-月-日", "", nullptr},
    };
    size_t count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const AdminRun r = run(row.args());
        ASSERT_EQ(r.code, row.exit) << r.err.toStdString();
        const auto all = entries();
        ASSERT_EQ(all.size(), ++count) << "one entry per command";
        const records::LogEntry& e = all.back();
        EXPECT_EQ(e.operation, row.operation);
        EXPECT_EQ(e.result, row.result) << e.reason.toStdString();
        EXPECT_EQ(e.exitStatus, row.exit);
        EXPECT_EQ(e.source, row.source.isEmpty() ? QStringLiteral("命令行") : row.source);
        if (row.result == QStringLiteral("失败")) EXPECT_FALSE(e.reason.isEmpty());
        EXPECT_TRUE(e.reason.contains(row.reason)) << e.reason.toStdString();
        EXPECT_EQ(e.account, records::currentAccount());
        EXPECT_FALSE(e.timeUtc.isEmpty());
        EXPECT_FALSE(e.finishedUtc.isEmpty());
        if (row.more) row.more(r, e);
    }
    // The export above wrote every entry up to itself, the running export still open.
    const AdminRun csv = run({"log", "--csv", "--sheet", guid});
    ASSERT_EQ(csv.code, 0);
    // (The byte-order mark is dropped by the decoding here; the records' own test sees it.)
    EXPECT_TRUE(csv.out.startsWith(QStringLiteral("序号,时间(UTC),")))
        << csv.out.left(40).toStdString();
    EXPECT_GE(csv.out.count(QStringLiteral("\r\n")), 10);
}

TEST_F(AdminLogTest, LogVerifyNamesTheEditedRecord) {
    createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    ASSERT_EQ(run({"list"}).code, 0);
    AdminRun v = run({"log", "verify"});
    EXPECT_EQ(v.code, 0) << v.err.toStdString();
    EXPECT_TRUE(v.out.contains(QStringLiteral("日志完好"))) << v.out.toStdString();

    struct Case {
        const char* what;
        QString sql;
        QString says;
    };
    const Case cases[] = {
        {"changed", "UPDATE opLog SET result = '失败' WHERE id = 2", "第 2 条记录的内容"},
        {"removed", "DELETE FROM opLog WHERE id = 3", "第 4 条记录之前的记录被删除"},
        {"inserted",
         "UPDATE opLog SET id = id + 1000 WHERE id > 2;"
         "UPDATE opLog SET id = id - 999 WHERE id > 1000;"
         "INSERT INTO opLog SELECT 3, opId, phase, atUtc, atLocal, 'x', computer, pid, source, "
         "operation, sheetGuid, sheetName, sheetCode, sheetStorage, result, reason, exitStatus, "
         "details, prevHash, hash FROM opLog WHERE id = 2",
         "第 3 条记录是插入的"},
    };
    const QByteArray sound = [&] {
        QFile f(logPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(logPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(sound);
        }
        db::Connection::openUnchecked(logPath(), false)->executeScript(c.sql);
        v = run({"log", "verify"});
        EXPECT_EQ(v.code, 6);
        EXPECT_TRUE(v.out.contains(c.says)) << v.out.toStdString();
    }
}

}  // namespace
}  // namespace ds::test
