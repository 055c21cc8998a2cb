// The list window as office staff work in it: a window that keeps its size and columns, a
// status and a last-backup column, a search box, a list that follows the data book on disk,
// one manager per data book, and plain feedback.
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QLockFile>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTreeView>

#include "UiFixture.h"
#include "dbtools/BackupLog.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "support/ListInput.h"
#include "ui/dialogs/frmVBError.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/QtUserHost.h"
#include "ui/host/SingleManager.h"
#include "ui/host/Translations.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/DataSheetListModel.h"

namespace ds::test {
namespace {

using namespace ui::ListColumnIndex;

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &down);
}

class ListWindowDaily : public UiFixture {
  protected:
    void setCompany(const QString& guid, const QString& company) {
        auto b = db::Connection::openUnchecked(p.file("DataBook/DataBook.ztb"), false);
        b->execute(QStringLiteral("INSERT INTO CompanyInfo (DataSheetGUID, Name) VALUES (?, ?)"),
                   {guid, company});
    }

    // The administrator command on this program folder, as a script runs it.
    int admin(const QStringList& args) {
        QProcess proc;
        proc.start(
            QStringLiteral(DS_ADMIN_EXE),
            QStringList{"--program-folder", p.path(), "--settings", p.file("settings.ini")} + args);
        proc.waitForFinished(30000);
        adminSaid = QString::fromUtf8(proc.readAllStandardError());
        return proc.exitCode();
    }

    QString adminSaid;

    // The default width shares fill the list exactly, whatever the window's width.
    static int columnsWidth(ui::frmDataSheetsList& w) {
        int sum = 0;
        for (int i = 0; i < w.model()->columnCount(); ++i) sum += w.list()->columnWidth(i);
        return sum;
    }
};

TEST_F(ListWindowDaily, ResizableWindowKeepsItsGeometryAndColumnWidthsAcrossARestart) {
    registerSheet({.name = "甲"});
    auto& w = openWindow();
    // Resizable and maximisable; the columns fit the list at any size until one is sized by hand.
    EXPECT_LT(w.minimumWidth(), w.maximumWidth());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    // (The offscreen screen is 800 × 600: restored geometry is kept inside it.)
    for (int width : {660, 1200}) {
        w.resize(width, 560);
        QApplication::processEvents();
        const int viewport = w.list()->viewport()->width();
        EXPECT_LE(columnsWidth(w), viewport + 1) << width;
        EXPECT_GE(columnsWidth(w), viewport - w.model()->columnCount()) << width;
        EXPECT_EQ(w.list()->horizontalScrollBar()->maximum(), 0) << width;
        EXPECT_EQ(w.list()->width(), width - 2 * ui::twips(30));
    }

    w.resize(760, 540);
    QApplication::processEvents();
    w.list()->setColumnWidth(Name, 233);
    w.list()->setColumnWidth(Path, 311);
    window->close();
    window.reset();

    auto& again = openWindow();
    QApplication::processEvents();
    EXPECT_EQ(again.size(), QSize(760, 540));
    EXPECT_EQ(again.list()->columnWidth(Name), 233);
    EXPECT_EQ(again.list()->columnWidth(Path), 311);
    // A column sized by hand keeps its width when the window changes.
    again.resize(700, 540);
    QApplication::processEvents();
    EXPECT_EQ(again.list()->columnWidth(Name), 233);
}

// The first sheet of an installation is made from the create buttons of the empty window: the
// list that then appears has its columns fitted to the window, not squeezed into nothing.
TEST_F(ListWindowDaily, TheFirstSheetShowsAListWithFittedColumns) {
    auto& w = openWindow();
    w.resize(1000, 560);
    QApplication::processEvents();
    ASSERT_TRUE(w.list()->isHidden());
    registerSheet({.name = "华东总店"});
    w.RefreshList();
    QApplication::processEvents();
    ASSERT_TRUE(w.list()->isVisible());
    const int viewport = w.list()->viewport()->width();
    EXPECT_GE(columnsWidth(w), viewport - w.model()->columnCount());
    const QFontMetrics fm(w.list()->font());
    for (int c : {Name, Status, Size})
        EXPECT_GE(w.list()->columnWidth(c),
                  fm.horizontalAdvance(w.model()->index(0, c).data().toString()))
            << c;
}

