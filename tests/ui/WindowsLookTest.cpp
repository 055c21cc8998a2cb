// The windows as a user reads them: the list's columns at any width and its empty search, the
// backup chooser of 备份恢复, the file dialogs, help for every window, and the whole window on a
// 1024 × 768 screen at normal and double scale (a child run of this program on such a screen,
// which also writes the screenshots it looked at).
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>
#include <QTreeWidget>

#include "UiFixture.h"
#include "app/ServerInstallation.h"
#include "dbtools/BackupLog.h"
#include "dbtools/DBTool.h"
#include "installer/HelpPages.h"
#include "platform/ProgramFolder.h"
#include "support/BackupSheets.h"
#include "support/ListInput.h"
#include "ui/dialogs/frmBackupChooser.h"
#include "ui/dialogs/frmClearDataSheet.h"
#include "ui/host/FileDialogs.h"
#include "ui/host/Help.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/ScreenFit.h"
#include "ui/list/DataSheetListModel.h"
#include "ui/list/ListColumnWidths.h"
#include "ui/wizard/frmDataSheetCfg.h"

namespace ds::test {
namespace {

using ui::ColumnNeed;

// Types Chinese text as an input method commits it: key events that carry the text.
void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}
namespace Col = ui::ListColumnIndex;

TEST(ListColumnWidths, ColumnsGetTheirTextsRoomAndGiveWayByTier) {
    struct Case {
        const char* what;
        std::vector<ColumnNeed> needs;  // {natural, minimum, tier}
        int width;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"room to spare goes to the last column",
         {{100, 100, 3}, {50, 40, 0}, {80, 40, 1}},
         300,
         {100, 50, 150}},
        {"the lowest tier gives way first",
         {{100, 100, 3}, {200, 40, 0}, {80, 40, 1}},
         330,
         {100, 150, 80}},
        {"then the next tier, each column by what it can give",
         {{100, 100, 3}, {200, 40, 0}, {80, 40, 1}, {120, 40, 1}},
         300,
         {100, 40, 66, 94}},
        {"the minimums hold when nothing can give any more",
         {{100, 60, 3}, {200, 40, 0}},
         50,
         {60, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::ShareColumnWidths(c.needs, c.width), c.expected) << c.what;
}

class WindowsLook : public UiFixture {
  protected:
    static int textWidth(const QWidget* w, const QString& text) {
        return QFontMetrics(w->font()).horizontalAdvance(text);
    }
};

TEST_F(WindowsLook, ListColumnsShowTheirTextsAndTheCodeAndNameStayReadableAtTheSmallestSize) {
    for (const char* name : {"华东医疗器械", "南京分店", "测试"}) registerSheet({name});
    auto& w = openWindow();
    QTreeView* list = w.list();
    const auto widest = [&](int column) {
        int most = 0;
        for (int r = 0; r < w.rowCount(); ++r)
            most = std::max(most, textWidth(list, w.cellText(r, column)));
        return most;
    };
    // Wide enough for everything: each column has its texts' room, the status column its
    // longest status whatever the rows show, and an empty 最近备份 only its header's.
    w.resize(1800, 600);
    QApplication::processEvents();
    EXPECT_GE(list->columnWidth(Col::Status), textWidth(list, QStringLiteral("服务器账套不可用")));
    EXPECT_GE(list->columnWidth(Col::Path), widest(Col::Path));
    EXPECT_GE(list->columnWidth(Col::Name), widest(Col::Name));
    EXPECT_LT(list->columnWidth(Col::LastBackup), textWidth(list, "2026-12-31 23:59:59"));

    // At the smallest size the identifier and the path give way, not the code and the name.
    w.resize(w.minimumSize());
    QApplication::processEvents();
    EXPECT_GE(list->columnWidth(Col::Code), widest(Col::Code));
    EXPECT_GE(list->columnWidth(Col::Name), widest(Col::Name));
    EXPECT_GE(list->columnWidth(Col::Status), textWidth(list, QStringLiteral("服务器账套不可用")));
    EXPECT_LT(list->columnWidth(Col::Path), widest(Col::Path));
}

TEST_F(WindowsLook, ASearchThatFindsNothingSaysSoAndEscBringsTheListBack) {
    registerSheet({"总店"});
    registerSheet({"分店"});
    auto& w = openWindow();
    QLabel* note = nullptr;
    typeText(w.searchBox(), QStringLiteral("分"));
    note = w.noMatchNote();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(w.rowCount(), 1);
    EXPECT_FALSE(note->isVisible());

    typeText(w.searchBox(), QStringLiteral("公司"));
    EXPECT_EQ(w.rowCount(), 0);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(),
              QStringLiteral("没有与“分公司”相符的账套。\n按 Esc 清除搜索，显示全部 2 个账套。"));

    QTest::keyClick(w.searchBox(), Qt::Key_Escape);
    EXPECT_EQ(w.rowCount(), 2);
    EXPECT_FALSE(note->isVisible());
}

// The wizard that 备份恢复 opens, as far as the list window drives it.
struct RestoreWizard : ui::IDataSheetWizard {
    QWidget* widget = new QWidget;
    QString path;
    QWidget* Window() override { return widget; }
    void setCfgType(int) override {}
    void setTmplFilePath(const QString& p) override { path = p; }
    void setSvrDataSheetPath(const QString&) override {}
    void setCurDataSheet(std::shared_ptr<DataSheet>) override {}
    std::shared_ptr<DataSheet> CurDataSheet() const override { return nullptr; }
    void setParentList(ui::frmDataSheetsList*) override {}
    bool Init() override { return true; }
    bool LoadRestoreDatSheet(std::shared_ptr<DataSheet>, const QString&) override { return true; }
    bool LoadServerDataSheet(std::shared_ptr<DataSheet>) override { return false; }
    bool IsPrivateChecked() const override { return false; }
    bool IsCfgOk() const override { return false; }
};

class BackupChooser : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        installMainProgram();
        backups = p.file("备份");
        QDir().mkpath(backups);
        DBTool::SaveBackupDefaultPath(backups);
        main = p.file("DataBook/DataSheets/总店.zth");
        mainGuid = RegisterBlankSheet(main, "总店", "001");
        const QString branch = p.file("DataBook/DataSheets/分店.zth");
        branchGuid = RegisterBlankSheet(branch, "分店", "002");
        mainBackup =
            backupOf(main, mainGuid, "总店-1.ztk", QDateTime(QDate(2026, 3, 10), QTime(9, 26, 17)));
        branchBackup =
            backupOf(branch, branchGuid, "分店-1.ztk", QDateTime(QDate(2026, 3, 11), QTime(18, 5)));
        // One put into the folder by hand: found by its name, its sheet read from its content.
        byHand = backups + QStringLiteral("/岱衡软件数据备份文件_总店_20260301-080000.ztk");
        QFile::copy(mainBackup, byHand);
        ui::setDataSheetWizardFactory([this](QWidget*) {
            wizards.push_back(std::make_shared<RestoreWizard>());
            return wizards.back().get();
        });
    }

    QString backupOf(const QString& sheet, const QString& guid, const QString& name,
                     const QDateTime& when) {
        const QString file = DBTool().BakupLocalMDBDatabase(sheet, backups + '/' + name);
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        EXPECT_TRUE(BackupLog::record(guid, file, when, QFileInfo(file).size(), true));
        return file;
    }

    // Clicks 备份恢复 and lets `drive` work the chooser; false when it did not open.
    bool throughChooser(const std::function<void(ui::frmBackupChooser&)>& drive) {
        auto& w = window ? *window : openWindow();
        bool opened = false;
        ui::setModalHook([&](QDialog& d) {
            if (auto* c = qobject_cast<ui::frmBackupChooser*>(&d)) {
                opened = true;
                drive(*c);
            }
        });
        EXPECT_TRUE(clickTool(w, ListTool::Restore));
        ui::setModalHook({});
        EXPECT_TRUE(opened) << host.texts().join('\n').toStdString();
        return opened;
    }

    static QStringList rows(const ui::frmBackupChooser& c) {
        QStringList out;
        for (int i = 0; i < c.lstBackups->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int col = 0; col < 5; ++col) cells << c.lstBackups->topLevelItem(i)->text(col);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    QString backups, main, mainGuid, branchGuid, mainBackup, branchBackup, byHand;
    std::vector<std::shared_ptr<RestoreWizard>> wizards;
};

