// The wizard opened by the list window's commands: create blank, create sample, create with
// imports, edit (rename and move), restore from a backup, hide; each ends with the new list.
#include <QTreeView>

#include "WizardFixture.h"
#include "databook/Bussiness.h"
#include "dbtools/DBTool.h"
#include "platform/db/Connection.h"
#include "support/ListInput.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::test {
namespace {

// Notes what the wizard shows each time the creator lets the window paint.
class StatusProbeHost : public FakeUserHost {
  public:
    void processEvents() override {
        FakeUserHost::processEvents();
        if (!wizard) return;
        statuses << wizard->lblCreateStatus()->text() + QLatin1Char('|') +
                        wizard->lblTitle()->text();
        // While the creator works the window can neither be closed nor finish a second time.
        if (tryToLeave) {
            wizard->close();
            wizard->btnCancel()->click();
            wizard->btnNext()->click();
        }
    }
    frmDataSheetCfg* wizard = nullptr;
    bool tryToLeave = false;
    QStringList statuses;
};

class WizardListFlow : public WizardFixture {
  protected:
    void SetUp() override {
        WizardFixture::SetUp();
        gBussiness = std::make_unique<Bussiness>();
        static ui::UIViewUtily viewUtily;
        ui::gUIViewUtily = &viewUtily;
        ui::InstallDataSheetCfgFactory();
        list = std::make_unique<ui::frmDataSheetsList>();
    }
    void TearDown() override { list.reset(); }

    frmDataSheetCfg* wizard() const { return dynamic_cast<frmDataSheetCfg*>(list->wizard()); }

    // Walks an open wizard to the summary, finishes and closes it with OK.
    std::shared_ptr<DataSheet> finishAndOk(frmDataSheetCfg* w) {
        EXPECT_TRUE(w);
        if (!w) return nullptr;
        walkToSummary(*w);
        w->btnNext()->click();
        EXPECT_EQ(w->CurStep(), WizardPage::Done)
            << host.texts().join(QLatin1Char('\n')).toStdString();
        auto sheet = w->CurDataSheet();
        w->btnOk()->click();
        EXPECT_EQ(list->wizard(), nullptr);
        return sheet;
    }

    std::shared_ptr<DataSheet> createBlank(const QString& name) {
        EXPECT_TRUE(clickTool(*list, ListTool::Blank));
        frmDataSheetCfg* w = wizard();
        if (!w) return nullptr;
        fillSheet(*w, name);
        return finishAndOk(w);
    }

    // A column of the selected list item.
    QString selectedText(int column) const {
        const int row = list->rowOfKey(list->selectedKey());
        return row < 0 ? QString() : list->cellText(row, column);
    }

    std::unique_ptr<ui::frmDataSheetsList> list;
};

TEST_F(WizardListFlow, CreateBlankAndSampleShowTheNewSheetsSelected) {
    EXPECT_TRUE(clickTool(*list, ListTool::Blank));
    frmDataSheetCfg* w = wizard();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(list->btnSheetCreate->isEnabled());
    // A second create cannot be started from the band, and the tool only brings the open
    // wizard to the front.
    EXPECT_FALSE(clickTool(*list, ListTool::Demo));
    list->ActiveBar21_ToolClick(ListTool::Demo);
    EXPECT_EQ(wizard(), w);
    fillSheet(*w, QStringLiteral("空白一号"));
    auto blankSheet = finishAndOk(w);
    ASSERT_TRUE(blankSheet);
    EXPECT_TRUE(list->btnSheetCreate->isEnabled());
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->selectedKey(), blankSheet->DataSheetGUID());

    EXPECT_TRUE(clickTool(*list, ListTool::Demo));
    w = wizard();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("账套创建向导－学习账套"));
    EXPECT_EQ(w->txtSheetCode()->text(), QStringLiteral("002"));
    fillSheet(*w, QStringLiteral("学习账套"));
    auto sampleSheet = finishAndOk(w);
    ASSERT_TRUE(sampleSheet);
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->selectedKey(), sampleSheet->DataSheetGUID());
    EXPECT_EQ(list->itemIconId(sampleSheet->DataSheetGUID()), ui::ListIcon::Sample);
    EXPECT_EQ(list->itemIconId(blankSheet->DataSheetGUID()), ui::ListIcon::Normal);
}

