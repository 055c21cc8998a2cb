// The registration row, company record and options of a data sheet: reading, writing, opening.
#include <QRegularExpression>
#include <QThread>

#include "RecordFixture.h"
#include "databook/Bussiness.h"
#include "databook/dataBookCtler.h"

namespace ds::test {
namespace {

using RecordTest = RecordFixture;

TEST_F(RecordTest, SaveIntoEmptyTableGivesIdOneAndANewGuid) {
    DataSheet s;
    s.setName("  北方医疗  ");
    s.setPath("\\data\\\\sheets//北方医疗.zth ");
    auto b = book();
    const QString guid = s.Save(*b);

    EXPECT_EQ(s.ID(), 1);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(guid).hasMatch()) << guid.toStdString();
    const auto row = b->queryOne("SELECT * FROM System_DataSheet");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->integer("DataSheetID"), 1);
    EXPECT_EQ(row->text("GUID"), guid);
    EXPECT_EQ(row->text("Name"), "北方医疗");
    EXPECT_EQ(row->text("Path"), "/data/sheets/北方医疗.zth");
    EXPECT_FALSE(row->isNull("DateCreated"));
    EXPECT_EQ(s.OwnerBiz().DataSheetGUID(), guid);
    EXPECT_EQ(s.OwnerBiz().DataSheetID(), 1);
}

TEST_F(RecordTest, SaveWithUnknownKeyGuidInsertsThatGuidAndNewGuidWins) {
    auto b = book();
    DataSheet a;
    a.setName("A");
    EXPECT_EQ(a.Save(*b, "KEYGUID0000000000000000000000001"), "KEYGUID0000000000000000000000001");
    DataSheet c;
    c.setName("C");
    EXPECT_EQ(c.Save(*b, "KEYGUID0000000000000000000000002", " NEWGUID000000000000000000000002 "),
              "NEWGUID000000000000000000000002");
    EXPECT_EQ(c.ID(), 2);
}

TEST_F(RecordTest, SavingAnExistingRowKeepsIdGuidDateCreatedAndClientVersion) {
    auto b = book();
    b->execute(
        "INSERT INTO System_DataSheet (DataSheetID, GUID, Name, DateCreated, ClientSheetVersion) "
        "VALUES (7, 'ABC', 'old', '2020-01-02 03:04:05', '2.1')");
    DataSheet s;
    s.setName("新名称");
    s.setCode("009");
    s.setIsPublic(false);
    EXPECT_EQ(s.Save(*b, "abc"), "ABC");  // the row's own GUID comes back

    const auto row = b->queryOne("SELECT * FROM System_DataSheet");
    EXPECT_EQ(count("SELECT COUNT(*) FROM System_DataSheet"), 1);
    EXPECT_EQ(row->integer("DataSheetID"), 7);
    EXPECT_EQ(row->text("GUID"), "ABC");
    EXPECT_EQ(row->text("DateCreated"), "2020-01-02 03:04:05");
    EXPECT_EQ(row->text("ClientSheetVersion"), "2.1");
    EXPECT_EQ(row->text("Name"), "新名称");
    EXPECT_EQ(row->text("Code"), "009");
    EXPECT_FALSE(row->boolean("IsPublic"));
}

TEST_F(RecordTest, NullTextColumnsReadAsEmptyTextsAndNullNumbersAreRefused) {
    auto b = book();
    b->execute(
        "INSERT INTO System_DataSheet (DataSheetID, GUID, DateCreated) VALUES (3, 'G3', "
        "'2024-05-06 07:08:09')");
    const auto row = b->queryOne("SELECT * FROM System_DataSheet");
    const auto s = DataSheet::CopyDataSheetFromRecord(*row);
    EXPECT_EQ(s->ID(), 3);
    for (const QString& t : {s->Name(), s->OriginalName(), s->Code(), s->Path(), s->Remark(),
                             s->SheetType(), s->RecyclerFilePath(), s->Version(),
                             s->ClientSheetVersion(), s->Creator(), s->Password()})
        EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(s->DateCreated(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    EXPECT_TRUE(s->IsPublic());

    b->execute("UPDATE System_DataSheet SET DateCreated = NULL");
    try {
        DataSheet::CopyDataSheetFromRecord(*b->queryOne("SELECT * FROM System_DataSheet"));
        FAIL() << "a null date must be refused";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), 94);
        EXPECT_TRUE(e.source().endsWith(".DataSheet.CopyDataSheetFromRecord"));
    }
}