TEST_F(BackupChooser, OffersTheKnownBackupsBySheetAndRestoresTheOneChosenWithEnter) {
    const QString size =
        QStringLiteral("%1 MB").arg(QFileInfo(mainBackup).size() / 1048576.0, 0, 'f', 2);
    ASSERT_TRUE(throughChooser([&](ui::frmBackupChooser& c) {
        EXPECT_EQ(rows(c), QStringList({"分店|2026-03-11 18:05:00|" + size + "|账套副本|正常",
                                        "总店|2026-03-10 09:26:17|" + size + "|账套副本|正常",
                                        "总店|2026-03-01 08:00:00|" + size + "|账套副本|未校验"}));
        // The file name is there, whole on hovering.
        EXPECT_EQ(c.lstBackups->topLevelItem(1)->toolTip(5), mainBackup);
        // Chosen with the keyboard: down to the second row, Enter restores it.
        c.lstBackups->setFocus();
        QTest::keyClick(c.lstBackups, Qt::Key_Down);
        QTest::keyClick(c.lstBackups, Qt::Key_Return);
    }));
    ASSERT_EQ(wizards.size(), 1u) << host.texts().join('\n').toStdString();
    EXPECT_EQ(wizards[0]->path, mainBackup);
}

TEST_F(BackupChooser, BrowseOpensTheFileDialogInTheBackupFolderAndACancelStaysInTheChooser) {
    const QString elsewhere = p.file("usb/总店.ztk");
    QDir().mkpath(p.file("usb"));
    ASSERT_TRUE(QFile::copy(mainBackup, elsewhere));
    ASSERT_TRUE(throughChooser([&](ui::frmBackupChooser& c) {
        QTest::mouseClick(c.btnBrowse, Qt::LeftButton);  // cancelled: nothing chosen yet
        EXPECT_TRUE(c.ChosenPath().isEmpty());
        host.fileAnswers = {elsewhere};
        QTest::mouseClick(c.btnBrowse, Qt::LeftButton);
    }));
    std::vector<RecordedMessage> files;
    for (const auto& m : host.messages)
        if (m.kind == RecordedMessage::File) files.push_back(m);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].startFolder, backups);
    EXPECT_EQ(files[0].title, QStringLiteral("选择备份文件"));
    ASSERT_EQ(wizards.size(), 1u);
    EXPECT_EQ(wizards[0]->path, elsewhere);
}