TEST_F(WizardListFlow, CreateWithImportsFromTheSampleShowsEachTableWhileItWorks) {
    StatusProbeHost probe;  // replaces the fixture's host for this test
    EXPECT_TRUE(clickTool(*list, ListTool::Blank));
    frmDataSheetCfg* w = wizard();
    ASSERT_TRUE(w);
    probe.wizard = w;
    probe.tryToLeave = true;
    fillSheet(*w, QStringLiteral("导入账套"));
    w->chkImptInPrice()->click();
    w->chkImptCus()->click();
    w->chkImptStock()->click();
    w->txtImptSourceDB()->setText(sample);
    walkToSummary(*w);
    w->btnNext()->click();
    ASSERT_EQ(w->CurStep(), WizardPage::Done)
        << probe.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(list->wizard(), w);
    auto sheet = w->CurDataSheet();
    w->btnOk()->click();

    // The status line names each table as it comes, under the working title.
    int previous = -1;
    for (const char* table :
         {"商品分类", "商品资料", "供应商资料", "客户资料", "仓库资料", "上次采购交易价"}) {
        const QString shown = QStringLiteral("正在导入") + QString::fromUtf8(table) +
                              QStringLiteral("...|账套创建中...");
        const int at = static_cast<int>(probe.statuses.indexOf(shown));
        EXPECT_GT(at, previous) << shown.toStdString() << "\n"
                                << probe.statuses.join(QLatin1Char('\n')).toStdString();
        previous = at;
    }
    auto c = db::Connection::openUnchecked(sheet->Path(), false);
    EXPECT_GT(c->scalar(QStringLiteral("SELECT COUNT(*) FROM productDes")).toInt(), 0);
    EXPECT_GT(c->scalar(QStringLiteral("SELECT COUNT(*) FROM customer")).toInt(), 0);
    EXPECT_EQ(list->selectedKey(), sheet->DataSheetGUID());
}

TEST_F(WizardListFlow, EditRenamesAndMovesTheSelectedSheet) {
    auto sheet = createBlank(QStringLiteral("旧名账套"));
    ASSERT_TRUE(sheet);
    const QString oldPath = sheet->Path();

    EXPECT_TRUE(clickTool(*list, ListTool::Detail));
    frmDataSheetCfg* w = wizard();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("账套编辑向导"));
    EXPECT_EQ(w->CurStep(), WizardPage::SheetAndCompany);
    EXPECT_FALSE(w->btnBefore()->isEnabled());
    EXPECT_EQ(w->txtSheetName()->text(), QStringLiteral("旧名账套"));
    EXPECT_EQ(w->txtSheetCompany()->text(), QStringLiteral("青川医疗器械有限公司"));
    EXPECT_EQ(w->txtNewDBSaveTo()->text(), sheets);

    const QString moved = folder.file("moved");
    QDir().mkpath(moved);
    w->txtSheetName()->setText(QStringLiteral("新名账套"));
    w->txtNewDBSaveTo()->setText(moved);
    // An edit never shows the template and import pages.
    EXPECT_EQ(walk(*w, w->btnNext(), WizardPage::Summary),
              (std::vector<int>{WizardPage::Options, WizardPage::Folder, WizardPage::Summary}));
    EXPECT_EQ(w->lblTitle()->text(), QStringLiteral("账套参数简要报告"));
    EXPECT_EQ(w->lblDetSheetType()->text(), QStringLiteral("工作账套"));  // its own type
    w->btnNext()->click();
    ASSERT_EQ(w->CurStep(), WizardPage::Done) << host.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w->lblTitle()->text(), QStringLiteral("账套编辑成功"));
    EXPECT_EQ(w->lblCreateOk()->text(), QStringLiteral("账套 新名账套 保存成功！存储路径: ") +
                                            moved + QStringLiteral("/新名账套.zth"));
    w->btnOk()->click();

    EXPECT_FALSE(QFileInfo::exists(oldPath));
    EXPECT_TRUE(QFileInfo(moved + QStringLiteral("/新名账套.zth")).isFile());
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->selectedKey(), sheet->DataSheetGUID());
    EXPECT_EQ(selectedText(1), QStringLiteral("新名账套"));
    // An edit keeps the data sheet's type.
    ASSERT_TRUE(gDataBook->item(sheet->DataSheetGUID()));
    EXPECT_EQ(gDataBook->item(sheet->DataSheetGUID())->SheetType(), QStringLiteral("工作账套"));
}

