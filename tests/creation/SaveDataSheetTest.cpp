// Creating and editing a data sheet: refusals in their order, what a failure leaves behind, the
// registration and the edit of name and folder.

#include "CreationFixture.h"

namespace ds::test {
namespace {

using namespace CreateResult;

struct Refusal {
    const char* label;
    QString name;
    QString code;
    QString company;
    bool dropSaveFolder;
    int32_t result;
    QString text;
    QString title;
    MsgIcon icon;
};

class SaveDataSheetTest : public CreationFixture {};

TEST_F(SaveDataSheetTest, RefusalsComeInTheirOrderAndMakeNoFile) {
    const QString biz = QStringLiteral("青川医疗器械公司");
    const QString wiz = QStringLiteral("无法完成向导");
    const QString illegal = QStringLiteral("账套名称不合法：不能是“.”或“..”，也不能包含“/”或“\\”");
    const QString control = QStringLiteral("账套名称不合法：不能包含换行、制表符等控制字符");
    const QString tooLong =
        QStringLiteral("账套名称不合法：名称太长（最多 %1 个字节，约 %2 个汉字）")
            .arg(MaxSheetNameBytes())
            .arg(MaxSheetNameBytes() / 3);
    // One Chinese character is three bytes: the longest name that fits, and one more.
    const QString longest = QString(MaxSheetNameBytes() / 3, QChar(u'店'));
    const std::vector<Refusal> cases = {
        {"blank name before code", "   ", "", biz, false, ErrSheetNameInvalid, "账套名称是必填项",
         wiz, MsgIcon::Exclamation},
        {"apostrophe before code", "a'b", "", biz, false, ErrSheetNameInvalid,
         "账套名称包含非法字符，如“ ' ”、“ '' ”等 ", wiz, MsgIcon::Exclamation},
        {"code", "甲", " ", biz, false, ErrSheetCodeEmpty, "账套代号是必填项", wiz,
         MsgIcon::Exclamation},
        {"no company", "甲", "001", "", false, ErrCompanyNameInvalid, "企业名称是必填项", wiz,
         MsgIcon::Exclamation},
        {"company of 5", "甲", "001", "一二三四五", false, ErrCompanyNameInvalid,
         "企业名称不能低于6个字 ", wiz, MsgIcon::Exclamation},
        {"save folder", "甲", "001", biz, true, ErrSaveFolderInvalid,
         "指定的账套存储文件夹不存在或无效", wiz, MsgIcon::Critical},
        {"parent", "../x", "001", biz, false, ErrSheetNameIllegal, illegal, wiz,
         MsgIcon::Exclamation},
        {"slash", "a/b", "001", biz, false, ErrSheetNameIllegal, illegal, wiz,
         MsgIcon::Exclamation},
        {"backslash", "a\\b", "001", biz, false, ErrSheetNameIllegal, illegal, wiz,
         MsgIcon::Exclamation},
        {"dot", ".", "001", biz, false, ErrSheetNameIllegal, illegal, wiz, MsgIcon::Exclamation},
        {"dot dot", "..", "001", biz, false, ErrSheetNameIllegal, illegal, wiz,
         MsgIcon::Exclamation},
        {"nul", QString::fromUtf16(u"a\u0000b", 3), "001", biz, false, ErrSheetNameIllegal, illegal,
         wiz, MsgIcon::Exclamation},
        {"line break", "总\n店", "001", biz, false, ErrSheetNameIllegal, control, wiz,
         MsgIcon::Exclamation},
        {"tab", "总\t店", "001", biz, false, ErrSheetNameIllegal, control, wiz,
         MsgIcon::Exclamation},
        {"escape", "总\x1b[31m店", "001", biz, false, ErrSheetNameIllegal, control, wiz,
         MsgIcon::Exclamation},
        {"line separator", QString::fromUtf16(u"总\u2028店"), "001", biz, false,
         ErrSheetNameIllegal, control, wiz, MsgIcon::Exclamation},
        {"too long", longest + QStringLiteral("店"), "001", biz, false, ErrSheetNameIllegal,
         tooLong, wiz, MsgIcon::Exclamation},
        {"too long in ASCII", QString(MaxSheetNameBytes() + 1, QLatin1Char('a')), "001", biz, false,
         ErrSheetNameIllegal, tooLong, wiz, MsgIcon::Exclamation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host.clear();
        auto cr = creator(c.name, c.code, c.company);
        if (c.dropSaveFolder) cr->setSavePath(folder.file("nowhere"));
        QString guid;
        EXPECT_EQ(cr->SaveDataSheet(guid), c.result);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.last().text, c.text);
        EXPECT_EQ(host.last().title, c.title);
        EXPECT_EQ(host.last().icon, c.icon);
        EXPECT_TRUE(saveFolderEntries().isEmpty()) << saveFolderEntries().join(',').toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder.file("x.zth")));
        EXPECT_EQ(host.busyDepth, 0);
    }
}