// Outside values are bound, so whatever they hold is stored as it stands.
TEST_F(RecordTest, AwkwardValuesRoundTripUnchanged) {
    const QStringList values = {"O'Brien's 100% 账套", "x'; DROP TABLE System_DataSheet; --",
                                "a%_b", "\"quoted\" [bracket]"};
    int n = 0;
    for (const QString& v : values) {
        const QString path = p.file(QString("DataBook/DataSheets/s%1.zth").arg(++n));
        makeSheetFile(path);
        auto c = db::Connection::openUnchecked(path, false);
        c->execute("INSERT INTO SystemSet (Code, [Values]) VALUES ('Opt', 'x')");
        DataSheet s;
        s.setName(v);
        s.setCode(v);
        s.setRemark(v);
        s.setPath(path);
        s.setVersion(v);
        s.Save(*c, v);
        s.OwnerBiz().setBizName(v);
        s.OwnerBiz().setBank(v);
        s.OwnerBiz().Save(*c);
        s.UpdateOption(DataSheetOption{"Opt", v}, *c);
        c.reset();

        int32_t status = 0;
        const auto back = DataSheet::GetData(path, status);
        ASSERT_TRUE(back) << v.toStdString();
        EXPECT_EQ(status, DataSheetStatus::Success);
        EXPECT_EQ(back->DataSheetGUID(), v);
        EXPECT_EQ(back->Name(), v);
        EXPECT_EQ(back->Code(), v);
        EXPECT_EQ(back->Remark(), v);
        EXPECT_EQ(back->Version(), v);
        EXPECT_EQ(back->OwnerBiz().BizName(), v);
        EXPECT_EQ(back->OwnerBiz().Bank(), v);
        EXPECT_EQ(back->GetOption("opt").Values, v);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(RecordTest, GetDataReportsEachFailureWithItsStatus) {
    int32_t status = 0;
    EXPECT_FALSE(DataSheet::GetData(p.file("nowhere.zth"), status));
    EXPECT_EQ(status, DataSheetStatus::FileMissing);
    EXPECT_EQ(host.last().text,
              "指定的账套文件丢失，无法打开此文件：\r\n\r\n" + p.file("nowhere.zth"));
    EXPECT_EQ(host.last().title, "账套丢失");
    EXPECT_EQ(host.last().icon, MsgIcon::Critical);

    QFile junk(p.file("junk.zth"));
    junk.open(QIODevice::WriteOnly);
    junk.write("not a database at all");
    junk.close();
    EXPECT_FALSE(DataSheet::GetData(p.file("junk.zth"), status));
    EXPECT_EQ(status, DataSheetStatus::InvalidFile);
    EXPECT_EQ(host.last().text, "非法的岱衡账套文件格式");
    EXPECT_EQ(host.last().title, "文件格式错误");

    makeSheetFile(p.file("empty.zth"));
    EXPECT_FALSE(DataSheet::GetData(p.file("empty.zth"), status));
    EXPECT_EQ(status, DataSheetStatus::NotInitialised);
    EXPECT_EQ(host.last().text, "账套文件未能初始化");
    EXPECT_EQ(host.last().title, "无效账套");
    EXPECT_EQ(host.last().icon, MsgIcon::Exclamation);
}

TEST_F(RecordTest, GetDataLoadsCompanyAndOptionsOfTheFile) {
    auto s = registerSheet("华东器械");
    auto c = db::Connection::openUnchecked(s->Path(), false);
    // The file's own options only: the blank sheet's default rows give way to two of the test's.
    c->execute("DELETE FROM SystemSet");
    c->execute("INSERT INTO SystemSet (Code, [Values]) VALUES ('DotPrice', '2'), ('Empty', NULL)");
    c.reset();
    int32_t status = 0;
    const auto back = DataSheet::GetData(s->Path(), status);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Name(), "华东器械");
    EXPECT_EQ(back->OwnerBiz().BizName(), "华东器械 公司");
    EXPECT_EQ(back->Options().Count(), 2);
    EXPECT_EQ(back->GetOption("DotPrice").Values, "2");
    EXPECT_EQ(back->GetOption("Empty").Values, "");
    const DataSheetOption none = back->GetOption("NoSuchCode");
    EXPECT_TRUE(none.Code.isEmpty() && none.Values.isEmpty());
}

TEST_F(RecordTest, CompanySaveInsertsOnceThenUpdatesInPlace) {
    auto b = book();
    Bussiness biz;
    biz.setDataSheetGUID("G1");
    biz.setDataSheetID(4);
    biz.setBizName(" 甲公司 ");
    EXPECT_TRUE(biz.Save(*b));
    EXPECT_EQ(b->scalar("SELECT BizID FROM CompanyInfo").toInt(), 1);
    b->execute("UPDATE CompanyInfo SET accountEditDate='2001-01-01 00:00:00'");

    biz.setBizName("乙公司");
    biz.setTaxCode("T-1");
    biz.Save(*b);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CompanyInfo"), 1);
    const auto row = b->queryOne("SELECT * FROM CompanyInfo");
    EXPECT_EQ(row->integer("BizID"), 1);
    EXPECT_EQ(row->text("accountEditDate"), "2001-01-01 00:00:00");
    EXPECT_EQ(row->text("Name"), "乙公司");
    EXPECT_EQ(row->text("TaxCode"), "T-1");

    // An empty GUID is a key like any other.
    Bussiness other;
    other.setBizName("丙");
    other.Save(*b);
    EXPECT_EQ(b->scalar("SELECT BizID FROM CompanyInfo WHERE DataSheetGUID=''").toInt(), 2);

    Bussiness read;
    read.setDataSheetGUID("G1");
    read.setFax("keeps nothing");
    b->execute("UPDATE CompanyInfo SET Fax=NULL WHERE BizID=1");
    read.GetData(*b);
    EXPECT_EQ(read.Name(), "乙公司");
    EXPECT_EQ(read.DataSheetID(), 4);
    EXPECT_EQ(read.Fax(), "");
}

TEST_F(RecordTest, CompanyFailuresCarryTheirOwnNumberAndText) {
    auto b = book();
    b->execute("DROP TABLE CompanyInfo");
    Bussiness biz;
    try {
        biz.Save(*b);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNoBase + 4);
        EXPECT_EQ(e.source(), "Bussiness.Save");
        EXPECT_TRUE(e.description().startsWith("保存企业信息出错。原因:"));
    }
    try {
        biz.GetData(*b);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.source(), "Bussiness.GetData");
        EXPECT_TRUE(e.description().startsWith("读取企业信息。原因:"));
    }
}