TEST_F(WizardListFlow, EditingASheetWhoseFileIsMissingOpensNothingAndMarksTheEntry) {
    auto sheet = createBlank(QStringLiteral("丢失账套"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QFile::remove(sheet->Path()));
    EXPECT_TRUE(clickTool(*list, ListTool::Detail));
    EXPECT_EQ(list->wizard(), nullptr);
    EXPECT_TRUE(list->btnSheetCreate->isEnabled());
    EXPECT_EQ(list->itemIconId(sheet->DataSheetGUID()), ui::ListIcon::FileMissing);
}

TEST_F(WizardListFlow, EditingARecycledSheetShowsTheRecyclerFolderReadOnly) {
    auto sheet = createBlank(QStringLiteral("回收账套"));
    ASSERT_TRUE(sheet);
    host.taskAnswers = {MsgBoxResult{0, true, TaskButton::Ok, 0}};  // OK, into the recycler
    EXPECT_TRUE(clickTool(*list, ListTool::Del));
    EXPECT_TRUE(clickTool(*list, ListTool::IncludeRecycel));
    ASSERT_EQ(list->selectedKey(), sheet->DataSheetGUID());
    ASSERT_EQ(list->itemIconId(sheet->DataSheetGUID()), ui::ListIcon::Recycler);

    EXPECT_TRUE(clickTool(*list, ListTool::Detail));
    frmDataSheetCfg* w = wizard();
    ASSERT_TRUE(w) << host.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w->txtNewDBSaveTo()->text(), ctl.DataRecyclerFolder());
    EXPECT_TRUE(w->txtNewDBSaveTo()->isReadOnly());
    EXPECT_TRUE(w->btnSheetSavePath()->isHidden());
}

TEST_F(WizardListFlow, RestoreFromABackupMadeByTheBackupHelper) {
    auto sheet = createBlank(QStringLiteral("原账套"));
    ASSERT_TRUE(sheet);
    const QString backups = folder.file("backups");
    QDir().mkpath(backups);
    const QString backup = DBTool().BackupDataSheet(sheet->Path(), sheet->Name(), backups);
    ASSERT_FALSE(backup.isEmpty());

    host.clear();
    host.fileAnswers = {backup};
    EXPECT_TRUE(clickRestoreBrowsing(*list));
    frmDataSheetCfg* w = wizard();
    ASSERT_TRUE(w) << host.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("账套恢复向导"));
    EXPECT_EQ(w->CurStep(), WizardPage::SheetAndCompany);
    EXPECT_FALSE(w->btnBefore()->isEnabled());
    EXPECT_EQ(w->txtSheetName()->text(), QStringLiteral("原账套（恢复）"));  // 原账套 is listed
    EXPECT_EQ(w->txtTmplFilePath()->text(), backup);

    w->txtSheetName()->setText(QStringLiteral("恢复的账套"));
    w->txtSheetCode()->setText(QStringLiteral("099"));
    auto restored = finishAndOk(w);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->DataSheetGUID(), sheet->DataSheetGUID() + QStringLiteral("-099"));
    EXPECT_TRUE(QFileInfo(sheets + QStringLiteral("/恢复的账套.zth")).isFile());
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->selectedKey(), restored->DataSheetGUID());
}

TEST_F(WizardListFlow, HiddenSheetIsExplainedAndListedOnlyAfterTheChord) {
    ASSERT_TRUE(createBlank(QStringLiteral("可见账套")));
    EXPECT_TRUE(clickTool(*list, ListTool::Blank));
    frmDataSheetCfg* w = wizard();
    ASSERT_TRUE(w);
    fillSheet(*w, QStringLiteral("隐藏账套"));
    pressChord(w->txtSheetName(), Qt::Key_M);
    w->chkIsPrivate()->setChecked(true);
    host.clear();
    auto hidden = finishAndOk(w);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->IsPublic());
    ASSERT_FALSE(host.messages.empty());
    EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("您已经隐藏了刚才的账套")));
    EXPECT_EQ(host.last().title, QStringLiteral("系统提示"));
    EXPECT_EQ(list->rowCount(), 1);

    pressChord(list->list(), Qt::Key_M);
    EXPECT_EQ(list->rowCount(), 2);
}

}  // namespace
}  // namespace ds::test
