// The client link manager as its user meets it, through the window: a server file that moved, a
// link deleted, a link pointed at the moved server file again, a server sheet linked twice, the
// link wizard from the keyboard, and help.
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>
#include <QThread>

#include "ClientWindowFixture.h"
#include "databook/links/LinkStatus.h"
#include "databook/links/LinkTables.h"
#include "platform/Settings.h"
#include "support/ListInput.h"
#include "ui/dialogs/MarkupButton.h"

namespace ds::test {
namespace {

using ui::frmDataSheetCfg;
namespace WizardPage = ui::WizardPage;
namespace ListIcon = ui::ListIcon;

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ClientLinkManagerTest : public ClientWindowFixture {
  protected:
    void SetUp() override {
        ClientWindowFixture::SetUp();
        linkPath = linkFolder + QStringLiteral("/总部账套.ztc");
    }
    // A link to the server sheet, made as the link wizard makes it; returns its GUID.
    QString makeLink() {
        auto c = linkCreator();
        QString guid;
        EXPECT_EQ(c->SaveDataSheet(guid, serverPath), 0) << host.texts().join('\n').toStdString();
        host.clear();
        return c->DataSheet()->DataSheetGUID();
    }
    // The server's share moved: the data sheet is now elsewhere.
    QString moveServer() {
        const QString moved = folder.file("moved-share");
        QDir().mkpath(moved);
        const QString to = moved + QStringLiteral("/总部账套.zth");
        EXPECT_TRUE(QFile::rename(serverPath, to));
        return to;
    }
    // The server files the link file points at, each once.
    QString dataSources() {
        return LinkCatalogue::FileSources(LinkCatalogue::Read(linkPath)).join('|');
    }
    int countTitled(const QString& title) const {
        int n = 0;
        for (const auto& m : host.messages) n += m.title == title ? 1 : 0;
        return n;
    }
    // The main-program stand-in writes one line per start into the program folder.
    QByteArray waitForMainProgram() {
        QDeadlineTimer limit(20000);
        while (!limit.hasExpired()) {
            const QByteArray b = bytesOf(folder.file("mainpro.log"));
            if (b.endsWith('\n')) return b;
            QThread::msleep(20);
        }
        return {};
    }

    void expectServerUnavailable(bool moved, const QString& reason);

    QString linkPath;
};

// The server file moved away, or replaced by a file that is no data sheet: the sound link file is
// never called damaged, and the user learns which server file is at fault.
void ClientLinkManagerTest::expectServerUnavailable(bool moved, const QString& reason) {
    const QString guid = makeLink();
    const QByteArray serverBytes = bytesOf(serverPath);
    if (moved) {
        moveServer();
    } else {
        QFile f(serverPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a data sheet at all");
    }
    auto& w = openList();
    EXPECT_EQ(w.itemIconId(guid), ListIcon::ServerUnavailable);
    EXPECT_TRUE(w.lblServerFile->text().contains(serverPath))
        << w.lblServerFile->text().toStdString();
    EXPECT_TRUE(w.lblServerFile->text().contains(QStringLiteral("服务器账套不可用")));

    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    ASSERT_EQ(host.messages.size(), 1u) << host.texts().join('\n').toStdString();
    EXPECT_EQ(host.last().title, QStringLiteral("服务器账套不可用"));
    EXPECT_TRUE(host.last().text.contains(serverPath));
    EXPECT_TRUE(host.last().text.contains(reason)) << host.last().text.toStdString();
    EXPECT_TRUE(host.last().text.contains(QStringLiteral("本机的链接文件完好")));
    EXPECT_EQ(countTitled(QStringLiteral("文件格式错误")), 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.itemIconId(guid), ListIcon::ServerUnavailable);
    EXPECT_FALSE(QFileInfo::exists(folder.file("mainpro.log")));
    EXPECT_TRUE(QFileInfo::exists(linkPath));

    // The server file back in place: an ordinary link again.
    list.reset();
    QFile::remove(serverPath);
    QFile back(serverPath);
    ASSERT_TRUE(back.open(QIODevice::WriteOnly));
    back.write(serverBytes);
    back.close();
    auto& again = openList();
    EXPECT_EQ(again.itemIconId(guid), ListIcon::ClientLink);
    EXPECT_FALSE(again.lblServerFile->text().contains(QStringLiteral("不可用")));
}

TEST_F(ClientLinkManagerTest, AMovedServerFileShowsOnLoadAndIsReportedOnceByName) {
    expectServerUnavailable(true, QStringLiteral("不存在或已被移动"));
}

TEST_F(ClientLinkManagerTest, AServerFileReplacedByAnotherFileIsReportedAsUnusable) {
    expectServerUnavailable(false, QStringLiteral("文件已经损坏或者不是岱衡账套文件"));
}

TEST_F(ClientLinkManagerTest, DeletingALinkRemovesOnlyTheLinkFileAndSaysSo) {
    makeLink();
    const QByteArray serverBytes = bytesOf(serverPath);
    auto& w = openList();
    // The client window offers no recycler: nothing may point the user there.
    EXPECT_FALSE(w.tool(ListTool::UndoDel)->isVisible());
    EXPECT_FALSE(w.tool(ListTool::Others)->isVisible());

    EXPECT_TRUE(clickTool(w, ListTool::Del));
    ASSERT_EQ(host.messages.size(), 2u) << host.texts().join('\n').toStdString();
    const auto& question = host.messages.front();
    EXPECT_EQ(question.kind, RecordedMessage::Task);
    EXPECT_EQ(question.title, QStringLiteral("确认删除账套链接"));
    EXPECT_TRUE(question.verificationText.isEmpty());  // no "放入回收站" box
    EXPECT_TRUE(question.text.contains(linkPath));
    EXPECT_TRUE(question.text.contains(serverPath));
    EXPECT_TRUE(question.text.contains(QStringLiteral("全部业务数据不受影响")));
    EXPECT_FALSE(question.text.contains(QStringLiteral("撤消删除")));
    const auto& done = host.last();
    EXPECT_EQ(done.text, LinkStatus::LinkDeletedText(QStringLiteral("总部账套")));
    EXPECT_FALSE(done.text.contains(QStringLiteral("其他操作")));
    EXPECT_FALSE(done.text.contains(QStringLiteral("撤消删除")));

    EXPECT_FALSE(QFileInfo::exists(linkPath));
    EXPECT_EQ(bytesOf(serverPath), serverBytes);
    EXPECT_TRUE(QDir(ctl.DataRecyclerFolder()).isEmpty());
    EXPECT_EQ(w.rowCount(), 0);
    EXPECT_FALSE(w.btnNewCreate->isHidden());
}

TEST_F(ClientLinkManagerTest, RelinkPointsTheSameLinkAtTheMovedServerFile) {
    const QString guid = makeLink();
    const int links = static_cast<int>(LinkCatalogue::Read(linkPath).size());
    const QString moved = moveServer();
    auto& w = openList();
    ASSERT_EQ(w.itemIconId(guid), ListIcon::ServerUnavailable);
    EXPECT_TRUE(w.bndDtOp->actions().contains(w.tool(ListTool::Relink)));
    EXPECT_TRUE(w.popRightMenu->actions().contains(w.tool(ListTool::Relink)));

    host.fileAnswers = {moved};
    EXPECT_TRUE(clickTool(w, ListTool::Relink));
    ASSERT_EQ(host.messages.size(), 2u) << host.texts().join('\n').toStdString();
    EXPECT_EQ(host.messages.front().kind, RecordedMessage::File);
    EXPECT_TRUE(host.messages.front().title.contains(QStringLiteral("网络共享")));
    EXPECT_TRUE(host.last().text.contains(moved)) << host.last().text.toStdString();

    EXPECT_EQ(w.selectedKey(), guid);
    EXPECT_EQ(w.itemIconId(guid), ListIcon::ClientLink);
    EXPECT_TRUE(w.lblServerFile->text().contains(moved));
    EXPECT_EQ(w.rowCount(), 1);
    EXPECT_EQ(w.cellText(0, 1), QStringLiteral("总部账套"));
    EXPECT_EQ(dataSources(), moved);
    EXPECT_EQ(static_cast<int>(LinkCatalogue::Read(linkPath).size()), links);
    // Reads through the link reach the moved server file.
    auto conn = ctl.OpenLinkDataSheet(linkPath);
    ASSERT_TRUE(conn);
    EXPECT_EQ(conn->scalar("SELECT Name FROM System_DataSheet").toString(),
              QStringLiteral("总部账套"));
}

TEST_F(ClientLinkManagerTest, ARefusedServerFileLeavesTheLinkAsItWas) {
    const QString guid = makeLink();
    const QString garbage = writeFile(QStringLiteral("garbage.zth"), "garbage");
    auto& w = openList();
    const QByteArray before = bytesOf(linkPath);
    host.fileAnswers = {garbage};
    EXPECT_TRUE(clickTool(w, ListTool::Relink));
    EXPECT_EQ(host.last().title, QStringLiteral("无法重新链接"));
    EXPECT_TRUE(host.last().text.contains(garbage));
    EXPECT_EQ(bytesOf(linkPath), before);
    EXPECT_EQ(dataSources(), serverPath);
    EXPECT_EQ(w.itemIconId(guid), ListIcon::ClientLink);
}

TEST_F(ClientLinkManagerTest, LinkingALinkedServerSheetOffersTheExistingLink) {
    const QString guid = makeLink();
    auto& w = openList();
    int wizards = 0;
    ui::setModalHook([&](QDialog& d) {
        if (auto* wz = dynamic_cast<frmDataSheetCfg*>(&d)) {
            ++wizards;
            wz->btnCancel()->click();
        }
    });
    // Cancel: nothing happens. No: a second link all the same (the wizard comes up).
    struct Case {
        MsgAnswer answer;
        int wizards;
    } cases[] = {{MsgAnswer::Cancel, 0}, {MsgAnswer::No, 1}};
    for (const Case& c : cases) {
        host.clear();
        wizards = 0;
        host.fileAnswers = {serverPath};
        host.boxAnswers = {c.answer};
        EXPECT_TRUE(clickTool(w, ListTool::Blank));
        EXPECT_EQ(wizards, c.wizards);
        ASSERT_GE(host.messages.size(), 2u);
        const auto& q = host.messages.at(1);
        EXPECT_EQ(q.title, QStringLiteral("服务器账套已经链接"));
        EXPECT_TRUE(q.text.contains(linkPath));
        EXPECT_TRUE(q.text.contains(serverPath));
        EXPECT_EQ(w.rowCount(), 1);
    }

    // Yes: the existing link is opened, which starts the main program on it.
    host.clear();
    wizards = 0;
    host.fileAnswers = {serverPath};
    host.boxAnswers = {MsgAnswer::Yes};
    EXPECT_TRUE(clickTool(w, ListTool::Blank));
    EXPECT_EQ(wizards, 0);
    EXPECT_TRUE(waitForMainProgram().contains(linkPath.toUtf8()));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Settings::get("DataSheetOptions", "SelDataSheet"), guid);
}

TEST_F(ClientLinkManagerTest, TheLinkWizardSpeaksOfTheServerSheetAndWorksFromTheKeyboard) {
    {
        // A sample data sheet on the server: its links are sample links.
        auto s = db::Connection::openUnchecked(serverPath, false);
        s->execute("UPDATE System_DataSheet SET SheetType=?", {DataSheet::GetCreateSheetType(2)});
    }
    auto& w = openList();
    QString title, type, server, focusOnFolderPage;
    QStringList tabbed;
    QString typed;
    ui::setModalHook([&](QDialog& d) {
        auto* wz = dynamic_cast<frmDataSheetCfg*>(&d);
        if (!wz) return;
        title = wz->windowTitle();
        QApplication::setActiveWindow(wz);
        wz->btnNext()->click();
        ASSERT_EQ(wz->CurStep(), WizardPage::Folder);
        QCoreApplication::processEvents();
        QWidget* f = QApplication::focusWidget();
        focusOnFolderPage = f ? f->objectName() : QString();
        // Typing goes into the folder field; Tab walks the page, then the buttons.
        wz->txtNewDBSaveTo()->clear();
        for (QChar ch : linkFolder) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        }
        typed = wz->txtNewDBSaveTo()->text();
        for (int i = 0; i < 4; ++i) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &tab);
            tabbed << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                   : QString());
        }
        wz->btnNext()->click();
        type = wz->lblDetSheetType()->text();
        server =
            wz->lblDetServerFile()->isVisibleTo(wz) ? wz->lblDetServerFile()->text() : QString();
        wz->btnNext()->click();  // Finish
        if (wz->CurStep() == WizardPage::Done) wz->btnOk()->click();
    });
    host.fileAnswers = {serverPath};
    EXPECT_TRUE(clickTool(w, ListTool::Blank));

    EXPECT_EQ(title, QStringLiteral("账套链接向导"));
    EXPECT_EQ(focusOnFolderPage, QStringLiteral("txtNewDBSaveTo"));
    EXPECT_EQ(typed, linkFolder);
    ASSERT_EQ(tabbed.size(), 4);
    EXPECT_EQ(tabbed.at(0), QStringLiteral("btnSheetSavePath"));
    EXPECT_TRUE(tabbed.mid(1).contains(QStringLiteral("btnNext")));
    EXPECT_EQ(type, QStringLiteral("示例账套"));
    EXPECT_EQ(server, serverPath);
    // The link is stored as what it links to.
    ASSERT_EQ(w.rowCount(), 1) << host.texts().join('\n').toStdString();
    EXPECT_EQ(gDataBook->item(w.selectedKey())->SheetType(), QStringLiteral("示例账套"));
    EXPECT_EQ(w.itemIconId(w.selectedKey()), ListIcon::Sample);
    EXPECT_TRUE(QFileInfo::exists(linkPath));
}

