// The data-sheet wizard on its own: pages and navigation per kind, the controls' reactions, its
// own checks, the creator's refusals brought back to their page and field, success, and the
// default template that a user's pick replaces only when it is usable.
#include <QFileInfo>
#include <QGroupBox>
#include <QTabBar>

#include "WizardFixture.h"
#include "app/AppState.h"
#include "creation/DataSheetCreator.h"
#include "databook/DataSheet.h"

namespace ds::test {
namespace {

using ui::CfgKind::Blank;
using ui::CfgKind::Restore;
using ui::CfgKind::Sample;

TEST_F(WizardFixture, BlankKindWithValidTemplateOpensOnCompanyPageAndBackReachesTemplatePage) {
    auto w = open(Blank);
    EXPECT_EQ(w->CurStep(), WizardPage::SheetAndCompany);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("账套创建向导－空白账套"));
    EXPECT_EQ(w->lblTitle()->text(), QStringLiteral("配置账套与企业的相关信息"));
    EXPECT_EQ(w->lblSmlTitle()->text(),
              QStringLiteral("根据需要填写相关信息，企业所有的经营数据全部存储于账套中。"));
    EXPECT_TRUE(w->btnBefore()->isEnabled());
    EXPECT_TRUE(w->btnNext()->isEnabled());
    EXPECT_TRUE(w->btnOk()->isHidden());
    EXPECT_TRUE(w->tbStep()->tabBar()->isHidden());
    EXPECT_EQ(w->txtTmplFilePath()->text(), blank);
    EXPECT_TRUE(w->lblTmplFileTip1()->text().contains(blank));
    EXPECT_EQ(w->txtSheetCode()->text(), QStringLiteral("001"));
    EXPECT_EQ(w->txtNewDBSaveTo()->text(), sheets);
    EXPECT_EQ(w->cmbQuantity()->currentText(), QStringLiteral("0"));
    EXPECT_EQ(w->cmbPrice()->currentText(), QStringLiteral("2"));
    EXPECT_EQ(w->cmbSumtotal()->currentText(), QStringLiteral("2"));
    EXPECT_TRUE(w->picTmplFileWar()->isHidden());