TEST_F(ListWindowDaily, SearchFiltersByNameCodeCompanyAndPathAsOneTypes) {
    const QString a = registerSheet({.name = "华东总店"});
    const QString b = registerSheet({.name = "西南分店"});
    const QString c = registerSheet({.name = "学习", .sample = true});
    setCompany(b, QStringLiteral("成都青川医疗器械有限公司"));
    Settings::set("DataSheetOptions", "SelDataSheet", b);
    auto& w = openWindow();
    ASSERT_EQ(w.rowCount(), 3);
    ASSERT_EQ(w.selectedKey(), b);

    struct Case {
        const char* text;
        QStringList keys;
    };
    const Case cases[] = {
        {"华东", {a}},             // name
        {"学习-CODE", {c}},        // code, case ignored
        {"青川医疗", {b}},         // company
        {"DataSheets/西南", {b}},  // path
        {"店", {a, b}},            // several
        {"店 西南", {b}},          // every word must match
        {"没有这个账套", {}},      // nothing
        {"", {a, b, c}},           // cleared
    };
    for (const auto& cs : cases) {
        w.searchBox()->setText(QString::fromUtf8(cs.text));
        QStringList shown;
        for (int r = 0; r < w.rowCount(); ++r) shown << w.rowKey(r);
        EXPECT_EQ(shown, cs.keys) << cs.text;
    }
    // The selection stays on its sheet while the sheet is shown, and moves to the first row
    // shown when the search hides it.
    w.selectRow(w.rowOfKey(b));
    w.searchBox()->setText(QStringLiteral("店"));
    EXPECT_EQ(w.selectedKey(), b);
    w.searchBox()->setText(QStringLiteral("华东"));
    EXPECT_EQ(w.selectedKey(), a);
    // Esc in the search box clears it instead of closing the window.
    pressKey(w.searchBox(), Qt::Key_Escape);
    EXPECT_TRUE(w.searchBox()->text().isEmpty());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.rowCount(), 3);
}

TEST_F(ListWindowDaily, ColumnsSortByTheirValuesNotTheirTexts) {
    const QString small = registerSheet({.name = "小"});
    const QString big = registerSheet({.name = "大"});
    const QString none = registerSheet({.name = "无", .withFile = false});
    {
        auto c = db::Connection::openUnchecked(p.file("DataBook/DataSheets/大.zth"), false);
        c->executeScript(
            "CREATE TABLE filler (x BLOB); INSERT INTO filler VALUES "
            "(zeroblob(2000000));");
    }
    auto& w = openWindow();
    // The data book's order first.
    EXPECT_EQ(w.rowKey(0), small);
    w.list()->sortByColumn(Size, Qt::DescendingOrder);
    EXPECT_EQ(w.rowKey(0), big);
    EXPECT_EQ(w.rowKey(2), none);
    w.list()->sortByColumn(Size, Qt::AscendingOrder);
    EXPECT_EQ(w.rowKey(0), none);
    // A reload keeps the order and the selection.
    w.selectRow(1);
    const QString selected = w.selectedKey();
    EXPECT_TRUE(clickTool(w, ListTool::Refresh));
    EXPECT_EQ(w.rowKey(0), none);
    EXPECT_EQ(w.selectedKey(), selected);
}

TEST_F(ListWindowDaily, ChangesByTheAdministratorCommandAppearWithoutReopening) {
    const QString a = registerSheet({.name = "甲"});
    const QString b = registerSheet({.name = "乙"});
    auto& w = openWindow();
    w.selectRow(w.rowOfKey(b));
    const int loads = w.loadCount();

    ASSERT_EQ(admin({"edit", b, "--name", "乙改名", "--company", "青川医疗器械有限公司"}), 0)
        << adminSaid.toStdString();
    ASSERT_TRUE(waitFor([&] { return w.cellText(w.rowOfKey(b), Name) == "乙改名"; }))
        << w.cellText(w.rowOfKey(b), Name).toStdString();
    EXPECT_EQ(w.selectedKey(), b);

    ASSERT_EQ(admin({"hide", a}), 0) << adminSaid.toStdString();
    ASSERT_TRUE(waitFor([&] { return w.rowCount() == 1; }));
    EXPECT_EQ(w.selectedKey(), b);
    // Reading the data book does not set the watch off again.
    const int settled = w.loadCount();
    EXPECT_GT(settled, loads);
    waitFor([] { return false; }, 800);
    EXPECT_EQ(w.loadCount(), settled);
}

TEST_F(ListWindowDaily, F5ReloadsTheList) {
    registerSheet({.name = "甲"});
    auto& w = openWindow();
    ASSERT_EQ(w.rowCount(), 1);
    // Written past the window (a second manager, say); F5 does not wait for the watch.
    const QString b = registerSheet({.name = "乙"});
    pressKey(w.list(), Qt::Key_F5);
    EXPECT_EQ(w.rowCount(), 2);
    EXPECT_NE(w.rowOfKey(b), -1);
    EXPECT_EQ(w.tool(ListTool::Refresh)->text(), QStringLiteral("刷新"));
    EXPECT_TRUE(w.popRightMenu->actions().contains(w.tool(ListTool::Refresh)));
}