TEST_F(ClientLinkManagerTest, HelpAnswersWithALinkListedAndInTheLinkWizard) {
    makeLink();
    auto& w = openList();
    auto shownPage = [](QWidget& owner) {
        auto* viewer = owner.findChild<QDialog*>(QStringLiteral("helpViewer"));
        if (!viewer || !viewer->isVisible()) return QString();
        return viewer->findChild<QTextBrowser*>(QStringLiteral("helpBrowser"))
            ->source()
            .toLocalFile();
    };
    ASSERT_EQ(w.rowCount(), 1);
    w.btnHelp->click();
    EXPECT_TRUE(shownPage(w).endsWith(QStringLiteral("/Help/100004.html")));

    QString inWizard;
    ui::setModalHook([&](QDialog& d) {
        auto* wz = dynamic_cast<frmDataSheetCfg*>(&d);
        if (!wz) return;
        wz->btnHelp()->click();
        inWizard = shownPage(*wz);
        wz->btnCancel()->click();
    });
    const QString other = folder.file("server/分店账套.zth");
    makeServerSheet(QStringLiteral("分店账套"), QStringLiteral("002"));
    host.fileAnswers = {other};
    EXPECT_TRUE(clickTool(w, ListTool::Blank));
    EXPECT_TRUE(inWizard.endsWith(QStringLiteral("/Help/100004.html"))) << inWizard.toStdString();

    // The page tells what the program does now.
    const QString page = QString::fromUtf8(bytesOf(folder.file("Help/100004.html")));
    for (const char* said : {"重新链接", "删除链接", "服务器账套不可用", "服务器账套已经链接",
                             "修改账套链接文件存储路径"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(said))) << said;
    EXPECT_FALSE(page.contains(QStringLiteral("不能连接到服务器")));
    EXPECT_FALSE(page.contains(QStringLiteral("系统选项（客户端不能修改）")));
}

TEST_F(ClientLinkManagerTest, AServerFileThatIsNoDataSheetIsRefusedByName) {
    makeLink();  // its link file is offered as a server file below
    const QString garbage = writeFile(QStringLiteral("garbage.zth"), "garbage");
    auto& w = openList();
    bool shown = false;
    ui::setModalHook([&](QDialog& d) { shown = shown || dynamic_cast<frmDataSheetCfg*>(&d); });
    for (const QString& offered : {garbage, linkPath}) {
        SCOPED_TRACE(offered.toStdString());
        host.clear();
        host.fileAnswers = {offered};
        EXPECT_TRUE(clickTool(w, ListTool::Blank));
        EXPECT_FALSE(shown);
        ASSERT_FALSE(host.messages.empty());
        EXPECT_TRUE(host.last().text.contains(QStringLiteral("服务器账套文件“") + offered))
            << host.last().text.toStdString();
        EXPECT_FALSE(host.last().text.contains(QStringLiteral("系统无法启动")));
    }
}

}  // namespace
}  // namespace ds::test
