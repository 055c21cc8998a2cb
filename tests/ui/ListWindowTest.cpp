// The list window driven through its command dispatch, buttons and key combinations.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>

#include "UiFixture.h"
#include "installer/Installer.h"
#include "platform/Settings.h"
#include "support/ListInput.h"
#include "ui/dialogs/MarkupButton.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/DataSheetListModel.h"

namespace ds::test {
namespace {

using ui::frmDataSheetsList;
namespace ListIcon = ui::ListIcon;

void press(QWidget* target, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(target, &up);
}

constexpr auto kFourKeys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

// Records how the list window drove the wizard.
struct FakeWizard : ui::IDataSheetWizard {
    QWidget* widget = new QWidget;  // the list window deletes it when it unloads the wizard
    int kind = 0;
    QString tmplPath;
    std::shared_ptr<DataSheet> source;
    std::shared_ptr<DataSheet> current;
    bool initOk = true;
    bool initThrows = false;
    QWidget* Window() override { return widget; }
    void setCfgType(int k) override { kind = k; }
    void setTmplFilePath(const QString& path) override { tmplPath = path; }
    void setSvrDataSheetPath(const QString&) override {}
    void setCurDataSheet(std::shared_ptr<DataSheet> s) override { current = std::move(s); }
    std::shared_ptr<DataSheet> CurDataSheet() const override { return current; }
    void setParentList(frmDataSheetsList*) override {}
    bool Init() override {
        if (initThrows)
            throw AppError(ErrNo::PermissionDenied, QStringLiteral("frmDataSheetCfg.Init"),
                           QStringLiteral("拒绝访问"));
        return initOk;
    }
    bool LoadRestoreDatSheet(std::shared_ptr<DataSheet> s, const QString&) override {
        source = std::move(s);
        return true;
    }
    bool LoadServerDataSheet(std::shared_ptr<DataSheet>) override { return true; }
    bool IsPrivateChecked() const override { return false; }
    bool IsCfgOk() const override { return true; }
};

class ListWindowTest : public UiFixture {
  protected:
    // The wizards opened so far; the window deletes their widgets, the test keeps the records.
    std::vector<std::shared_ptr<FakeWizard>> wizards;

    void installFakeWizard() {
        ui::setDataSheetWizardFactory([this](QWidget*) {
            wizards.push_back(std::make_shared<FakeWizard>());
            return wizards.back().get();
        });
    }
};

TEST_F(ListWindowTest, EmptyBookShowsTheTwoLargeCreateButtons) {
    auto& w = openWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("岱衡账套管理器"));
    EXPECT_TRUE(w.list()->isHidden());
    ASSERT_FALSE(w.btnNewCreate->isHidden());
    ASSERT_FALSE(w.btnSampleCreate->isHidden());
    EXPECT_EQ(w.btnNewCreate->titleText(), QStringLiteral("1.创建空白账套"));
    EXPECT_EQ(w.btnNewCreate->descriptionText(), QStringLiteral("创建一个没有任何数据的空白账套"));
    EXPECT_EQ(w.btnNewCreate->imageId(), 1);
    EXPECT_EQ(w.btnSampleCreate->titleText(), QStringLiteral("2.创建学习账套"));
    EXPECT_EQ(w.btnSampleCreate->descriptionText(),
              QStringLiteral("创建带有演示数据的学习型示例账套"));
    EXPECT_TRUE(w.btnNewCreate->caption().startsWith(QStringLiteral(
        "<StackPanel TextBlock.FontFamily='Tahoma'>   <StackPanel Margin='1, 7, 0, 3'")));
    EXPECT_EQ(w.btnNewCreate->property("appearance").toInt(), 6);
}

TEST_F(ListWindowTest, ClientInstallationOffersOneLinkButtonLower) {
    gMainProKind = 3;
    auto& w = openWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("岱衡客户端账套链接器"));
    EXPECT_EQ(w.lblTitle->text(), QStringLiteral("请创建一个到服务器共享账套的链接"));
    EXPECT_TRUE(w.lblSmlTitle->text().startsWith(QStringLiteral("未发现可用的账套链接！")));
    ASSERT_FALSE(w.btnNewCreate->isHidden());
    EXPECT_TRUE(w.btnSampleCreate->isHidden());
    EXPECT_EQ(w.btnNewCreate->y(), ui::twips(1680));
    EXPECT_EQ(w.btnNewCreate->titleText(), QStringLiteral("1.创建链接账套"));
    EXPECT_EQ(w.btnNewCreate->descriptionText(), QStringLiteral("链接到服务器计算机账套"));
    EXPECT_EQ(w.tool(ListTool::Blank)->text(), QStringLiteral("创建链接账套"));
    // Hidden tools are hidden in every band they appear in: one action each.
    // 压缩, 清空数据 and the backups work on a file's data: a link holds none.
    for (ListTool t :
         {ListTool::Demo, ListTool::Backup, ListTool::Restore, ListTool::UndoDel, ListTool::Others,
          ListTool::Detail, ListTool::BackupHistory, ListTool::ZipDt, ListTool::Clear})
        EXPECT_FALSE(w.tool(t)->isVisible()) << toolName(t).toStdString();
    EXPECT_TRUE(w.popRightMenu->actions().contains(w.tool(ListTool::Detail)));
    EXPECT_TRUE(w.bndDtOp->actions().contains(w.tool(ListTool::Detail)));
}