TEST_F(ListWindowDaily, BackupsOfTheWindowAndTheAdministratorCommandShowAsLastBackup) {
    const QString guid = registerSheet({.name = "备份"});
    auto& w = openWindow();
    EXPECT_EQ(w.cellText(w.rowOfKey(guid), LastBackup), QString());

    QDir().mkpath(p.file("backups"));
    host.folderAnswers = {p.file("backups")};
    {
        // The window's backup a minute ago, so the administrator's is the later one.
        Clock::Override clock(Clock::now().addSecs(-60));
        EXPECT_TRUE(clickTool(w, ListTool::Backup));
    }
    const auto entries = BackupLog::ForSheet(guid);
    ASSERT_EQ(entries.size(), 1u) << host.texts().join("\n").toStdString();
    EXPECT_EQ(entries[0].verified, std::optional<bool>(true));
    EXPECT_EQ(entries[0].size, QFileInfo(entries[0].path).size());
    EXPECT_TRUE(entries[0].path.startsWith(p.file("backups")));
    ASSERT_TRUE(waitFor([&] { return !w.cellText(w.rowOfKey(guid), LastBackup).isEmpty(); }));
    EXPECT_EQ(w.cellText(w.rowOfKey(guid), LastBackup),
              entries[0].time.toString("yyyy-MM-dd HH:mm:ss"));

    ASSERT_EQ(admin({"backup", guid, "--to", p.file("backups")}), 0);
    ASSERT_EQ(BackupLog::ForSheet(guid).size(), 2u);
    const QDateTime newest = BackupLog::ForSheet(guid).front().time;
    EXPECT_GT(newest, entries[0].time);
    ASSERT_TRUE(waitFor([&] {
        return w.cellText(w.rowOfKey(guid), LastBackup) == newest.toString("yyyy-MM-dd HH:mm:ss");
    }));
}

TEST_F(ListWindowDaily, AnOpenThatFindsTheFileDamagedMarksItUntilRepaired) {
    installMainProgram();
    const QString guid = registerSheet({.name = "坏"});
    auto& w = openWindow();
    {
        QFile f(p.file("DataBook/DataSheets/坏.zth"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    }
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.itemIconId(guid), ui::ListIcon::InvalidFormat);
    EXPECT_EQ(w.itemStatus(guid), QStringLiteral("文件损坏"));
    // A reload does not forget what the open found.
    EXPECT_TRUE(clickTool(w, ListTool::Refresh));
    EXPECT_EQ(w.itemStatus(guid), QStringLiteral("文件损坏"));
}

TEST_F(ListWindowDaily, RepairOfAHealthySheetSaysSoWithTheSizes) {
    const QString guid = registerSheet({.name = "修"});
    const QString file = p.file("DataBook/DataSheets/修.zth");
    {
        auto c = db::Connection::openUnchecked(file, false);
        c->executeScript(
            "CREATE TABLE filler (x BLOB); INSERT INTO filler VALUES "
            "(zeroblob(300000)); DELETE FROM filler;");
    }
    const qint64 before = QFileInfo(file).size();
    auto& w = openWindow();
    host.clear();
    EXPECT_TRUE(clickTool(w, ListTool::Repair));
    const qint64 after = QFileInfo(file).size();
    EXPECT_LT(after, before);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.last().title, QStringLiteral("系统提示"));
    EXPECT_EQ(host.last().icon, MsgIcon::Information);
    EXPECT_EQ(host.last().text, QStringLiteral("账套“修”修复完成。\r\n\r\n修复前文件大小：") +
                                    ui::RepairSizeText(before) +
                                    QStringLiteral("\r\n修复后文件大小：") +
                                    ui::RepairSizeText(after));
    EXPECT_EQ(ui::RepairSizeText(1572864), QStringLiteral("1.50 MB（1,572,864 字节）"));
    // The compaction reported its progress and ended it.
    ASSERT_FALSE(host.progress.empty());
    EXPECT_TRUE(host.progress.back().ended);
    EXPECT_EQ(host.progressDepth, 0);
    EXPECT_EQ(w.itemStatus(guid), QStringLiteral("正常"));
}

