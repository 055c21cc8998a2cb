// The data-sheet commands through the executable: create, list, edit, refusals, delete/undo,
// hide/show, and the command line's own contract (usage, questions, exit statuses).
#include <QFile>
#include <QRegularExpression>

#include "AdminFixture.h"
#include "platform/db/Connection.h"
#include "platform/fs/InUseLock.h"

namespace ds::test {
namespace {

TEST_F(AdminCliTest, CreateThenListShowsTheRecordInTextAndJson) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"),
                                     {QStringLiteral("--remark"), QStringLiteral("夜间备份")});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(guid).hasMatch())
        << guid.toStdString();
    const QString path = folder.file(QStringLiteral("DataBook/DataSheets/总店.zth"));
    EXPECT_TRUE(QFileInfo(path).isFile());

    const AdminRun text = run({QStringLiteral("list")});
    ASSERT_EQ(text.code, 0);
    const QStringList lines = text.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("代号\t名称\t大小\t创建日期\t修改日期\t路径\tGUID\t状态"));
    const QStringList cols = lines[1].split('\t');
    ASSERT_EQ(cols.size(), 8);
    EXPECT_EQ(cols[0], QStringLiteral("001"));
    EXPECT_EQ(cols[1], QStringLiteral("总店"));
    EXPECT_TRUE(cols[2].endsWith(QStringLiteral(" MB")));
    EXPECT_EQ(cols[5], path);
    EXPECT_EQ(cols[6], guid);
    EXPECT_EQ(cols[7], QStringLiteral("正常"));

    const QJsonObject o = entry(guid);
    EXPECT_EQ(o.value("name").toString(), QStringLiteral("总店"));
    EXPECT_EQ(o.value("type").toString(), QStringLiteral("工作账套"));
    EXPECT_EQ(o.value("remark").toString(), QStringLiteral("夜间备份"));
    EXPECT_EQ(o.value("state").toString(), QStringLiteral("listed"));
    EXPECT_EQ(o.value("sizeBytes").toInteger(), QFileInfo(path).size());
    EXPECT_FALSE(o.value("dateCreated").toString().isEmpty());

    // The company is stored in the data book as the wizard would store it.
    const auto company =
        db::Connection::openUnchecked(folder.file("DataBook/DataBook.ztb"), false, true)
            ->queryOne("SELECT Name, Trade FROM CompanyInfo WHERE DataSheetGUID = ?", {guid});
    ASSERT_TRUE(company.has_value());
    EXPECT_EQ(company->text("Trade"), QStringLiteral("医疗器械经销行业"));
}

// Each refusal prints the manager's own message with its title, exits 4 and registers nothing.
TEST_F(AdminCliTest, RefusedCreationsPrintTheManagersMessage) {
    createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString other = folder.file(QStringLiteral("other"));
    QDir().mkpath(other);
    struct Case {
        QString name, code, folder, expected;
    } cases[] = {
        {QStringLiteral("总店"), QStringLiteral("002"), other,
         QStringLiteral("【提示】账套名称重复。")},
        {QStringLiteral("分店"), QStringLiteral("001"), other,
         QStringLiteral("【提示】账套代号有重复。")},
        {QStringLiteral("总店"), QStringLiteral("003"), QString(),
         QStringLiteral("【账套文件同名】警告！指定的账套存储文件夹 ") +
             folder.file("DataBook/DataSheets") +
             QStringLiteral(
                 " 已包含一个名为“总店.zth”的账套\n\n请重新指定账套名称或更改存储文件夹")},
        {QStringLiteral("O'Brien"), QStringLiteral("004"), QString(),
         QStringLiteral("【无法完成向导】账套名称包含非法字符，如“ ' ”、“ '' ”等 ")},
    };
    for (const auto& c : cases) {
        QStringList args{QStringLiteral("create"),    QStringLiteral("--blank"),
                         QStringLiteral("--name"),    c.name,
                         QStringLiteral("--code"),    c.code,
                         QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司")};
        if (!c.folder.isEmpty()) args << QStringLiteral("--folder") << c.folder;
        const AdminRun r = run(args);
        EXPECT_EQ(r.code, 4) << c.expected.toStdString();
        EXPECT_TRUE(r.err.contains(c.expected)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(listJson({QStringLiteral("--recycler"), QStringLiteral("--hidden")}).size(), 1);
    EXPECT_TRUE(QDir(other).entryList(QDir::Files).isEmpty());
}

TEST_F(AdminCliTest, EditRenamesTheFileAndKeepsTheGuid) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const AdminRun r =
        run({QStringLiteral("edit"), guid, QStringLiteral("--name"), QStringLiteral("总店二"),
             QStringLiteral("--remark"), QStringLiteral("改名")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = entry(guid);
    EXPECT_EQ(o.value("name").toString(), QStringLiteral("总店二"));
    EXPECT_EQ(o.value("code").toString(), QStringLiteral("001"));
    EXPECT_EQ(o.value("remark").toString(), QStringLiteral("改名"));
    EXPECT_EQ(o.value("path").toString(),
              folder.file(QStringLiteral("DataBook/DataSheets/总店二.zth")));
    EXPECT_TRUE(o.value("fileExists").toBool());
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("DataBook/DataSheets/总店.zth"))));
}

TEST_F(AdminCliTest, DeleteAsksAndTakesTheSafeAnswerWithoutYes) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const AdminRun r = run({QStringLiteral("delete"), guid});
    EXPECT_EQ(r.code, 7);
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("【确认账套删除】删除账套吗？\n确定要删除账套文件 “总店” 吗？")))
        << r.err.toStdString();
    EXPECT_EQ(entry(guid).value("state").toString(), QStringLiteral("listed"));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("DataBook/DataSheets/总店.zth"))));
}