TEST_F(BackupChooser, WithNoKnownBackupTheFileDialogOpensAtOnceInTheDataSheetFolder) {
    for (const QString& f : QDir(backups).entryList(QDir::Files)) QFile::remove(backups + '/' + f);
    DBTool::SaveBackupDefaultPath(QString());
    auto& w = openWindow();
    bool chooser = false;
    ui::setModalHook([&](QDialog&) { chooser = true; });
    EXPECT_TRUE(clickTool(w, ListTool::Restore));
    ui::setModalHook({});
    EXPECT_FALSE(chooser);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.last().kind, RecordedMessage::File);
    EXPECT_EQ(host.last().startFolder, dataBookCtler().DBFilesFolder());
}

TEST(FileDialogs, DatesReadTheSameOnEveryMachineAndTheDialogFitsTheScreen) {
    QTemporaryDir dir;
    const QString file =
        dir.filePath(QStringLiteral("岱衡软件数据备份文件_华东医疗器械2025_20260312-023004.ztk"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush();
    f.setFileTime(QDateTime(QDate(2026, 3, 12), QTime(2, 30)), QFileDevice::FileModificationTime);
    f.close();
    // A machine set to American English: the dialog's dates are still the program's.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QFileDialog d(nullptr, QStringLiteral("选择备份文件"), dir.path());
    ui::PrepareFileDialog(d);
    d.show();
    auto* view = d.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QString date;
    for (int i = 0; i < 100 && date.isEmpty(); ++i) {
        QTest::qWait(20);
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            if (view->model()->index(r, 0, root).data().toString() == QFileInfo(file).fileName())
                date = view->model()->index(r, 3, root).data().toString();
    }
    QLocale::setDefault(before);
    EXPECT_EQ(date, QStringLiteral("2026-03-12 02:30"));
    const QRect room = d.screen()->availableGeometry();
    EXPECT_LE(d.width(), room.width());
    EXPECT_LE(d.height(), room.height());
}

class HelpForEveryWindow : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        QDir().mkpath(ui::HelpFolder());
        install::writeHelpPages(p.path());
        ui::InstallHelpKey();
    }
    static QString shownPage(QWidget& owner) {
        auto* viewer = owner.findChild<QDialog*>(QStringLiteral("helpViewer"));
        if (!viewer) return {};
        auto* browser = viewer->findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
        const QString page = QFileInfo(browser->source().toLocalFile()).fileName();
        viewer->close();
        return page;
    }
};