TEST_F(ListWindowDaily, SecondStartBringsTheRunningManagerForwardInsteadOfASecondWindow) {
    // A program folder with the manager in it, started twice as a user would.
    const QString exe = p.file("datasheet-manager");
    ASSERT_TRUE(QFile::copy(QStringLiteral(DS_MANAGER_EXE), exe));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", p.file("config"));
    const QString book = p.file("DataBook/DataBook.ztb");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitFor(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(ui::SingleManager::serverName(book));
            return probe.waitForConnected(100);
        },
        20000))
        << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(exe, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // A manager that died leaves its lock behind: the next start takes it over.
    first.kill();
    first.waitForFinished();
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(exe, {});
    ASSERT_TRUE(third.waitForStarted());
    EXPECT_FALSE(third.waitForFinished(1500));  // it opened its window and runs
    third.kill();
    third.waitForFinished();
}

TEST_F(ListWindowDaily, ManagerThatCannotBeReachedIsReportedNotDuplicated) {
    const QString book = p.file("DataBook/DataBook.ztb");
    // Another data book is another manager's business.
    ui::SingleManager other(p.file("elsewhere/DataBook.ztb"));
    EXPECT_EQ(other.start(), ui::SingleManager::Start::First);
    EXPECT_NE(ui::SingleManager::lockFilePath(book),
              ui::SingleManager::lockFilePath(p.file("elsewhere/DataBook.ztb")));

    QLockFile held(ui::SingleManager::lockFilePath(book));  // a manager that does not answer
    ASSERT_TRUE(held.tryLock());
    ui::SingleManager mine(book);
    EXPECT_EQ(mine.start(), ui::SingleManager::Start::NotReachable);
    EXPECT_TRUE(ui::AlreadyRunningText(book).contains(book));

    // A lock that cannot be made (the temporary folder is no folder) is no other manager.
    held.unlock();
    const bool tmpWasSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(book));  // a file: nothing can be made under it
    ui::SingleManager unguarded(book);
    EXPECT_EQ(unguarded.start(), ui::SingleManager::Start::First);
    if (tmpWasSet)
        qputenv("TMPDIR", tmpBefore);
    else
        qunsetenv("TMPDIR");
}

TEST_F(ListWindowDaily, QtsOwnButtonsAndDialogsReadChinese) {
    ASSERT_TRUE(ui::LoadQtTranslations()) << "qt6-translations-l10n is not installed";
    ui::QtUserHost qtHost;
    QString okText;
    ui::setModalHook([&](QDialog& d) {
        auto& box = dynamic_cast<QMessageBox&>(d);
        okText = box.button(QMessageBox::Ok)->text();
        box.button(QMessageBox::Ok)->click();
    });
    qtHost.messageBox(QStringLiteral("点击“确定”继续"), MsgIcon::Information, MsgButtons::Ok,
                      QStringLiteral("系统提示"));
    ui::setModalHook({});
    EXPECT_EQ(okText.remove(QLatin1Char('&')), QStringLiteral("确定"));

    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')),
              QStringLiteral("打开"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
              QStringLiteral("取消"));
}

TEST_F(ListWindowDaily, CaptionsReadAsWritten) {
    auto& w = openWindow();
    EXPECT_EQ(w.tool(ListTool::Demo)->text(), QStringLiteral("创建学习账套"));
}

TEST(ErrorReportPlainly, DebugBoxShowsTheReportWithItsPathAndReportByIsNeverEmpty) {
    gBussiness = std::make_unique<Bussiness>();  // no company known yet
    AppError err(ErrNoBase + 4, QStringLiteral("SQLite"), QStringLiteral("读取失败"));
    err.extendSource("DataBook", "SearchDataSheets");
    err.extendSource("frmDataSheetsList", "LoadDataSheets");
    ui::frmVBError dlg(err);

    const QStringList lines = dlg.txtDebug->toPlainText().remove(QLatin1Char('\r')).split('\n');
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines[0], QStringLiteral("Error no: ") + QString::number(ErrNoBase + 4));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("Report by: ")));
    EXPECT_GT(lines[6].size(), QStringLiteral("Report by: ").size());
    EXPECT_TRUE(lines.contains(QStringLiteral("Call path:")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  SQLite")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  DataBook.SearchDataSheets")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  frmDataSheetsList.LoadDataSheets")));
    // With a company the report is made by it.
    gBussiness->setBizName(QStringLiteral("华东医疗器械有限公司"));
    EXPECT_EQ(ui::frmVBError::ReportBy(), QStringLiteral("华东医疗器械有限公司"));
    gBussiness.reset();

    bool hint = false;
    for (auto* l : dlg.findChildren<QLabel*>())
        hint |= l->text() ==
                QStringLiteral(
                    "如果同时按 Shift+Ctrl+Alt+Z 四键，则显示或隐藏可能存在的错误的调试信息");
    EXPECT_TRUE(hint);
}

}  // namespace
}  // namespace ds::test