TEST_F(AdminCliTest, DeleteIntoRecyclerThenUndo) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString path = folder.file(QStringLiteral("DataBook/DataSheets/总店.zth"));

    ASSERT_EQ(run({QStringLiteral("--yes"), QStringLiteral("delete"), guid}).code, 0);
    QJsonObject o = entry(guid);
    EXPECT_EQ(o.value("state").toString(), QStringLiteral("recycled"));
    EXPECT_EQ(o.value("path").toString(),
              folder.file(QStringLiteral("DataBook/Recycler/总店.zth")));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(entry(guid, {}).isEmpty());  // not listed without --recycler

    // Undoing a sheet that is not recycled is refused; the recycled one comes back.
    const QString second = createBlank(QStringLiteral("分店"), QStringLiteral("002"));
    EXPECT_EQ(run({QStringLiteral("undo"), second}).code, 4);
    ASSERT_EQ(run({QStringLiteral("undo"), guid}).code, 0);
    o = entry(guid, {});
    EXPECT_EQ(o.value("state").toString(), QStringLiteral("listed"));
    EXPECT_EQ(o.value("path").toString(), path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("DataBook/Recycler/总店.zth"))));
}

TEST_F(AdminCliTest, UndoIntoAFolderWhenTheOldOneIsGone) {
    const QString away = folder.file(QStringLiteral("away"));
    QDir().mkpath(away);
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"),
                                     {QStringLiteral("--folder"), away});
    ASSERT_EQ(run({QStringLiteral("--yes"), QStringLiteral("delete"), guid}).code, 0);
    ASSERT_TRUE(QDir(away).removeRecursively());

    const AdminRun asked = run({QStringLiteral("undo"), guid});
    EXPECT_EQ(asked.code, 2);
    EXPECT_TRUE(asked.err.contains(QStringLiteral("--folder")));
    EXPECT_EQ(entry(guid).value("state").toString(), QStringLiteral("recycled"));

    const QString target = folder.file(QStringLiteral("target"));
    QDir().mkpath(target);
    ASSERT_EQ(run({QStringLiteral("undo"), guid, QStringLiteral("--folder"), target}).code, 0);
    EXPECT_EQ(entry(guid).value("path").toString(), target + QStringLiteral("/总店.zth"));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/总店.zth")));
}

TEST_F(AdminCliTest, PermanentDeleteRemovesFileAndRegistration) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    ASSERT_EQ(run({QStringLiteral("delete"), guid, QStringLiteral("--permanent"),
                   QStringLiteral("--yes")})
                  .code,
              0);
    EXPECT_TRUE(entry(guid).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("DataBook/DataSheets/总店.zth"))));
    EXPECT_TRUE(
        QDir(folder.file(QStringLiteral("DataBook/Recycler"))).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(run({QStringLiteral("delete"), guid, QStringLiteral("--yes")}).code, 3);
}

// The main program holds its data sheet: deleting or repairing it is refused with the manager's
// in-use message and exit 5, and nothing changes.
TEST_F(AdminCliTest, FileInUseIsRefusedWithStatusFive) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString path = folder.file(QStringLiteral("DataBook/DataSheets/总店.zth"));
    InUseLock lock;
    ASSERT_TRUE(lock.acquire(path, false));

    const AdminRun del = run({QStringLiteral("--yes"), QStringLiteral("delete"), guid});
    EXPECT_EQ(del.code, 5);
    EXPECT_TRUE(
        del.err.contains(QStringLiteral("【删除账套时出错】无法删除 总店: 文件正在使用中。\n\n"
                                        "关闭使用这个文件的岱衡程序，重新试一次。")))
        << del.err.toStdString();
    EXPECT_EQ(entry(guid).value("state").toString(), QStringLiteral("listed"));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(
        QDir(folder.file(QStringLiteral("DataBook/Recycler"))).entryList(QDir::Files).isEmpty());

    EXPECT_EQ(run({QStringLiteral("repair"), guid}).code, 5);
}

TEST_F(AdminCliTest, HideAndShow) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    ASSERT_EQ(run({QStringLiteral("hide"), guid}).code, 0);
    EXPECT_TRUE(entry(guid, {}).isEmpty());
    EXPECT_EQ(entry(guid, {QStringLiteral("--hidden")}).value("state").toString(),
              QStringLiteral("hidden"));
    ASSERT_EQ(run({QStringLiteral("show"), guid}).code, 0);
    EXPECT_EQ(entry(guid, {}).value("state").toString(), QStringLiteral("listed"));
}

TEST_F(AdminCliTest, CommandLineErrorsAndHelp) {
    struct Case {
        QStringList args;
        int code;
    } cases[] = {
        {{QStringLiteral("frobnicate")}, 2},
        {{QStringLiteral("list"), QStringLiteral("--keep"), QStringLiteral("2")}, 2},
        {{QStringLiteral("create"), QStringLiteral("--name"), QStringLiteral("x")}, 2},
        {{QStringLiteral("backup"), QStringLiteral("--keep")}, 2},
        {{QStringLiteral("hide"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF")}, 3},
        {{QStringLiteral("verify"), folder.file(QStringLiteral("nothing.zth"))}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.args).code, c.code) << c.args.join(' ').toStdString();

    const AdminRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("退出状态")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("7 未确认")));

    QProcess p;  // a folder that is not a program folder: nothing is created there
    const QString empty = folder.file(QStringLiteral("empty"));
    QDir().mkpath(empty);
    p.start(QStringLiteral(DS_ADMIN_EXE),
            {QStringLiteral("--program-folder"), empty, QStringLiteral("list")});
    ASSERT_TRUE(p.waitForFinished(240000));
    EXPECT_EQ(p.exitCode(), 3);
    EXPECT_TRUE(QDir(empty).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
}  // namespace ds::test