TEST_F(ListWindowTest, ClientInstallationWithLinksUsesTheListTitles) {
    gMainProKind = 3;
    registerSheet({.name = "一号", .clientVersion = "1.0"});
    auto& w = openWindow();
    EXPECT_EQ(w.lblTitle->text(), QStringLiteral("请选择账套链接"));
    EXPECT_FALSE(w.list()->isHidden());
    EXPECT_EQ(w.itemIconId(w.selectedKey()), ListIcon::ClientLink);
}

TEST_F(ListWindowTest, RecyclerToggleShowsAnEmptyListNotTheButtons) {
    auto& w = openWindow();
    ASSERT_TRUE(w.list()->isHidden());
    EXPECT_TRUE(clickTool(w, ListTool::IncludeRecycel));
    EXPECT_TRUE(w.tool(ListTool::IncludeRecycel)->isChecked());
    EXPECT_FALSE(w.list()->isHidden());
    EXPECT_EQ(w.rowCount(), 0);
    EXPECT_TRUE(w.btnNewCreate->isHidden());
    EXPECT_TRUE(w.btnSampleCreate->isHidden());
}

TEST_F(ListWindowTest, ColumnsIconsAndTheRememberedSelection) {
    const QString working = registerSheet({.name = "工作"});
    const QString sample = registerSheet({.name = "学习", .sample = true});
    const QString missing = registerSheet({.name = "丢失", .withFile = false});
    const QString recycled =
        registerSheet({.name = "回收", .withFile = false, .recyclerFile = p.file("x.zth")});
    Settings::set("DataSheetOptions", "SelDataSheet", sample);

    auto& w = openWindow();
    ASSERT_EQ(w.rowCount(), 3);  // the recycler entry is not listed
    EXPECT_EQ(w.selectedKey(), sample);
    EXPECT_EQ(w.itemIconId(working), ListIcon::Normal);
    EXPECT_EQ(w.itemIconId(sample), ListIcon::Sample);
    EXPECT_EQ(w.itemIconId(missing), ListIcon::FileMissing);

    const QStringList headers = {"账套代号", "账套名称", "状态",     "大小",    "修改日期",
                                 "最近备份", "创建日期", "存储路径", "账套标识"};
    ASSERT_EQ(w.model()->columnCount(), headers.size());
    for (int i = 0; i < headers.size(); ++i)
        EXPECT_EQ(w.model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), headers[i]);

    using namespace ui::ListColumnIndex;
    const int row = w.rowOfKey(missing);
    EXPECT_EQ(w.cellText(row, Code), QStringLiteral("丢失-code"));
    EXPECT_EQ(w.cellText(row, Status), QStringLiteral("文件丢失"));
    EXPECT_EQ(w.cellText(row, Size), QStringLiteral("0.00 MB"));
    EXPECT_EQ(w.cellText(row, Modified), QString());    // no file, no modification date
    EXPECT_EQ(w.cellText(row, LastBackup), QString());  // never backed up
    EXPECT_EQ(w.cellText(row, Guid), missing);
    EXPECT_EQ(w.itemStatus(working), QStringLiteral("正常"));
    EXPECT_EQ(w.itemStatus(sample), QStringLiteral("正常"));

    EXPECT_TRUE(clickTool(w, ListTool::IncludeRecycel));
    EXPECT_EQ(w.rowCount(), 4);
    EXPECT_EQ(w.itemIconId(recycled), ListIcon::Recycler);
    EXPECT_EQ(w.itemStatus(recycled), QStringLiteral("回收站"));
}