TEST_F(SaveDataSheetTest, TemplateAndImportSourceAreChecked) {
    auto cr = creator();
    cr->setBlankTmplFilePath(folder.file("none.ztt"));
    QString guid;
    EXPECT_EQ(cr->SaveDataSheet(guid), ErrTmplNotFound);
    EXPECT_EQ(host.last().text, QStringLiteral("指定的空白模板文件 ") + folder.file("none.ztt") +
                                    QStringLiteral(" 不存在，操作无法继续"));

    cr = creator();
    cr->IsImportSupplier = true;  // suppliers alone are an import too
    cr->setImportDataSheetPath(folder.file("gone.zth"));
    EXPECT_EQ(cr->SaveDataSheet(guid), ErrImportFileNotFound);
    EXPECT_EQ(host.last().text, QStringLiteral("指定的导入账套文件 ") + folder.file("gone.zth") +
                                    QStringLiteral(" 不存在，操作无法继续"));
    EXPECT_TRUE(saveFolderEntries().isEmpty());
}

TEST_F(SaveDataSheetTest, CompanyNameOfSixCharactersPassesAndTheSheetIsRegistered) {
    auto cr = creator(QStringLiteral("六字公司账套"), QStringLiteral("007"),
                      QStringLiteral("一二三四五六"));
    cr->AddOptions(QStringLiteral("DotPrice"), QStringLiteral(" 4 "));
    int okEvents = 0;
    cr->events.AfterCreateSheetOk = [&] { ++okEvents; };
    QString guid;
    ASSERT_EQ(cr->SaveDataSheet(guid), 0) << host.texts().join('\n').toStdString();
    EXPECT_EQ(okEvents, 1);
    EXPECT_TRUE(host.messages.empty());
    const QString target = saveFolder + QStringLiteral("/六字公司账套.zth");
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(cr->DataSheet()->Path(), target);

    auto file = raw(target);
    const auto own = file->queryOne(QStringLiteral("SELECT * FROM System_DataSheet"));
    ASSERT_TRUE(own);
    const QString sheetGuid = own->text(QStringLiteral("GUID"));
    EXPECT_EQ(sheetGuid.size(), 32);
    EXPECT_EQ(file->scalar(QStringLiteral("SELECT [Values] FROM SystemSet WHERE Code='DotPrice'"))
                  .toString(),
              "4");
    EXPECT_EQ(file->scalar(QStringLiteral("SELECT Name FROM CompanyInfo WHERE DataSheetGUID=?"),
                           {sheetGuid})
                  .toString(),
              QStringLiteral("一二三四五六"));

    auto reg = registered(sheetGuid);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->Path(), target);
    EXPECT_EQ(reg->Code(), "007");
    // The record carries the version of the file it was made from; no client version.
    EXPECT_EQ(reg->Version(), file->scalar("SELECT version FROM softwareInfo").toString());
    EXPECT_FALSE(reg->Version().isEmpty());
    EXPECT_TRUE(reg->ClientSheetVersion().isEmpty());
    auto book = ctl.OpenDataBook();
    EXPECT_EQ(book->scalar(QStringLiteral("SELECT COUNT(*) FROM CompanyInfo WHERE DataSheetGUID=?"),
                           {sheetGuid})
                  .toInt(),
              1);
}

