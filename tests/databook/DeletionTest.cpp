// Deleting into the recycler or for good, undoing a deletion, hiding and showing.
#include "RecordFixture.h"
#include "platform/fs/InUseLock.h"

namespace ds::test {
namespace {

using DeletionTest = RecordFixture;

MsgBoxResult clicked(int button, bool checkBox) {
    MsgBoxResult r;
    r.clickedMsgButtonID = button;
    r.clieckedCheckBox = checkBox;
    return r;
}

TEST_F(DeletionTest, RecyclingMovesTheFileAndMarksTheRow) {
    auto s = registerSheet("东方医药");
    const QString original = s->Path();
    ASSERT_TRUE(s->DelDataSheet());

    const auto& ask = host.messages.front();
    EXPECT_EQ(ask.kind, RecordedMessage::Task);
    EXPECT_EQ(ask.title, "确认账套删除");
    EXPECT_EQ(ask.mainInstruction, "删除账套吗？");
    EXPECT_EQ(
        ask.text,
        "确定要删除账套文件 “东方医药” 吗？\r\n\r\n\r\n说明：放入回收站后，可通过“撤消删除”还原。");
    EXPECT_EQ(ask.taskIcon, TaskIcon::Warning);
    EXPECT_EQ(ask.commonButtons, TaskButton::Ok | TaskButton::Cancel);
    EXPECT_EQ(ask.verificationText, "放入回收站");

    const QString target = p.file("DataBook/Recycler/东方医药.zth");
    EXPECT_FALSE(QFileInfo::exists(original));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(s->IsRecycler());
    EXPECT_EQ(s->RecyclerFilePath(), QFileInfo(target).canonicalFilePath());
    const auto row =
        book()->queryOne("SELECT * FROM System_DataSheet WHERE DataSheetID=?", {s->ID()});
    EXPECT_TRUE(row->boolean("IsRecycler"));
    EXPECT_EQ(row->text("RecyclerFileName"), s->RecyclerFilePath());
    EXPECT_EQ(count("SELECT COUNT(*) FROM CompanyInfo"), 1);
}

TEST_F(DeletionTest, RecyclingSameFileNamesKeepsEveryFile) {
    // Three sheets of one name in three folders: none of the recycled files is overwritten.
    std::vector<std::shared_ptr<DataSheet>> sheets;
    for (const char* folder : {"a", "b", "c"})
        sheets.push_back(registerSheet("同名账套", true, p.file(QString("folders/") + folder)));
    for (auto& s : sheets) ASSERT_TRUE(s->DelDataSheet());

    const QString g2 = sheets[1]->DataSheetGUID();
    const QString g3 = sheets[2]->DataSheetGUID();
    EXPECT_EQ(recyclerFiles().size(), 3);
    EXPECT_TRUE(QFileInfo::exists(p.file("DataBook/Recycler/同名账套.zth")));
    EXPECT_TRUE(QFileInfo::exists(p.file("DataBook/Recycler/同名账套-" + g2 + ".zth")));
    EXPECT_TRUE(QFileInfo::exists(p.file("DataBook/Recycler/同名账套-" + g3 + ".zth")));

    // A clash on the GUID form too (a file of that name is in the recycler) gets a counter.
    auto fourth = registerSheet("同名账套", true, p.file("folders/d"));
    const QString g4 = fourth->DataSheetGUID();
    QFile::copy(fourth->Path(), p.file("DataBook/Recycler/同名账套-" + g4 + ".zth"));
    ASSERT_TRUE(fourth->DelDataSheet());
    EXPECT_TRUE(QFileInfo::exists(p.file("DataBook/Recycler/同名账套-" + g4 + "-2.zth")));
    EXPECT_EQ(recyclerFiles().size(), 5);
}

TEST_F(DeletionTest, ClearedCheckBoxDeletesFileRowAndCompany) {
    auto keep = registerSheet("保留");
    auto s = registerSheet("彻底删除");
    host.taskAnswers.push_back(clicked(TaskButton::Ok, false));
    ASSERT_TRUE(s->DelDataSheet());
    EXPECT_FALSE(QFileInfo::exists(s->Path()));
    EXPECT_TRUE(recyclerFiles().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM System_DataSheet WHERE DataSheetID=?", {s->ID()}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CompanyInfo WHERE DataSheetGUID=?", {s->DataSheetGUID()}),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM System_DataSheet"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CompanyInfo"), 1);
    EXPECT_TRUE(QFileInfo::exists(keep->Path()));
}