TEST_F(ListWindowTest, StaleRememberedDataSheetSelectsTheFirstItem) {
    const QString first = registerSheet({.name = "甲"});
    registerSheet({.name = "乙"});
    Settings::set("DataSheetOptions", "SelDataSheet", "0123456789ABCDEF0123456789ABCDEF");
    auto& w = openWindow();
    EXPECT_EQ(w.selectedKey(), first);
}

TEST_F(ListWindowTest, FourKeyChordShowsAndHidesHiddenDataSheets) {
    registerSheet({.name = "公开"});
    const QString hidden = registerSheet({.name = "隐藏", .hidden = true});
    auto& w = openWindow();
    ASSERT_EQ(w.rowCount(), 1);

    // Two of the three modifiers, or M alone, do nothing.
    press(w.list(), Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    press(w.list(), Qt::Key_M, Qt::NoModifier);
    EXPECT_EQ(w.rowCount(), 1);

    press(w.list(), Qt::Key_M, kFourKeys);
    EXPECT_TRUE(w.showHidden());
    EXPECT_EQ(w.rowCount(), 2);
    EXPECT_NE(w.itemIconId(hidden), 0);
    EXPECT_EQ(w.itemStatus(hidden), QStringLiteral("已隐藏"));

    press(w.btnOk, Qt::Key_M, kFourKeys);  // anywhere in the window
    EXPECT_FALSE(w.showHidden());
    EXPECT_EQ(w.rowCount(), 1);
}

TEST_F(ListWindowTest, DeleteKeyDeletesOnlyInAClientInstallation) {
    registerSheet({.name = "删我"});
    registerSheet({.name = "删链", .clientVersion = "1.0"});
    {
        auto& w = openWindow();
        press(w.list(), Qt::Key_Delete, Qt::NoModifier);
        EXPECT_TRUE(host.messages.empty());
        window.reset();
    }
    gMainProKind = 3;
    auto& w = openWindow();
    host.taskAnswers.push_back(MsgBoxResult{0, false, TaskButton::Cancel, 0});
    press(w.list(), Qt::Key_Delete, Qt::NoModifier);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.front().title, QStringLiteral("确认删除账套链接"));
    EXPECT_EQ(w.rowCount(), 1);  // cancelled
}

TEST_F(ListWindowTest, DeletingIntoTheRecyclerExplainsHowToUndo) {
    registerSheet({.name = "旧账"});
    auto& w = openWindow();
    // OK with "放入回收站" ticked.
    host.taskAnswers.push_back(MsgBoxResult{0, true, TaskButton::Ok, 0});
    EXPECT_TRUE(clickTool(w, ListTool::Del));
    EXPECT_TRUE(w.list()->isHidden());  // the book is empty again: the large buttons
    ASSERT_FALSE(host.messages.empty());
    const auto& done = host.last();
    EXPECT_EQ(done.title, QStringLiteral("系统提示"));
    EXPECT_EQ(done.icon, MsgIcon::Exclamation);
    EXPECT_TRUE(
        done.text.startsWith(QStringLiteral("删除选定账套“旧账”顺利完成。\r\n\r\n可以通过点击")))
        << done.text.toStdString();
}