    w->btnBefore()->click();
    EXPECT_EQ(w->CurStep(), WizardPage::Template);
    EXPECT_EQ(w->lblTitle()->text(), QStringLiteral("指定账套模板文件"));
    EXPECT_FALSE(w->btnBefore()->isEnabled());
}

TEST_F(WizardFixture, MissingTemplateOpensOnTemplatePageUntilAnExistingFileIsNamed) {
    ASSERT_TRUE(QFile::remove(blank));
    auto w = open(Blank);
    EXPECT_EQ(w->CurStep(), WizardPage::Template);
    EXPECT_TRUE(w->TmplInvalid());
    EXPECT_FALSE(w->picTmplFileWar()->isHidden());
    EXPECT_FALSE(w->btnNext()->isEnabled());
    EXPECT_FALSE(w->btnBefore()->isEnabled());
    EXPECT_TRUE(frmDataSheetCfg::IsMarked(w->txtTmplFilePath()));
    EXPECT_TRUE(host.messages.empty());  // a missing file is no error of its own

    w->txtTmplFilePath()->setText(folder.file("nowhere.ztt"));
    EXPECT_FALSE(w->btnNext()->isEnabled());
    EXPECT_FALSE(w->picTmplFileWar()->isHidden());

    w->txtTmplFilePath()->setText(sample);
    EXPECT_TRUE(w->btnNext()->isEnabled());
    EXPECT_TRUE(w->picTmplFileWar()->isHidden());
    EXPECT_FALSE(frmDataSheetCfg::IsMarked(w->txtTmplFilePath()));
    w->btnNext()->click();
    EXPECT_EQ(w->CurStep(), WizardPage::SheetAndCompany);
}

// Which pages Next shows from page 1, and Back from the summary, per kind.
TEST_F(WizardFixture, EachKindWalksOnlyItsOwnPages) {
    const QString restoreFile = folder.file("restore.zth");
    ASSERT_TRUE(QFile::copy(blank, restoreFile));
    struct Case {
        int kind;
        std::vector<int> forward, backward;
        int firstStep;
    } cases[] = {
        {Blank, {2, 3, 4, 5}, {4, 3, 2, 1, 0}, 0},
        {Sample, {2, 4, 5}, {4, 2, 1, 0}, 0},
        {Restore, {2, 4, 5}, {4, 2, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto w = std::make_unique<frmDataSheetCfg>();
        w->setCfgType(c.kind);
        w->setTmplFilePath(restoreFile);
        ASSERT_TRUE(w->Init());
        EXPECT_EQ(w->CurStep(), WizardPage::SheetAndCompany);
        EXPECT_EQ(w->btnBefore()->isEnabled(), c.firstStep == 0);
        fillSheet(*w, QStringLiteral("走一遍"));
        EXPECT_EQ(walk(*w, w->btnNext(), WizardPage::Summary), c.forward);
        EXPECT_EQ(w->btnNext()->text(), QStringLiteral("完成(&F)"));
        EXPECT_EQ(walk(*w, w->btnBefore(), c.firstStep), c.backward);
        EXPECT_FALSE(w->btnBefore()->isEnabled());
        EXPECT_EQ(w->btnNext()->text(), QStringLiteral("下一步(&N) >"));
    }
}

TEST_F(WizardFixture, UnusableRestoreFileStaysOnTheCompanyPageWithNextDisabled) {
    auto w = std::make_unique<frmDataSheetCfg>();
    w->setCfgType(Restore);
    w->setTmplFilePath(writeJunk(QStringLiteral("damaged.ztk")));
    ASSERT_TRUE(w->Init());
    EXPECT_EQ(w->CurStep(), WizardPage::SheetAndCompany);
    EXPECT_TRUE(w->TmplInvalid());
    EXPECT_FALSE(w->btnNext()->isEnabled());
    EXPECT_FALSE(w->btnBefore()->isEnabled());
}

TEST_F(WizardFixture, SummaryIsFilledOnItsPageAndNextThereRunsFinishWithoutTurningThePage) {
    auto w = open(Blank);
    w->txtSheetName()->setText(QStringLiteral(" 二号账套 "));
    w->txtSheetCompany()->setText(QStringLiteral("青川医疗"));  // 4 characters: the creator refuses
    w->txtSheetRemark()->setText(QStringLiteral("测试用"));
    for (int i = 0; i < 3; ++i) w->btnNext()->click();
    ASSERT_EQ(w->CurStep(), WizardPage::Folder);
    w->btnNext()->click();
    EXPECT_EQ(w->CurStep(), WizardPage::Summary);
    EXPECT_EQ(w->lblTitle()->text(), QStringLiteral("已做好创建账套的准备"));
    EXPECT_EQ(w->btnNext()->text(), QStringLiteral("完成(&F)"));
    EXPECT_EQ(w->lblDetSheetType()->text(), QStringLiteral("工作账套"));
    EXPECT_EQ(w->lblDetSheetName()->text(), QStringLiteral("001 二号账套 青川医疗"));
    EXPECT_EQ(w->lblDetSheetSavePath()->text(), sheets);
    EXPECT_EQ(w->lblDetSheetRemark()->text(), QStringLiteral("测试用"));

    // Finish runs: the creator refuses the company name and the wizard goes to its field.
    w->btnNext()->click();
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.last().text, QStringLiteral("企业名称不能低于6个字 "));
    EXPECT_EQ(w->CurStep(), WizardPage::SheetAndCompany);
    EXPECT_TRUE(frmDataSheetCfg::IsMarked(w->txtSheetCompany()));
    EXPECT_TRUE(w->btnNext()->isEnabled());
    EXPECT_EQ(w->btnNext()->text(), QStringLiteral("下一步(&N) >"));
    EXPECT_FALSE(w->CurDataSheet());
    EXPECT_EQ(host.busyDepth, 0);
    w->txtSheetCompany()->setText(QStringLiteral("青川医疗器械"));
    EXPECT_FALSE(frmDataSheetCfg::IsMarked(w->txtSheetCompany()));
}

TEST_F(WizardFixture, ToleranceCheckBoxMirrorsTheNumberAndFinishStopsOnText) {
    auto w = open(Blank);
    const struct {
        const char* text;
        bool checked;
    } cases[] = {{"", false}, {"0", false}, {"0.05", true}, {"abc", false}, {" 1 ", true}};
    for (const auto& c : cases) {
        w->txtSetTole()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(w->chkSetTole()->isChecked(), c.checked) << c.text;
    }
    w->chkSetTole()->click();  // mirrors only: a click changes nothing
    EXPECT_TRUE(w->chkSetTole()->isChecked());

    fillSheet(*w, QStringLiteral("误差账套"));
    w->txtSetTole()->setText(QStringLiteral("五分"));
    walkToSummary(*w);
    w->btnNext()->click();
    EXPECT_EQ(host.last().title, QStringLiteral("无效数据"));
    EXPECT_EQ(host.last().text, QStringLiteral("账套选项中的［允许最小结算金额误差］必须是数字"));
    EXPECT_EQ(host.last().icon, MsgIcon::Exclamation);
    EXPECT_EQ(w->CurStep(), WizardPage::Options);
    EXPECT_TRUE(frmDataSheetCfg::IsMarked(w->txtSetTole()));
    EXPECT_TRUE(QDir(sheets).entryList(QDir::Files).isEmpty());
    w->txtSetTole()->setText(QStringLiteral("0.5"));
    EXPECT_FALSE(frmDataSheetCfg::IsMarked(w->txtSetTole()));
}

TEST_F(WizardFixture, CheckedImportsNeedAnExistingSource) {
    auto w = open(Blank);
    fillSheet(*w, QStringLiteral("导入账套"));
    w->chkImptStock()->setChecked(true);
    for (const QString& source : {QString(), folder.file("gone.zth")}) {
        host.clear();
        w->txtImptSourceDB()->setText(source);
        walkToSummary(*w);
        w->btnNext()->click();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.last().title, QStringLiteral("请选择导入源账套"));
        EXPECT_EQ(host.last().text, QStringLiteral("如果需要导入数据，请选择有效的导入源账套"));
        EXPECT_EQ(w->CurStep(), WizardPage::Import);
        EXPECT_TRUE(frmDataSheetCfg::IsMarked(w->txtImptSourceDB()));
    }
    EXPECT_TRUE(QDir(sheets).entryList(QDir::Files).isEmpty());
}

TEST_F(WizardFixture, PriceImportsBringTheirProductsAndPartners) {
    auto w = open(Blank);
    w->chkImptInPrice()->click();
    EXPECT_TRUE(w->chkImptPro()->isChecked());
    EXPECT_TRUE(w->chkImptSup()->isChecked());
    w->chkImptOutPrice()->click();
    EXPECT_TRUE(w->chkImptCus()->isChecked());

    // Suppliers cannot go while their prices stay: the box comes back, the price caption turns red.
    w->chkImptSup()->click();
    EXPECT_TRUE(w->chkImptSup()->isChecked());
    EXPECT_EQ(w->chkImptInPrice()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    w->chkImptCus()->click();
    EXPECT_TRUE(w->chkImptCus()->isChecked());
    EXPECT_EQ(w->chkImptOutPrice()->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // Without products there are no prices.
    w->chkImptPro()->click();
    EXPECT_FALSE(w->chkImptInPrice()->isChecked());
    EXPECT_FALSE(w->chkImptOutPrice()->isChecked());
    // The next click on the partner box turns the price caption black again.
    w->chkImptSup()->click();
    EXPECT_NE(w->chkImptInPrice()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(w->chkImptSup()->isChecked());
}

TEST_F(WizardFixture, FourKeyChordShowsAndHidesTheHideBoxKeepingItsValue) {
    auto w = open(Blank);
    EXPECT_TRUE(w->chkIsPrivate()->isHidden());
    pressChord(w->txtSheetName(), Qt::Key_M);
    EXPECT_FALSE(w->chkIsPrivate()->isHidden());
    EXPECT_FALSE(w->lblIsPrivate()->isHidden());
    w->chkIsPrivate()->setChecked(true);
    pressChord(w.get(), Qt::Key_M);
    EXPECT_TRUE(w->chkIsPrivate()->isHidden());
    EXPECT_TRUE(w->lblIsPrivate()->isHidden());
    EXPECT_TRUE(w->chkIsPrivate()->isChecked());
    // M with fewer modifiers does nothing.
    QKeyEvent two(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::sendEvent(w.get(), &two);
    EXPECT_TRUE(w->chkIsPrivate()->isHidden());
}

TEST_F(WizardFixture, BrowseButtonsUseTheirFiltersAndTakeOnlyExistingChoices) {
    auto w = open(Blank);
    host.fileAnswers = {folder.file("nowhere.ztt"), sample};
    w->btnTmplFileLocate()->click();
    EXPECT_EQ(w->txtTmplFilePath()->text(), blank);
    w->btnTmplFileLocate()->click();
    EXPECT_EQ(w->txtTmplFilePath()->text(), sample);

    host.fileAnswers = {sample};
    w->btnImportFile()->click();
    EXPECT_EQ(w->txtImptSourceDB()->text(), sample);

    const QString other = folder.file("other");
    QDir().mkpath(other);
    host.folderAnswers = {other};
    w->btnSheetSavePath()->click();
    EXPECT_EQ(w->txtNewDBSaveTo()->text(), other);

    ASSERT_EQ(host.messages.size(), 4u);
    EXPECT_EQ(host.messages[0].kind, RecordedMessage::File);
    EXPECT_EQ(host.messages[0].text, QStringLiteral("岱衡账套模板(*.ztt)|*.ztt"));
    EXPECT_EQ(host.messages[2].text,
              QStringLiteral("岱衡账套文件(*.zth;*.ztt;*.mdb)|*.zth;*.ztt;*.mdb"));
    EXPECT_EQ(host.messages[3].kind, RecordedMessage::Folder);
    EXPECT_EQ(host.messages[3].title, QStringLiteral("选择新建账套存储位置："));
}

TEST_F(WizardFixture, DuplicateNameBringsTheCodeFieldAndSameFileBringsTheNameField) {
    auto first = open(Blank);
    fillSheet(*first, QStringLiteral("重名账套"));
    walkToSummary(*first);
    first->btnNext()->click();
    ASSERT_EQ(first->CurStep(), WizardPage::Done);

    // Same name, same folder: the file is there already.
    auto w = open(Blank);
    fillSheet(*w, QStringLiteral("重名账套"));
    walkToSummary(*w);
    w->btnNext()->click();
    EXPECT_EQ(host.last().title, QStringLiteral("账套文件同名"));
    EXPECT_EQ(w->CurStep(), WizardPage::SheetAndCompany);
    EXPECT_TRUE(frmDataSheetCfg::IsMarked(w->txtSheetName()));

    // Same name in another folder: the data book knows it.
    const QString other = folder.file("other");
    QDir().mkpath(other);
    w->txtNewDBSaveTo()->setText(other);
    walkToSummary(*w);
    w->btnNext()->click();
    EXPECT_EQ(host.last().title, QStringLiteral("提示"));
    EXPECT_EQ(w->CurStep(), WizardPage::SheetAndCompany);
    EXPECT_TRUE(frmDataSheetCfg::IsMarked(w->txtSheetCode()));
    EXPECT_FALSE(w->CurDataSheet());
}

TEST_F(WizardFixture, SuccessShowsTheDonePageWithOnlyOkAndOkQuits) {
    auto w = open(Blank);
    fillSheet(*w, QStringLiteral("成功账套"));
    w->txtSetTole()->setText(QStringLiteral("0.05"));
    w->chkStoBelow()->setChecked(true);
    walkToSummary(*w);
    w->btnNext()->click();

    EXPECT_EQ(w->CurStep(), WizardPage::Done);
    EXPECT_EQ(w->lblTitle()->text(), QStringLiteral("创建成功！"));
    EXPECT_EQ(w->lblCreateOk()->text(),
              QStringLiteral("账套 成功账套 保存成功！存储路径: ") + sheets);
    EXPECT_EQ(w->lblCreateStatus()->text(), QStringLiteral("完成账套创建。"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("向导完成"));
    EXPECT_TRUE(w->btnBefore()->isHidden());
    EXPECT_TRUE(w->btnNext()->isHidden());
    EXPECT_TRUE(w->btnCancel()->isHidden());
    EXPECT_FALSE(w->btnOk()->isHidden());
    EXPECT_EQ(host.busyDepth, 0);

    auto sheet = w->CurDataSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->Path(), sheets + QStringLiteral("/成功账套.zth"));
    EXPECT_EQ(sheet->SheetType(), QStringLiteral("工作账套"));
    EXPECT_TRUE(QFileInfo(sheet->Path()).isFile());
    int32_t status = 0;
    auto stored = DataSheet::GetData(sheet->Path(), status);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetOption(QStringLiteral("SettlementTolerance")).Values,
              QStringLiteral("0.05"));
    EXPECT_EQ(stored->GetOption(QStringLiteral("event_Sto_Below")).Values, QStringLiteral("1"));
    EXPECT_EQ(stored->GetOption(QStringLiteral("DotPrice")).Values, QStringLiteral("2"));
    EXPECT_EQ(stored->OwnerBiz().BizName(), QStringLiteral("青川医疗器械有限公司"));
    EXPECT_EQ(stored->OwnerBiz().Trade(), QStringLiteral("医疗器械经销行业"));

    w->btnOk()->click();
    EXPECT_TRUE(w->IsCfgOk());
    EXPECT_EQ(quitModes, std::vector<int>{Blank});
}

TEST_F(WizardFixture, ClientInstallationOnlyShowsTheServerSheetAndTheLinkFolder) {
    auto made = open(Blank);
    fillSheet(*made, QStringLiteral("服务器账套"));
    walkToSummary(*made);
    made->btnNext()->click();
    ASSERT_EQ(made->CurStep(), WizardPage::Done);
    int32_t status = 0;
    std::shared_ptr<DataSheet> server = DataSheet::GetData(made->CurDataSheet()->Path(), status);
    ASSERT_TRUE(server);

    const int32_t kindBefore = gMainProKind;
    gMainProKind = 3;
    auto w = open(Blank);
    EXPECT_TRUE(w->LoadServerDataSheet(server));  // no status given: loaded like a success
    gMainProKind = kindBefore;
    EXPECT_EQ(w->CurStep(), WizardPage::SheetAndCompany);
    EXPECT_EQ(w->lblTitle()->text(), QStringLiteral("浏览服务器共享账套信息"));
    EXPECT_FALSE(w->btnBefore()->isEnabled());
    EXPECT_EQ(w->txtSheetName()->text(), QStringLiteral("服务器账套"));
    EXPECT_FALSE(w->fraBizInfo()->isEnabled());
    EXPECT_FALSE(w->txtSheetRemark()->isEnabled());
    EXPECT_EQ(w->lblDBSaveTo()->text(), QStringLiteral("链接文件存储到："));
    EXPECT_EQ(walk(*w, w->btnNext(), WizardPage::Summary),
              (std::vector<int>{WizardPage::Folder, WizardPage::Summary}));
}

TEST_F(WizardFixture, CancelAndCloseBoxRaiseQuitFormOnce) {
    auto w = open(Sample);
    w->btnCancel()->click();
    w->close();
    EXPECT_EQ(quitModes, std::vector<int>{Sample});
    EXPECT_FALSE(w->IsCfgOk());
}

// A user's template pick replaces the default template only when it is a usable data-sheet
// file; a bad pick gets the creator's refusal and leaves the default file as it was.
TEST_F(WizardFixture, BadTemplatePickLeavesTheDefaultTemplateUntouched) {
    for (const bool brokenDefault : {false, true}) {
        SCOPED_TRACE(brokenDefault);
        QFile::remove(blank);
        if (brokenDefault) QFile::copy(writeJunk(QStringLiteral("junk-default.txt")), blank);
        const QByteArray before = digest(blank);

        auto w = open(Blank);
        ASSERT_EQ(w->CurStep(), WizardPage::Template);
        host.clear();
        host.fileAnswers = {writeJunk(QStringLiteral("pick.ztt"))};
        w->btnTmplFileLocate()->click();
        ASSERT_TRUE(w->btnNext()->isEnabled());
        w->btnNext()->click();
        fillSheet(*w, QStringLiteral("模板账套"));
        walkToSummary(*w);
        w->btnNext()->click();

        EXPECT_TRUE(host.texts().contains(QStringLiteral("无效的空白模板文件，操作无法继续")));
        EXPECT_EQ(w->CurStep(), WizardPage::Template);
        EXPECT_FALSE(w->picTmplFileWar()->isHidden());
        EXPECT_FALSE(w->btnNext()->isEnabled());
        EXPECT_TRUE(frmDataSheetCfg::IsMarked(w->txtTmplFilePath()));
        EXPECT_EQ(QFileInfo::exists(blank), brokenDefault);
        EXPECT_EQ(digest(blank), before);
        EXPECT_TRUE(QDir(sheets).entryList(QDir::Files).isEmpty());
    }
}

// The pick replaces the default template of its own kind: a sample run never turns the blank
// template into a copy of the sample data.
TEST_F(WizardFixture, UsableTemplatePickReplacesTheBrokenDefaultOfItsKindAndCreates) {
    for (const int kind : {Blank, Sample}) {
        SCOPED_TRACE(kind);
        const QString target = kind == Blank ? blank : sample;
        const QString other = kind == Blank ? sample : blank;
        const QString pick = folder.file(QStringLiteral("good%1.ztt").arg(kind));
        ASSERT_TRUE(QFile::copy(target, pick));
        QFile::remove(target);
        QFile::copy(writeJunk(QStringLiteral("junk.txt")), target);
        const QDir templates(QFileInfo(target).absolutePath());
        const QStringList filesBefore = templates.entryList(QDir::Files | QDir::Hidden);
        const QByteArray otherBefore = digest(other);

        auto w = open(kind);
        ASSERT_EQ(w->CurStep(), WizardPage::Template);
        w->txtTmplFilePath()->setText(pick);
        w->btnNext()->click();
        fillSheet(*w, QStringLiteral("新模板账套%1").arg(kind));
        w->txtSheetCode()->setText(QStringLiteral("10%1").arg(kind));
        walkToSummary(*w);
        w->btnNext()->click();

        EXPECT_EQ(w->CurStep(), WizardPage::Done);
        EXPECT_EQ(digest(target), digest(pick));
        EXPECT_EQ(digest(other), otherBefore);
        EXPECT_TRUE(ctl.IsEftDataSheetFile(target));
        // Nothing is left beside the template from the copy.
        EXPECT_EQ(templates.entryList(QDir::Files | QDir::Hidden), filesBefore);
    }
}

}  // namespace
}  // namespace ds::test