TEST_F(HelpForEveryWindow, EveryTopicHasItsPageAndTheIndexLeadsToIt) {
    QFile index(ui::HelpFolder() + QStringLiteral("/index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QString links = QString::fromUtf8(index.readAll());
    for (int topic : {ui::HelpTopicCreate, ui::HelpTopicBackup, 100003, ui::HelpTopicClientLink,
                      ui::HelpTopicList, ui::HelpTopicOptions, ui::HelpTopicClear, ui::HelpTopicZip,
                      ui::HelpTopicBackupHistory, ui::HelpTopicServer, ui::HelpTopicMigration}) {
        EXPECT_FALSE(ui::HelpTopicPage(topic).isEmpty()) << topic;
        EXPECT_TRUE(links.contains(QStringLiteral("href=\"%1.html\"").arg(topic))) << topic;
    }
    QFile hiding(ui::HelpTopicPage(100003));
    ASSERT_TRUE(hiding.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(hiding.readAll()).contains(QStringLiteral("Shift + Ctrl + Alt + M")));
}

TEST_F(HelpForEveryWindow, HelpInTheListAndF1InADialogOpenTheirOwnPages) {
    auto& w = openWindow();
    QTest::mouseClick(w.btnHelp, Qt::LeftButton);
    EXPECT_EQ(shownPage(w), QStringLiteral("100005.html"));

    ui::frmClearDataSheet clear(QStringLiteral("总店"), &w);
    clear.show();
    QApplication::setActiveWindow(&clear);
    QTest::keyClick(clear.windowHandle(), Qt::Key_F1);
    EXPECT_EQ(shownPage(clear), QStringLiteral("100007.html"));
}

// ---------------------------------------------------------------- a small or scaled screen

// The child run: the list window and the backup chooser on the screen this run was given, each
// inside it, and their pictures written.
TEST_F(BackupChooser, FitsTheScreenChild) {
    const QString shots = qEnvironmentVariable("DS_SCREEN_FIT_SHOTS");
    if (shots.isEmpty()) GTEST_SKIP() << "run by ScreenFit with a 1024 x 768 screen";
    for (int i = 0; i < 6; ++i)
        RegisterBlankSheet(p.file(QStringLiteral("DataBook/DataSheets/分公司%1.zth").arg(i)),
                           QStringLiteral("江苏医疗器械分公司%1").arg(i),
                           QStringLiteral("1%1").arg(i));
    auto& w = openWindow();
    const QRect room = w.screen()->availableGeometry();
    const auto inside = [&](QWidget& window, const char* what) {
        EXPECT_TRUE(room.contains(window.frameGeometry())) << what;
        for (QPushButton* b : window.findChildren<QPushButton*>())
            if (b->isVisibleTo(&window))
                EXPECT_TRUE(window.rect().contains(QRect(b->mapTo(&window, QPoint()), b->size())))
                    << what << " " << b->text().toStdString();
    };
    inside(w, "list");
    EXPECT_LE(w.minimumWidth(), room.width());
    EXPECT_LE(w.minimumHeight(), room.height());
    EXPECT_TRUE(w.grab().save(shots + QStringLiteral("/list.png")));
    w.resize(w.minimumSize());
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(shots + QStringLiteral("/list-smallest.png")));
    w.resize(room.size());
    typeText(w.searchBox(), QStringLiteral("上海"));
    EXPECT_TRUE(w.grab().save(shots + QStringLiteral("/list-no-match.png")));
    QTest::keyClick(w.searchBox(), Qt::Key_Escape);
    ASSERT_TRUE(throughChooser([&](ui::frmBackupChooser& c) {
        QApplication::processEvents();
        inside(c, "chooser");
        EXPECT_TRUE(c.grab().save(shots + QStringLiteral("/backup-chooser.png")));
        c.reject();
    }));
    // The wizard as the list shows it: its pages scroll, its buttons stay on the screen.
    ui::frmDataSheetCfg wizard;
    wizard.setCfgType(ui::CfgKind::Blank);
    ASSERT_TRUE(wizard.Init());
    ui::FitToScreen(wizard);
    wizard.show();
    QApplication::processEvents();
    inside(wizard, "wizard");
    EXPECT_TRUE(wizard.grab().save(shots + QStringLiteral("/wizard.png")));
    // On a server installation the place page speaks of the server: no folder, no 浏览...
    // (the page is only shown; nothing connects, so any address does).
    WriteServerInstallation(p.path(), ServerSettings{QStringLiteral("db.example.invalid"), 5432});
    {  // the installer's blank template, so the wizard can leave its first page
        TempProgramFolder full;
        full.install();
        const QString blank = QStringLiteral("DataBook/DataSheetTmpls/blank.ztt");
        QDir().mkpath(QFileInfo(p.file(blank)).absolutePath());
        ASSERT_TRUE(QFile::copy(full.file(blank), p.file(blank)));
    }
    setProgramFolder(p.path());  // the installed folder was the program folder while it lived
    ui::frmDataSheetCfg onServer;
    onServer.setCfgType(ui::CfgKind::Blank);
    ASSERT_TRUE(onServer.Init());
    ui::FitToScreen(onServer);
    onServer.show();
    onServer.txtSheetName()->setText(QStringLiteral("服务器账套"));
    onServer.txtSheetCompany()->setText(QStringLiteral("青川医疗器械有限公司"));
    for (int i = 0; i < 6 && onServer.CurStep() != ui::WizardPage::Folder; ++i)
        QTest::mouseClick(onServer.btnNext(), Qt::LeftButton);
    ASSERT_EQ(onServer.CurStep(), ui::WizardPage::Folder)
        << host.texts().join(QLatin1Char('\n')).toStdString();
    QApplication::processEvents();
    EXPECT_EQ(onServer.lblDBSaveTo()->text(), QStringLiteral("数据库服务器："));
    EXPECT_FALSE(onServer.btnSheetSavePath()->isVisible());
    inside(onServer, "wizard on a server installation");
    EXPECT_TRUE(onServer.grab().save(shots + QStringLiteral("/wizard-server.png")));
}

QString screenConfig(const QString& folder) {
    const QJsonObject screen{{"name", "screen"},     {"x", 0},        {"y", 0},
                             {"width", 1024},        {"height", 768}, {"logicalDpi", 96},
                             {"logicalBaseDpi", 96}, {"dpr", 1}};
    const QString file = folder + QStringLiteral("/screen.json");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
    return file;
}

TEST(ScreenFit, TheWindowsFitA1024By768ScreenAtNormalAndDoubleScale) {
    QTemporaryDir tmp;
    const QString config = screenConfig(tmp.path());
    for (const char* scale : {"1", "2"}) {
        const QString shots = tmp.filePath(QStringLiteral("x") + QLatin1String(scale));
        QDir().mkpath(shots);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        env.insert("QT_SCALE_FACTOR", scale);
        env.insert("DS_SCREEN_FIT_SHOTS", shots);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=BackupChooser.FitsTheScreenChild"});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << scale << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        for (const char* shot : {"list", "list-smallest", "list-no-match", "backup-chooser",
                                 "wizard", "wizard-server"}) {
            const QImage image(shots + '/' + shot + ".png");
            EXPECT_FALSE(image.isNull()) << scale << " " << shot;
            EXPECT_LE(image.width(), 1024) << scale << " " << shot;
            EXPECT_LE(image.height(), 768) << scale << " " << shot;
        }
        // Kept for a look by hand when asked.
        if (const QString keep = qEnvironmentVariable("DS_KEEP_SCREEN_FIT"); !keep.isEmpty())
            for (const QString& f : QDir(shots).entryList(QDir::Files))
                QFile::copy(shots + '/' + f, keep + "/x" + scale + "-" + f);
    }
}

}  // namespace
}  // namespace ds::test