TEST_F(ListWindowTest, RestoreOpensTheWizardAndUndoOfARecycledEntryDoesNot) {
    installMainProgram();
    installFakeWizard();
    // A data-sheet file that is not registered goes to the restore wizard with that file.
    const QString zthFile = makeSheetFile(p.file("elsewhere/旧.zth"));
    {
        DataSheet own;
        own.setName("旧");
        own.setPath(zthFile);
        auto c = db::Connection::openUnchecked(zthFile, false);
        own.Save(*c);
    }
    const QString bak = registerSheet(
        {.name = "怪", .withFile = false, .recyclerFile = p.file("DataBook/Recycler/怪.bak")});
    auto& w = openWindow();
    host.fileAnswers = {zthFile};
    EXPECT_TRUE(clickRestoreBrowsing(w));
    ASSERT_EQ(wizards.size(), 1u) << host.texts().join("\n").toStdString();
    EXPECT_EQ(wizards[0]->kind, ui::CfgKind::Restore);
    EXPECT_EQ(wizards[0]->tmplPath, zthFile);
    ASSERT_TRUE(wizards[0]->source);
    EXPECT_EQ(wizards[0]->source->Name(), QStringLiteral("旧"));
    // While the wizard is open the create buttons wait: the band cannot be opened, and the
    // wizard tools only raise it.
    EXPECT_FALSE(w.btnSheetCreate->isEnabled());
    EXPECT_FALSE(clickTool(w, ListTool::Blank));
    w.ActiveBar21_ToolClick(ListTool::Blank);
    EXPECT_EQ(wizards.size(), 1u);
    w.fDataSheetCfg_QuitForm(ui::CfgKind::Restore);
    EXPECT_TRUE(w.btnSheetCreate->isEnabled());
    EXPECT_EQ(w.wizard(), nullptr);

    // A recycled entry is undone in place, whatever its file is called: here the recycled file
    // is gone, and the record says so.
    EXPECT_TRUE(clickTool(w, ListTool::IncludeRecycel));
    host.clear();
    w.selectRow(0);
    ASSERT_EQ(w.selectedKey(), bak);
    EXPECT_TRUE(clickTool(w, ListTool::UndoDel));
    EXPECT_EQ(wizards.size(), 1u);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.last().text, QStringLiteral("回收站未发现此账套"));
    EXPECT_EQ(host.last().title, QStringLiteral("文件丢失"));
}

TEST_F(ListWindowTest, FailedOpenOfAMissingFileMarksTheItem) {
    installMainProgram();
    const QString guid = registerSheet({.name = "将丢"});
    auto& w = openWindow();
    ASSERT_EQ(w.itemIconId(guid), ListIcon::Normal);
    QFile::remove(p.file("DataBook/DataSheets/将丢.zth"));
    EXPECT_TRUE(doubleClickCurrentRow(w));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.itemIconId(guid), ListIcon::FileMissing);
    EXPECT_EQ(host.last().title, QStringLiteral("账套丢失"));
    EXPECT_EQ(Settings::get("DataSheetOptions", "SelDataSheet"), guid);
}

TEST_F(ListWindowTest, WindowStaysOpenWhenTheMainProgramIsMissing) {
    const QString guid = registerSheet({.name = "无主"});
    auto& w = openWindow();
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.itemIconId(guid), ListIcon::Normal);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_TRUE(host.last().text.contains(QStringLiteral("Marlow.exe")))
        << host.last().text.toStdString();
}

TEST_F(ListWindowTest, SuccessfulOpenClosesTheWindow) {
    installMainProgram();
    registerSheet({.name = "开"});
    auto& w = openWindow();
    w.btnOk->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(host.messages.empty()) << host.texts().join("\n").toStdString();
}

TEST_F(ListWindowTest, OpeningWithNothingSelectedDoesNothing) {
    registerSheet({.name = "甲"});
    auto& w = openWindow();
    w.clearSelection();
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(Settings::get("DataSheetOptions", "SelDataSheet"), QString());
}

TEST_F(ListWindowTest, BackupChecksTheSelection) {
    registerSheet({.name = "无档", .withFile = false});
    auto& w = openWindow();
    EXPECT_TRUE(clickTool(w, ListTool::Backup));
    EXPECT_EQ(host.last().text, QStringLiteral("所选账套的物理文件已经无效或不存在"));
    w.clearSelection();
    EXPECT_TRUE(clickTool(w, ListTool::Backup));
    EXPECT_EQ(host.last().text, QStringLiteral("请选择要备份的账套"));
}

TEST_F(ListWindowTest, BackupAsksForAFolderAndWritesAVerifiedCopy) {
    registerSheet({.name = "备份我"});
    auto& w = openWindow();
    QDir().mkpath(p.file("backups"));
    host.folderAnswers = {p.file("backups")};
    EXPECT_TRUE(clickTool(w, ListTool::Backup));
    const QStringList written = QDir(p.file("backups")).entryList({"*.ztk"}, QDir::Files);
    ASSERT_EQ(written.size(), 1) << host.texts().join("\n").toStdString();
    EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("账套“备份我”已备份到文件：")));
    EXPECT_EQ(Settings::get("dbCfg", "BackupDeftPath"), p.file("backups"));
    EXPECT_EQ(host.busyDepth, 0);
    // Cancelling the folder dialog writes nothing.
    host.clear();
    EXPECT_TRUE(clickTool(w, ListTool::Backup));
    EXPECT_EQ(QDir(p.file("backups")).entryList({"*.ztk"}, QDir::Files), written);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.last().kind, RecordedMessage::Folder);
}