TEST_F(RecordTest, FileFiguresComeFromTheTruePath) {
    DataSheet s;
    s.setPath(p.file("big.zth"));
    EXPECT_EQ(s.Size(), "0.00 MB");
    EXPECT_FALSE(s.DateLastModified().isValid());
    EXPECT_EQ(s.DataSheetFileName(), ".zth");
    s.setName("大账套");
    EXPECT_EQ(s.DataSheetFileName(), "大账套.zth");

    QFile f(p.file("big.zth"));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(1572864, 'x'));
    f.close();
    EXPECT_EQ(s.Size(), "1.50 MB");
    EXPECT_DOUBLE_EQ(s.Size2(), 1.5);
    EXPECT_TRUE(s.DateLastModified().isValid());
    EXPECT_EQ(s.DataSheetFileName(), "big.zth");
    const SheetFileState state = s.FileState();
    EXPECT_TRUE(state.exists);
    EXPECT_EQ(state.bytes, 1572864);
    EXPECT_EQ(state.lastModified, QFileInfo(p.file("big.zth")).lastModified());
    EXPECT_EQ(state.sizeText(), s.Size());
    ASSERT_TRUE(f.resize(qint64{1025} * 1024 * 1024 + 524288));  // sparse: thousands grouped
    EXPECT_EQ(s.Size(), "1,025.50 MB");

    // While recycled, the figures are those of the recycler copy.
    s.setIsRecycler(true);
    s.setRecyclerFilePath(p.file("gone.zth"));
    EXPECT_EQ(s.Size(), "0.00 MB");
    EXPECT_EQ(s.RecyclerFileName(), "");
    s.setRecyclerFilePath(p.file("big.zth"));
    EXPECT_EQ(s.RecyclerFileName(), "big.zth");

    EXPECT_EQ(DataSheet::GetCreateSheetType(2), "示例账套");
    EXPECT_EQ(DataSheet::GetCreateSheetType(3), "");
    EXPECT_NE(DataSheet::GenGuid(), DataSheet::GenGuid());
}

TEST_F(RecordTest, OpeningWithoutTheMainProgramIsAFailure) {
    auto s = registerSheet("账套A");
    EXPECT_EQ(s->OpenDataSheet(), DataSheetStatus::LaunchFailed);
    EXPECT_TRUE(host.last().text.contains("Marlow.exe")) << host.last().text.toStdString();

    s->setPath(p.file("missing.zth"));
    EXPECT_EQ(s->OpenDataSheet(), DataSheetStatus::FileMissing);
    EXPECT_EQ(host.last().title, "账套丢失");
}

TEST_F(RecordTest, OpeningStartsTheMainProgramWithThePathAsOneArgument) {
    const QString standIn = QStringLiteral(DS_STANDIN_DIR) + "/Marlow.exe";
    if (!QFileInfo::exists(standIn)) GTEST_SKIP() << "main-program stand-in not built";
    ASSERT_TRUE(QFile::copy(standIn, p.file("Marlow.exe")));
    auto s = registerSheet("带 空格 O'Neil");
    EXPECT_EQ(s->OpenDataSheet(), DataSheetStatus::Success);
    EXPECT_TRUE(host.messages.empty());

    // The stand-in logs its arguments once started; wait for the line, however long it takes.
    QFile log(p.file("mainpro.log"));
    for (int i = 0; i < 600 && !(log.exists() && log.size() > 0); ++i) QThread::msleep(50);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).trimmed(), s->Path());
}

TEST_F(RecordTest, OpeningARecycledSheetAndAnsweringNoLeavesItRecycled) {
    auto s = registerSheet("回收A");
    ASSERT_TRUE(s->DelDataSheet());
    host.boxAnswers.push_back(MsgAnswer::No);
    EXPECT_EQ(s->OpenDataSheet(), DataSheetStatus::InRecycler);
    EXPECT_EQ(host.last().title, "无法直接打开回收站账套");
    EXPECT_EQ(host.last().buttons, MsgButtons::YesNo);
    EXPECT_TRUE(s->IsRecycler());
    EXPECT_EQ(recyclerFiles(), QStringList{"回收A.zth"});
}

}  // namespace
}  // namespace ds::test