TEST_F(SaveDataSheetTest, ExistingTargetAndSameNamedFileAreLeftByteIdentical) {
    // A file named like the sheet, without extension, does not make the name unusable.
    QFile plain(saveFolder + QStringLiteral("/测试账套"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("keep me");
    plain.close();
    QString guid;
    ASSERT_EQ(creator()->SaveDataSheet(guid), 0);
    QFile again(saveFolder + QStringLiteral("/测试账套"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("keep me"));

    // A second sheet aimed at the same file is refused and the file stays as it was.
    const QString target = saveFolder + QStringLiteral("/测试账套.zth");
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QByteArray before = t.readAll();
    t.close();
    DataBook book;
    book.SearchDataSheets(true, true);
    host.clear();
    auto cr = creator(QStringLiteral("测试账套"), QStringLiteral("002"));
    EXPECT_EQ(cr->SaveDataSheet(guid), ErrSheetFileExists);
    EXPECT_EQ(host.last().title, QStringLiteral("账套文件同名"));
    EXPECT_EQ(
        host.last().text,
        QStringLiteral("警告！指定的账套存储文件夹 ") + saveFolder +
            QStringLiteral(
                " 已包含一个名为“测试账套.zth”的账套\r\n\r\n请重新指定账套名称或更改存储文件夹"));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), before);
}

TEST_F(SaveDataSheetTest, RepeatedNameIsRefusedAndGuidCollisionGetsTheCode) {
    QString guid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    ASSERT_EQ(creator(QStringLiteral("甲"), QStringLiteral("001"))->SaveDataSheet(guid), 0);
    EXPECT_EQ(guid, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));

    auto repeat = creator(QStringLiteral("甲"), QStringLiteral("009"));
    QDir().mkpath(folder.file("elsewhere"));
    repeat->setSavePath(folder.file("elsewhere"));
    EXPECT_EQ(repeat->SaveDataSheet(guid), ErrSheetRepeat);
    EXPECT_EQ(host.last().text, QStringLiteral("账套名称重复。"));
    EXPECT_EQ(host.last().title, QStringLiteral("提示"));

    ASSERT_EQ(creator(QStringLiteral("乙"), QStringLiteral("002"))->SaveDataSheet(guid), 0);
    EXPECT_EQ(guid, QStringLiteral("0123456789ABCDEF0123456789ABCDEF-002"));
    EXPECT_TRUE(registered(guid));
}

// A template that opens but lacks the company table fails after it was copied.
TEST_F(SaveDataSheetTest, FailureAfterTemplateCopyLeavesNoFileBehind) {
    const QString tmpl = blankCopy(QStringLiteral("broken.ztt"));
    raw(tmpl)->executeScript(QStringLiteral("DROP TABLE CompanyInfo"));
    auto cr = creator(QStringLiteral("坏模板账套"));
    cr->setBlankTmplFilePath(tmpl);
    QString guid;
    EXPECT_EQ(cr->SaveDataSheet(guid), ErrCreateFailed);
    EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("创建账套发生异常\r\n\r\n")));
    EXPECT_EQ(host.last().icon, MsgIcon::Critical);
    // Neither the sheet nor its working copy (built beside it under a hidden name) is left.
    EXPECT_TRUE(saveFolderEntries().isEmpty()) << saveFolderEntries().join(',').toStdString();
    EXPECT_EQ(ctl.OpenDataBook()->scalar("SELECT COUNT(*) FROM System_DataSheet").toInt(), 0);
    EXPECT_EQ(host.busyDepth, 0);
}

// The failed run gives the record back as it came: a second run on it creates the sheet
// (it is not taken for an edit of a sheet that was never registered), and a proposed GUID the
// run had extended is handed back unextended.
TEST_F(SaveDataSheetTest, FailedNewSheetCanBeCreatedOnASecondRun) {
    QString taken = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    ASSERT_EQ(creator(QStringLiteral("甲"), QStringLiteral("001"))->SaveDataSheet(taken), 0);

    // The record is written into the new file; its company cannot be.
    const QString tmpl = blankCopy(QStringLiteral("broken.ztt"));
    raw(tmpl)->executeScript(
        QStringLiteral("DROP TABLE CompanyInfo; CREATE TABLE CompanyInfo (BizID INTEGER PRIMARY "
                       "KEY, DataSheetGUID TEXT)"));
    auto cr = creator(QStringLiteral("重试账套"), QStringLiteral("002"));
    cr->setBlankTmplFilePath(tmpl);
    QString guid = taken;
    ASSERT_EQ(cr->SaveDataSheet(guid), ErrCreateFailed);
    EXPECT_EQ(guid, taken);
    EXPECT_TRUE(cr->DataSheet()->DataSheetGUID().isEmpty());
    EXPECT_EQ(cr->DataSheet()->ID(), 0);
    EXPECT_TRUE(cr->DataSheet()->OwnerBiz().DataSheetGUID().isEmpty());

    host.clear();
    cr->setBlankTmplFilePath(blank);
    ASSERT_EQ(cr->SaveDataSheet(guid), 0) << host.texts().join('\n').toStdString();
    EXPECT_EQ(guid, taken + QStringLiteral("-002"));
    auto reg = registered(cr->DataSheet()->DataSheetGUID());
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->Path(), saveFolder + QStringLiteral("/重试账套.zth"));
    EXPECT_TRUE(QFileInfo::exists(reg->Path()));
}

