// Saving an edited client link sheet keeps its file: the link file is edited where it lies.
#include "CreationFixture.h"
#include "app/AppState.h"
#include "app/InstallationMode.h"

namespace ds::test {
namespace {

using namespace CreateResult;

class ClientLinkEditTest : public CreationFixture {
  protected:
    void SetUp() override {
        CreationFixture::SetUp();
        linkFolder = folder.file("links");
        QDir().mkpath(linkFolder);
        // Linking itself is not under test here; every link succeeds.
        DataSheetCreator::setLinkTablesHandler(
            [](db::Connection&, const QString&, const QString&) { return true; });
        gMainProKind = ClientMainProKind;
    }
    QString linkFolder;
};

TEST_F(ClientLinkEditTest, EditedLinkSheetKeepsItsFileUnderTheSameAndANewName) {
    DataSheetCreator create;
    auto sheet = std::make_shared<DataSheet>();
    sheet->setName(QStringLiteral("总部账套"));
    sheet->setCode(QStringLiteral("001"));
    sheet->OwnerBiz().setBizName(QStringLiteral("青川医疗器械有限公司"));
    create.setDataSheet(sheet);
    create.setSavePath(linkFolder);
    QString guid;
    ASSERT_EQ(create.SaveDataSheet(guid, folder.file("server.zth")), 0)
        << host.texts().join('\n').toStdString();
    const QString linkPath = linkFolder + QStringLiteral("/总部账套.ztc");
    ASSERT_TRUE(QFileInfo::exists(linkPath));
    ASSERT_FALSE(sheet->DataSheetGUID().isEmpty());

    struct Case {
        const char* label;
        QString name;
    };
    for (const Case& c : {Case{"same name", QStringLiteral("总部账套")},
                          Case{"renamed", QStringLiteral("分店链接")}}) {
        SCOPED_TRACE(c.label);
        host.clear();
        DataSheetCreator edit;
        sheet->setName(c.name);
        edit.setDataSheet(sheet);
        edit.setSavePath(linkFolder);
        ASSERT_EQ(edit.SaveDataSheet(guid, folder.file("server.zth")), 0)
            << host.texts().join('\n').toStdString();
        const QString expected = linkFolder + QLatin1Char('/') + c.name + QStringLiteral(".ztc");
        EXPECT_EQ(sheet->Path(), expected);
        EXPECT_TRUE(QFileInfo::exists(expected));
        EXPECT_TRUE(ctl.IsEftClientDataSheetFile(expected));
        DataBook book;
        book.SearchDataSheets(true, true);
        const auto reg = book.item(sheet->DataSheetGUID());
        ASSERT_TRUE(reg);
        EXPECT_EQ(reg->Path(), expected);
    }
    EXPECT_FALSE(QFileInfo::exists(linkPath));
}

}  // namespace
}  // namespace ds::test
