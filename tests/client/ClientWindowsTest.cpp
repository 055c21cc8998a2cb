// A client installation through its windows: the link manager's list, the link command with its
// server-file question, the read-only link wizard and the new link in the list with its icon.
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>

#include "ClientWindowFixture.h"
#include "support/ListInput.h"
#include "ui/dialogs/MarkupButton.h"

namespace ds::test {
namespace {

using ui::frmDataSheetCfg;
namespace WizardPage = ui::WizardPage;

class ClientWindowsTest : public ClientWindowFixture {};

// What the link wizard showed, noted while it was up.
struct WizardSeen {
    bool shown = false;
    bool modal = false;
    QStringList titles;  // page captions as Next walks
    std::vector<int> pages;
    QString saveToLabel;
    QString firstDescription;
    bool sheetGroupEnabled = true, bizGroupEnabled = true, remarkEnabled = true;
    QString name, company;
    int endPage = -1;
    QString status;
    QStringList progress;
};

// Notes the status line (and the title) each time the wizard repaints it.
class StatusWatch : public QObject {
  public:
    StatusWatch(QLabel* status, QLabel* title) : m_status(status), m_title(title) {
        status->installEventFilter(this);
    }
    ~StatusWatch() override { m_status->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            const QString line = m_status->text() + QLatin1Char('|') + m_title->text();
            if (seen.isEmpty() || seen.last() != line) seen << line;
        }
        return false;
    }
    QStringList seen;

  private:
    QLabel* m_status;
    QLabel* m_title;
};

TEST_F(ClientWindowsTest, LinkCommandAsksForTheServerSheetAndShowsTheReadOnlyLinkWizard) {
    auto& w = openList();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("岱衡客户端账套链接器"));
    EXPECT_EQ(w.tool(ListTool::Blank)->text(), QStringLiteral("创建链接账套"));

    WizardSeen seen;
    ui::setModalHook([&](QDialog& d) {
        auto* wz = dynamic_cast<frmDataSheetCfg*>(&d);
        if (!wz) return;
        seen.shown = true;
        seen.modal = true;
        seen.pages.push_back(wz->CurStep());
        seen.titles << wz->lblTitle()->text();
        seen.firstDescription = wz->lblSmlTitle()->text();
        seen.sheetGroupEnabled = wz->fraSheetInfo()->isEnabled();
        seen.bizGroupEnabled = wz->fraBizInfo()->isEnabled();
        seen.remarkEnabled = wz->txtSheetRemark()->isEnabled();
        seen.name = wz->txtSheetName()->text();
        seen.company = wz->txtSheetCompany()->text();
        for (int i = 0; i < 6 && wz->CurStep() != WizardPage::Summary; ++i) {
            wz->btnNext()->click();
            seen.pages.push_back(wz->CurStep());
            seen.titles << wz->lblTitle()->text();
            if (wz->CurStep() == WizardPage::Folder) {
                seen.saveToLabel = wz->lblDBSaveTo()->text();
                wz->txtNewDBSaveTo()->setText(linkFolder);
            }
        }
        QCoreApplication::processEvents();  // let the window be exposed, so repaints paint
        StatusWatch watch(wz->lblCreateStatus(), wz->lblTitle());
        wz->btnNext()->click();  // Finish
        seen.progress = watch.seen;
        seen.endPage = wz->CurStep();
        seen.status = wz->lblCreateStatus()->text();
        if (wz->CurStep() == WizardPage::Done)
            wz->btnOk()->click();
        else
            wz->btnCancel()->click();
    });
    host.fileAnswers = {serverPath};
    EXPECT_TRUE(clickTool(w, ListTool::Blank));

    ASSERT_TRUE(seen.shown) << host.texts().join('\n').toStdString();
    EXPECT_EQ(seen.name, QStringLiteral("总部账套"));
    EXPECT_EQ(seen.company, QStringLiteral("青川医疗器械有限公司"));
    // Pages 1 (read-only), 4 and the summary; never the template, options or import pages.
    EXPECT_EQ(seen.pages, (std::vector<int>{WizardPage::SheetAndCompany, WizardPage::Folder,
                                            WizardPage::Summary}));
    EXPECT_EQ(seen.titles.value(0), QStringLiteral("浏览服务器共享账套信息"));
    EXPECT_EQ(seen.titles.value(1), QStringLiteral("修改账套链接文件存储路径"));
    EXPECT_TRUE(seen.firstDescription.startsWith(
        QStringLiteral("客户端计算机禁止对服务器账套资料进行编辑")));
    EXPECT_EQ(seen.saveToLabel, QStringLiteral("链接文件存储到："));
    EXPECT_FALSE(seen.sheetGroupEnabled);
    EXPECT_FALSE(seen.bizGroupEnabled);
    EXPECT_FALSE(seen.remarkEnabled);
    // While linking, the status line names each table in name order.
    QStringList expected;
    for (const QString& name : templateNames())
        expected << QStringLiteral("正在链接表 ") + name +
                        QStringLiteral("...|链接服务器账套中...");
    QStringList linking;
    for (const QString& line : seen.progress)
        if (line.startsWith(QStringLiteral("正在链接表 "))) linking << line;
    EXPECT_EQ(linking.size(), expected.size());
    EXPECT_TRUE(linking == expected) << linking.join('\n').toStdString();
    EXPECT_EQ(seen.endPage, WizardPage::Done)
        << host.texts().join('\n').toStdString() << seen.status.toStdString();