TEST_F(ListWindowTest, LocatingAMissingFileMarksTheItem) {
    const QString guid = registerSheet({.name = "寻"});
    auto& w = openWindow();
    EXPECT_TRUE(clickTool(w, ListTool::OpenFolder));
    EXPECT_EQ(host.revealed.size(), 1);
    QFile::remove(p.file("DataBook/DataSheets/寻.zth"));
    EXPECT_TRUE(clickTool(w, ListTool::OpenFolder));
    EXPECT_EQ(w.itemIconId(guid), ListIcon::FileMissing);
}

TEST_F(ListWindowTest, CreateCommandsNeedTheMainProgramAndOpenTheWizard) {
    installFakeWizard();
    auto& w = openWindow();
    w.btnNewCreate->click();
    EXPECT_TRUE(wizards.empty());  // no main program: the locator said so
    EXPECT_TRUE(host.last().text.contains(QStringLiteral("Marlow.exe")));

    installMainProgram();
    w.btnSampleCreate->click();
    ASSERT_EQ(wizards.size(), 1u);
    EXPECT_EQ(wizards[0]->kind, ui::CfgKind::Sample);
    EXPECT_FALSE(w.btnNewCreate->isEnabled());
}

TEST_F(ListWindowTest, ErrorsOfACommandReachTheErrorReportWithTheirPath) {
    installMainProgram();
    std::shared_ptr<FakeWizard> failing = std::make_shared<FakeWizard>();
    failing->initThrows = true;
    QPointer<QWidget> failingWindow = failing->widget;
    ui::setDataSheetWizardFactory([&](QWidget*) { return failing.get(); });
    auto& w = openWindow();
    QTest::mouseClick(w.btnNewCreate, Qt::LeftButton);
    ASSERT_FALSE(host.messages.empty());
    const auto& r = host.last();
    ASSERT_EQ(r.kind, RecordedMessage::ErrorReport);
    EXPECT_EQ(r.errorNumber, ErrNo::PermissionDenied);
    EXPECT_EQ(r.errorSource,
              QStringLiteral("frmDataSheetCfg.Init.frmDataSheetsList.MnuClick_CreateDataSheet"
                             ".frmDataSheetsList.btnNewCreate_Click"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.btnNewCreate->isEnabled());
    EXPECT_EQ(w.wizard(), nullptr);  // the half-made wizard is unloaded
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(failingWindow.isNull());
}

TEST_F(ListWindowTest, HelpShowsTheClientLinkTopicOnlyForAnEmptyClientList) {
    QDir().mkpath(p.file("Help"));
    QFile page(p.file("Help/100004.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h1>client</h1></body></html>");
    page.close();
    auto viewer = [](QWidget& w) { return w.findChild<QDialog*>(QStringLiteral("helpViewer")); };
    {
        auto& w = openWindow();
        w.btnHelp->click();
        EXPECT_EQ(viewer(w), nullptr);
        window.reset();
    }
    gMainProKind = 3;
    auto& w = openWindow();
    w.btnHelp->click();
    ASSERT_NE(viewer(w), nullptr);
    EXPECT_TRUE(viewer(w)->isVisible());
}

TEST_F(ListWindowTest, UndoDeleteIntoAVanishedFolderAsksTheWindowForOne) {
    // A recycled backup (".ztk") whose old folder is gone: the record asks the window, which
    // browses for a folder; cancelling leaves everything as it was.
    const QString recycled = makeSheetFile(p.file("DataBook/Recycler/远.ztk"));
    const QString guid = registerSheet({.name = "远", .withFile = false, .recyclerFile = recycled});
    auto& w = openWindow();
    EXPECT_TRUE(clickTool(w, ListTool::IncludeRecycel));
    ASSERT_EQ(w.selectedKey(), guid);
    QDir(p.file("DataBook/DataSheets")).removeRecursively();
    EXPECT_TRUE(clickTool(w, ListTool::UndoDel));
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.front().kind, RecordedMessage::Folder);
    EXPECT_EQ(host.messages.front().title, QStringLiteral("选择账套存放文件夹"));
    EXPECT_TRUE(QFileInfo::exists(recycled));
    EXPECT_EQ(w.itemIconId(guid), ListIcon::Recycler);
}

TEST_F(ListWindowTest, ClientCreateAsksForTheServerDataSheetFirst) {
    gMainProKind = 3;
    QFile::copy(QStringLiteral("/bin/true"), p.file("Wexford.exe"));
    installFakeWizard();
    auto& w = openWindow();
    QTest::mouseClick(w.btnNewCreate, Qt::LeftButton);  // the user cancels the file dialog
    EXPECT_TRUE(wizards.empty());
    ASSERT_FALSE(host.messages.empty());
    const auto& ask = host.last();
    EXPECT_EQ(ask.kind, RecordedMessage::File);
    EXPECT_EQ(
        ask.title,
        QStringLiteral("打开服务器共享账套 (请在已挂载的网络共享文件夹中查找服务器计算机的账套)"));
    EXPECT_EQ(ask.text, QStringLiteral("岱衡服务器账套(*.zth)|*.zth"));
}

TEST_F(ListWindowTest, ClientTitlesFollowTheListAfterALinkIsMadeAndAfterTheLastIsDeleted) {
    gMainProKind = 3;
    QFile::copy(QStringLiteral("/bin/true"), p.file("Wexford.exe"));
    const QString server = makeSheetFile(p.file("Server/共享.zth"));
    install::createClientBlankFile(p.file("DataBook/DataSheetTmpls/client_blank.ztt"));
    {
        DataSheet s;
        s.setName(QStringLiteral("共享"));
        s.setCode(QStringLiteral("S01"));
        s.setPath(server);
        auto c = db::Connection::openUnchecked(server, false);
        s.Save(*c);
    }
    installFakeWizard();
    auto& w = openWindow();
    ASSERT_EQ(w.lblTitle->text(), QStringLiteral("请创建一个到服务器共享账套的链接"));

    // The link wizard registers the link and closes; the list reloads with it.
    host.fileAnswers.push_back(server);
    QTest::mouseClick(w.btnNewCreate, Qt::LeftButton);
    ASSERT_EQ(wizards.size(), 1u);
    ASSERT_NE(w.wizard(), nullptr);
    const QString guid = registerSheet({.name = "链接", .clientVersion = "1.0"});
    gDataBook->SearchDataSheets(false, false, QString());
    wizards[0]->current = gDataBook->item(guid);
    ASSERT_TRUE(wizards[0]->current);
    ASSERT_TRUE(wizards[0]->QuitForm);
    wizards[0]->QuitForm(ui::CfgKind::Blank);
    EXPECT_FALSE(w.list()->isHidden());
    EXPECT_EQ(w.lblTitle->text(), QStringLiteral("请选择账套链接"));
    EXPECT_EQ(w.lblSmlTitle->text(),
              QStringLiteral("客户端计算机不存储业务数据，因此你必须链接到服务器账套。"));

    // Deleting the only link brings the first-link titles back.
    host.messages.clear();
    host.taskAnswers.push_back(MsgBoxResult{0, false, TaskButton::Ok, 0});
    press(w.list(), Qt::Key_Delete, Qt::NoModifier);
    ASSERT_EQ(w.rowCount(), 0) << host.last().text.toStdString();
    EXPECT_EQ(w.lblTitle->text(), QStringLiteral("请创建一个到服务器共享账套的链接"));
    EXPECT_TRUE(w.lblSmlTitle->text().startsWith(QStringLiteral("未发现可用的账套链接！")));
}

TEST_F(ListWindowTest, RestoreAsksForABackupOrDataSheetFile) {
    auto& w = openWindow();
    EXPECT_TRUE(clickRestoreBrowsing(w));
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.last().kind, RecordedMessage::File);
    EXPECT_EQ(host.last().text,
              QStringLiteral("岱衡备份账套(*.ztk;*.zth;*.bak)|*.ztk;*.zth;*.bak"));
    // Cancelled: nothing restored, but the list is shown instead of the create buttons.
    EXPECT_FALSE(w.list()->isHidden());
}

}  // namespace
}  // namespace ds::test