TEST_F(SaveDataSheetTest, EditedSheetIsRenamedAndMoved) {
    QString guid;
    ASSERT_EQ(creator(QStringLiteral("旧名"))->SaveDataSheet(guid), 0);
    DataBook book;
    book.SearchDataSheets(true, true);
    ASSERT_EQ(book.Count(), 1);
    auto sheet = book.item(1);
    const QString oldPath = sheet->Path();
    const QString other = folder.file("other");
    QDir().mkpath(other);

    DataSheetCreator cr;
    sheet->setName(QStringLiteral("新名"));
    sheet->OwnerBiz().setBizName(QStringLiteral("青川医疗器械公司"));
    cr.setDataSheet(sheet);
    cr.setSavePath(other);
    ASSERT_EQ(cr.SaveDataSheet(guid), 0) << host.texts().join('\n').toStdString();
    const QString newPath = other + QStringLiteral("/新名.zth");
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    EXPECT_TRUE(QFileInfo::exists(newPath));
    auto reg = registered(sheet->DataSheetGUID());
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->Path(), newPath);
    EXPECT_EQ(reg->Name(), QStringLiteral("新名"));
    EXPECT_EQ(raw(newPath)->scalar("SELECT Name FROM System_DataSheet").toString(),
              QStringLiteral("新名"));

    // Saved again under the same path: nothing is checked or copied.
    host.clear();
    const QDateTime stamp = QFileInfo(newPath).birthTime();
    ASSERT_EQ(cr.SaveDataSheet(guid), 0);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(QFileInfo(newPath).birthTime(), stamp);
}

TEST_F(SaveDataSheetTest, EditFailingAfterTheMoveTakesTheFileBack) {
    QString guid;
    ASSERT_EQ(creator(QStringLiteral("原账套"))->SaveDataSheet(guid), 0);
    DataBook book;
    book.SearchDataSheets(true, true);
    auto sheet = book.item(1);
    const QString oldPath = sheet->Path();
    raw(oldPath)->executeScript(QStringLiteral("DROP TABLE CompanyInfo"));

    DataSheetCreator cr;
    sheet->setName(QStringLiteral("改名账套"));
    sheet->OwnerBiz().setBizName(QStringLiteral("青川医疗器械公司"));
    cr.setDataSheet(sheet);
    cr.setSavePath(saveFolder);
    EXPECT_EQ(cr.SaveDataSheet(guid), ErrCreateFailed);
    EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("编辑账套发生异常")));
    EXPECT_TRUE(QFileInfo::exists(oldPath));
    EXPECT_FALSE(QFileInfo::exists(saveFolder + QStringLiteral("/改名账套.zth")));
    EXPECT_EQ(sheet->Path(), oldPath);
    auto reg = registered(sheet->DataSheetGUID());
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->Path(), oldPath);
    EXPECT_EQ(reg->Name(), QStringLiteral("原账套"));
    EXPECT_EQ(raw(oldPath)->scalar("SELECT Name FROM System_DataSheet").toString(),
              QStringLiteral("原账套"));
}

// The data book refuses the edit (its company table is gone): the file keeps its old name, its
// old folder and its own registration as it was, matching the data book.
TEST_F(SaveDataSheetTest, EditRefusedByTheDataBookLeavesTheFileAsItWas) {
    QString guid;
    ASSERT_EQ(creator(QStringLiteral("原账套"))->SaveDataSheet(guid), 0);
    DataBook book;
    book.SearchDataSheets(true, true);
    auto sheet = book.item(1);
    const QString oldPath = sheet->Path();
    raw(folder.file("DataBook/DataBook.ztb"))
        ->executeScript(QStringLiteral("DROP TABLE CompanyInfo"));

    DataSheetCreator cr;
    sheet->setName(QStringLiteral("改名账套"));
    sheet->setRemark(QStringLiteral("新备注"));
    sheet->OwnerBiz().setBizName(QStringLiteral("青川医疗器械新公司"));
    cr.setDataSheet(sheet);
    cr.setSavePath(saveFolder);
    EXPECT_EQ(cr.SaveDataSheet(guid), ErrCreateFailed);
    EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("编辑账套发生异常")));
    EXPECT_TRUE(QFileInfo::exists(oldPath));
    EXPECT_FALSE(QFileInfo::exists(saveFolder + QStringLiteral("/改名账套.zth")));
    auto own = raw(oldPath);
    EXPECT_EQ(own->scalar("SELECT Name FROM System_DataSheet").toString(),
              QStringLiteral("原账套"));
    EXPECT_EQ(own->scalar("SELECT Path FROM System_DataSheet").toString(), oldPath);
    EXPECT_EQ(own->scalar("SELECT Name FROM CompanyInfo").toString(),
              QStringLiteral("青川医疗器械公司"));
    auto reg = registered(sheet->DataSheetGUID());
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->Name(), QStringLiteral("原账套"));
    EXPECT_EQ(reg->Path(), oldPath);
}

}  // namespace
}  // namespace ds::test