TEST_F(DeletionTest, CancelChangesNothing) {
    auto s = registerSheet("取消");
    host.taskAnswers.push_back(clicked(TaskButton::Cancel, true));
    EXPECT_FALSE(s->DelDataSheet());
    EXPECT_TRUE(QFileInfo::exists(s->Path()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM System_DataSheet WHERE IsRecycler=FALSE"), 1);
}

TEST_F(DeletionTest, MissingFileOffersNoCheckBoxAndRemovesTheRows) {
    auto s = registerSheet("无文件", false);
    ASSERT_TRUE(s->DelDataSheet());
    EXPECT_EQ(host.messages.front().verificationText, "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM System_DataSheet"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CompanyInfo"), 0);
}

TEST_F(DeletionTest, SheetInUseIsNeitherRecycledNorDeleted) {
    auto s = registerSheet("使用中");
    InUseLock lock;
    ASSERT_TRUE(lock.acquire(s->Path(), false));
    for (bool toRecycler : {true, false}) {
        host.clear();
        host.taskAnswers.push_back(clicked(TaskButton::Ok, toRecycler));
        EXPECT_FALSE(s->DelDataSheet());
        EXPECT_EQ(
            host.last().text,
            "无法删除 使用中: 文件正在使用中。\r\n\r\n关闭使用这个文件的岱衡程序，重新试一次。");
        EXPECT_EQ(host.last().title, "删除账套时出错");
        EXPECT_EQ(host.last().icon, MsgIcon::Critical);
        EXPECT_TRUE(QFileInfo::exists(s->Path()));
        EXPECT_TRUE(recyclerFiles().isEmpty());
        EXPECT_FALSE(s->IsRecycler());
        EXPECT_EQ(count("SELECT COUNT(*) FROM System_DataSheet WHERE IsRecycler=FALSE"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM CompanyInfo"), 1);
    }
}

TEST_F(DeletionTest, AFailingRegistrationUpdateLeavesTheFileAndNoRecyclerCopy) {
    auto s = registerSheet("半途");
    book()->execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON System_DataSheet BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    EXPECT_FALSE(s->DelDataSheet());
    EXPECT_TRUE(host.last().text.startsWith("无法删除 半途: [")) << host.last().text.toStdString();
    EXPECT_TRUE(host.last().text.endsWith("。"));
    EXPECT_FALSE(host.last().text.endsWith("。。")) << host.last().text.toStdString();
    EXPECT_EQ(host.last().title, "删除账套时出错");
    EXPECT_TRUE(QFileInfo::exists(s->Path()));
    EXPECT_TRUE(recyclerFiles().isEmpty());
    EXPECT_FALSE(s->IsRecycler());
    EXPECT_TRUE(s->RecyclerFilePath().isEmpty());
}

TEST_F(DeletionTest, DeletingFromTheRecyclerRemovesTheRecycledFile) {
    auto s = registerSheet("回收后删除");
    ASSERT_TRUE(s->DelDataSheet());
    host.clear();
    ASSERT_TRUE(s->DelDataSheet());
    EXPECT_EQ(host.messages.front().title, "确认回收站账套删除");
    EXPECT_EQ(host.messages.front().text,
              "警告！该操作不可撤消。\r\n\r\n确定要从回收站彻底删除账套文件 “回收后删除” 吗？");
    EXPECT_EQ(host.messages.front().verificationText, "");
    EXPECT_TRUE(recyclerFiles().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM System_DataSheet"), 0);
}

TEST_F(DeletionTest, UndoDeleteBringsTheFileBackInItsRealCase) {
    const QString folder = p.file("Mixed/CaseFolder");
    auto s = registerSheet("MixedCase", true, folder);
    const QString original = s->Path();
    ASSERT_TRUE(s->DelDataSheet());
    ASSERT_TRUE(s->UndoDel());

    EXPECT_EQ(host.busyDepth, 0);
    EXPECT_TRUE(QFileInfo::exists(original));
    EXPECT_TRUE(recyclerFiles().isEmpty());
    EXPECT_FALSE(s->IsRecycler());
    EXPECT_EQ(s->Path(), original);
    const auto row =
        book()->queryOne("SELECT * FROM System_DataSheet WHERE DataSheetID=?", {s->ID()});
    EXPECT_FALSE(row->boolean("IsRecycler"));
    EXPECT_EQ(row->text("RecyclerFileName"), "");
    EXPECT_EQ(row->text("Path"), original);  // not lower-cased
    const auto own =
        db::Connection::openUnchecked(original, false)->queryOne("SELECT * FROM System_DataSheet");
    EXPECT_EQ(own->text("Path"), original);
    EXPECT_FALSE(own->boolean("IsRecycler"));
}

TEST_F(DeletionTest, UndoDeleteIntoARemovedFolderAsksForOne) {
    const QString folder = p.file("gone");
    auto s = registerSheet("迁移", true, folder);
    ASSERT_TRUE(s->DelDataSheet());
    QDir(folder).removeRecursively();

    // Nobody answers: the user host is asked, and a cancel changes nothing.
    host.clear();
    EXPECT_FALSE(s->UndoDel());
    EXPECT_EQ(host.last().kind, RecordedMessage::Folder);
    EXPECT_EQ(host.busyDepth, 0);
    EXPECT_EQ(recyclerFiles().size(), 1);

    // The window answers through the request; a folder that does not exist is refused.
    std::vector<int> kinds;
    QString answer = p.file("nowhere");
    s->setRequiredPathHandler([&](int32_t kind, QString& path) {
        kinds.push_back(kind);
        path = answer;
    });
    EXPECT_FALSE(s->UndoDel());
    EXPECT_EQ(host.last().text, "所选文件夹不存在");
    EXPECT_EQ(host.last().title, "系统提示");

    answer = p.file("NewHome");
    QDir().mkpath(answer);
    ASSERT_TRUE(s->UndoDel());
    EXPECT_EQ(kinds, (std::vector<int>{2, 2}));
    EXPECT_TRUE(QFileInfo::exists(answer + "/迁移.zth"));
    EXPECT_EQ(s->Path(), answer + "/迁移.zth");
    EXPECT_EQ(book()->scalar("SELECT Path FROM System_DataSheet").toString(), answer + "/迁移.zth");
}

TEST_F(DeletionTest, UndoDeleteRefusesAFolderHoldingTheSameName) {
    auto s = registerSheet("同名还原");
    ASSERT_TRUE(s->DelDataSheet());
    makeSheetFile(s->Path());  // a new file of that name appeared meanwhile
    host.clear();
    EXPECT_FALSE(s->UndoDel());
    const QString folder = p.file("DataBook/DataSheets/");
    EXPECT_EQ(host.last().text,
              "警告！在还原的账套存储文件夹 " + QFileInfo(folder).canonicalFilePath() +
                  "/ 已包含一个名为“同名还原.zth”的账套\r\n\r\n请使用“编辑账套”重命名账套名称");
    EXPECT_EQ(host.last().title, "账套文件同名");
    EXPECT_EQ(recyclerFiles().size(), 1);
    EXPECT_TRUE(s->IsRecycler());
}

TEST_F(DeletionTest, UndoDeleteOfAFileInUseOrMissingIsRefused) {
    auto s = registerSheet("锁定还原");
    ASSERT_TRUE(s->DelDataSheet());
    {
        InUseLock lock;
        ASSERT_TRUE(lock.acquire(s->RecyclerFilePath(), false));
        host.clear();
        EXPECT_FALSE(s->UndoDel());
        EXPECT_EQ(
            host.last().text,
            "无法还原 锁定还原: 文件正在使用中。\r\n\r\n关闭使用这个文件的岱衡程序，重新试一次。");
        EXPECT_EQ(host.last().title, "还原失败");
        EXPECT_FALSE(QFileInfo::exists(s->Path()));
        EXPECT_EQ(recyclerFiles().size(), 1);
    }
    QFile::remove(s->RecyclerFilePath());
    EXPECT_FALSE(s->UndoDel());
    EXPECT_EQ(host.last().text, "回收站未发现此账套");
    EXPECT_EQ(host.last().title, "文件丢失");
}

TEST_F(DeletionTest, HideAndShowWriteIsPublic) {
    auto s = registerSheet("隐藏");
    EXPECT_TRUE(s->Hide());
    EXPECT_TRUE(s->Hide());  // already hidden: the row is still matched
    EXPECT_EQ(count("SELECT COUNT(*) FROM System_DataSheet WHERE IsPublic=FALSE"), 1);
    EXPECT_TRUE(s->IsPublic());  // the object's own field is left alone
    EXPECT_TRUE(s->ShowIt());
    EXPECT_EQ(count("SELECT COUNT(*) FROM System_DataSheet WHERE IsPublic=TRUE"), 1);
    DataSheet unknown;
    unknown.setDataSheetGUID("NOPE");
    EXPECT_FALSE(unknown.Hide());
}

}  // namespace
}  // namespace ds::test