    // The new link is listed with the link icon.
    EXPECT_TRUE(QFileInfo::exists(linkFolder + QStringLiteral("/总部账套.ztc")));
    ASSERT_EQ(w.rowCount(), 1);
    EXPECT_EQ(w.itemIconId(w.selectedKey()), ui::ListIcon::ClientLink);
    EXPECT_FALSE(w.list()->isHidden());
    EXPECT_TRUE(w.btnNewCreate->isHidden());
}

TEST_F(ClientWindowsTest, HelpOnAnEmptyLinkListOpensTheLinkTopic) {
    auto& w = openList();
    ASSERT_EQ(w.rowCount(), 0);
    EXPECT_EQ(w.lblTitle->text(), QStringLiteral("请创建一个到服务器共享账套的链接"));
    QTest::mouseClick(w.btnHelp, Qt::LeftButton);
    auto* viewer = w.findChild<QDialog*>(QStringLiteral("helpViewer"));
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    auto* browser = viewer->findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->source().toLocalFile().endsWith(QStringLiteral("/Help/100004.html")));
}

TEST_F(ClientWindowsTest, ASecondLinkOfTheSameNameIsSentBackToTheFolderPage) {
    auto& w = openList();
    int endPage = -1;
    bool folderMarked = false;
    int runs = 0;
    ui::setModalHook([&](QDialog& d) {
        auto* wz = dynamic_cast<frmDataSheetCfg*>(&d);
        if (!wz) return;
        ++runs;
        for (int i = 0; i < 6 && wz->CurStep() != WizardPage::Summary; ++i) {
            wz->btnNext()->click();
            if (wz->CurStep() == WizardPage::Folder) wz->txtNewDBSaveTo()->setText(linkFolder);
        }
        wz->btnNext()->click();
        endPage = wz->CurStep();
        folderMarked = frmDataSheetCfg::IsMarked(wz->txtNewDBSaveTo());
        if (endPage == WizardPage::Done)
            wz->btnOk()->click();
        else
            wz->btnCancel()->click();
    });
    host.fileAnswers = {serverPath, serverPath};
    EXPECT_TRUE(clickTool(w, ListTool::Blank));
    ASSERT_EQ(endPage, WizardPage::Done);
    const QByteArray before = [&] {
        QFile f(linkFolder + QStringLiteral("/总部账套.ztc"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    host.clear();
    host.boxAnswers = {MsgAnswer::No};  // already linked: link it a second time all the same
    EXPECT_TRUE(clickTool(w, ListTool::Blank));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(endPage, WizardPage::Folder);
    EXPECT_TRUE(folderMarked);
    int sameName = 0;
    for (const auto& m : host.messages)
        if (m.kind == RecordedMessage::Box && m.title == QStringLiteral("账套文件同名")) ++sameName;
    EXPECT_EQ(sameName, 1) << host.texts().join('\n').toStdString();
    // The first link file is untouched and still the only one listed.
    QFile f(linkFolder + QStringLiteral("/总部账套.ztc"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(w.rowCount(), 1);
}

TEST_F(ClientWindowsTest, UninitialisedServerSheetOpensNoWizard) {
    {
        auto s = db::Connection::openUnchecked(serverPath, false);
        s->execute("DELETE FROM System_DataSheet");
    }
    auto& w = openList();
    bool shown = false;
    ui::setModalHook([&](QDialog& d) { shown = shown || dynamic_cast<frmDataSheetCfg*>(&d); });
    host.fileAnswers = {serverPath};
    EXPECT_TRUE(clickTool(w, ListTool::Blank));
    EXPECT_FALSE(shown);
    EXPECT_EQ(w.wizard(), nullptr);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.last().text, QStringLiteral("指定的服务器账套未经初始化，链接操作将被终止。"));
    EXPECT_TRUE(linkFolderEntries().isEmpty());
}

TEST_F(ClientWindowsTest, CancelledServerChoiceOpensNoWizard) {
    auto& w = openList();
    bool shown = false;
    ui::setModalHook([&](QDialog&) { shown = true; });
    EXPECT_TRUE(clickTool(w, ListTool::Blank));  // the file dialog is cancelled
    EXPECT_FALSE(shown);
    EXPECT_EQ(w.wizard(), nullptr);
    EXPECT_TRUE(linkFolderEntries().isEmpty());
}

}  // namespace
}  // namespace ds::test
