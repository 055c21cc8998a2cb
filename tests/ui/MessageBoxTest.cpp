// The task dialog through the Qt user host, plain message boxes, the busy pointer, the file
// manager call and the error report window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>

#include "app/AppState.h"
#include "databook/Bussiness.h"
#include "platform/ProgramFolder.h"
#include "support/TempProgramFolder.h"
#include "ui/dialogs/TaskDialog.h"
#include "ui/dialogs/frmVBError.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/QtUserHost.h"

namespace ds::test {
namespace {

using ui::TaskDialog;

// Answers every modal dialog with `act` and removes itself afterwards.
class ModalScript {
  public:
    explicit ModalScript(ui::ModalHook act) { ui::setModalHook(std::move(act)); }
    ~ModalScript() { ui::setModalHook({}); }
};

TaskDialog& asTask(QDialog& d) { return dynamic_cast<TaskDialog&>(d); }

TEST(TaskDialogTest, CustomButtonsRadiosAndCheckBoxReportWhatWasClicked) {
    ui::QtUserHost qtHost;
    TaskDialogRequest r;
    r.title = QStringLiteral("标题");
    r.mainInstruction = QStringLiteral("主说明");
    r.content = QStringLiteral("内容");
    r.customButtonCaptions = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
    r.radioCaptions = {QStringLiteral("甲"), QStringLiteral("乙")};
    r.verificationText = QStringLiteral("不再提示");
    bool sawCheckBox = false;
    ModalScript script([&](QDialog& d) {
        auto& t = asTask(d);
        EXPECT_EQ(t.windowTitle(), QStringLiteral("标题"));
        sawCheckBox = !t.verificationBox()->isHidden();
        t.verificationBox()->setChecked(true);
        t.radioButton(RadioIdBase + 2)->click();
        t.button(CustomButtonIdBase + 2)->click();
    });
    const MsgBoxResult res = qtHost.taskDialog(r);
    EXPECT_TRUE(sawCheckBox);
    EXPECT_EQ(res.clickedCustomerButtonID, 2);
    EXPECT_EQ(res.clickedMsgButtonID, 0);
    EXPECT_EQ(res.clickedRdButtonID, 2);
    EXPECT_TRUE(res.clieckedCheckBox);
}

TEST(TaskDialogTest, CommonButtonsReportTheirFlagsAndEscapeIsCancel) {
    ui::QtUserHost qtHost;
    TaskDialogRequest r;
    r.commonButtons = TaskButton::Ok | TaskButton::Cancel;
    r.defaultRadio = 0;
    {
        ModalScript script([](QDialog& d) { asTask(d).button(TaskButton::Ok)->click(); });
        const auto res = qtHost.taskDialog(r);
        EXPECT_EQ(res.clickedMsgButtonID, TaskButton::Ok);
        EXPECT_EQ(res.clickedRdButtonID, 0);  // no radios: nothing preselected
    }
    {
        ModalScript script([](QDialog& d) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &esc);
        });
        EXPECT_EQ(qtHost.taskDialog(r).clickedMsgButtonID, TaskButton::Cancel);
    }
}

TEST(TaskDialogTest, CheckBoxAndDetailsOnlyWithTheirTexts) {
    ui::QtUserHost qtHost;
    struct Case {
        QString verify, label, details;
        bool checkBox, detailsArea;
    };
    const Case cases[] = {
        {"  ", "", "", false, false},
        {"勾选", "详情", "", true, false},
        {"", "", "正文", false, false},
        {"", "详情", "正文", false, true},
    };
    for (const auto& c : cases) {
        TaskDialogRequest r;
        r.verificationText = c.verify;
        r.verificationChecked = true;
        r.detailsLabel = c.label;
        r.detailsText = c.details;
        bool checkBox = false, details = false;
        ModalScript script([&](QDialog& d) {
            checkBox = !asTask(d).verificationBox()->isHidden();
            details = asTask(d).detailsArea() != nullptr;
        });
        const auto res = qtHost.taskDialog(r);
        EXPECT_EQ(checkBox, c.checkBox) << c.verify.toStdString();
        EXPECT_EQ(details, c.detailsArea) << c.label.toStdString();
        EXPECT_EQ(res.clieckedCheckBox, c.checkBox);  // preset to checked when shown
    }
}

TEST(TaskDialogTest, PreselectedRadioReportsItsArrayIndex) {
    ui::QtUserHost qtHost;
    TaskDialogRequest r;
    r.radioCaptions = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    r.defaultRadio = 1;
    bool checked = false;
    ModalScript script(
        [&](QDialog& d) { checked = asTask(d).radioButton(RadioIdBase + 2)->isChecked(); });
    EXPECT_EQ(qtHost.taskDialog(r).clickedRdButtonID, 1);
    EXPECT_TRUE(checked);
}

TEST(QtUserHostTest, MessageBoxAnswersAndBalancedBusyPointer) {
    ui::QtUserHost qtHost;
    {
        ModalScript script([](QDialog& d) {
            auto& box = dynamic_cast<QMessageBox&>(d);
            EXPECT_EQ(box.windowTitle(), QStringLiteral("系统提示"));
            EXPECT_EQ(box.icon(), QMessageBox::Warning);
            box.button(QMessageBox::No)->click();
        });
        EXPECT_EQ(qtHost.messageBox(QStringLiteral("问"), MsgIcon::Exclamation, MsgButtons::YesNo,
                                    QStringLiteral("系统提示")),
                  MsgAnswer::No);
    }
    {
        BusyCursor outer;
        BusyCursor inner;
        EXPECT_EQ(qtHost.busyDepth(), 2);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            // A message shown meanwhile is read with the normal pointer, however deep.
            BusyCursor::Pause pause;
            EXPECT_EQ(qtHost.busyDepth(), 0);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        }
        EXPECT_EQ(qtHost.busyDepth(), 2);
    }
    EXPECT_EQ(qtHost.busyDepth(), 0);
    {
        BusyCursor::Pause pause;  // no hourglass to take off: none is put on afterwards
    }
    EXPECT_EQ(qtHost.busyDepth(), 0);
    qtHost.setBusy(false);  // one too many: ignored
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtUserHostTest, FileManagerCallKeepsThePathOneArgument) {
    const QString path = QStringLiteral("/tmp/a b/it's,x/账套.zth");
    const auto cmds = ui::RevealCommands(path, true);
    ASSERT_EQ(cmds.size(), 3);
    EXPECT_EQ(cmds[0].program, QStringLiteral("gdbus"));
    EXPECT_TRUE(
        cmds[0].arguments.contains(QStringLiteral("org.freedesktop.FileManager1.ShowItems")));
    const QString gvariant = cmds[0].arguments.at(8);
    EXPECT_TRUE(gvariant.startsWith(QStringLiteral("['file:///tmp/a%20b/it%27s%2Cx/")));
    EXPECT_EQ(gvariant.count(QLatin1Char('\'')), 2);  // only the quotes of the string itself
    EXPECT_EQ(cmds[1].program, QStringLiteral("dbus-send"));
    EXPECT_FALSE(cmds[1].arguments.at(5).contains(QLatin1Char(',')));
    EXPECT_EQ(cmds[2].program, QStringLiteral("xdg-open"));
    EXPECT_EQ(cmds[2].arguments, QStringList{QStringLiteral("/tmp/a b/it's,x")});
    EXPECT_TRUE(ui::RevealCommands(QStringLiteral("/tmp/f"), false)[0].arguments.contains(
        QStringLiteral("org.freedesktop.FileManager1.ShowFolders")));
}

TEST(QtUserHostTest, WithoutAFileManagerTheUserIsToldWhereTheFileIs) {
    ui::QtUserHost qtHost;
    // No program of the desktop can be started.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    QString shown, title;
    ModalScript script([&](QDialog& d) {
        auto& box = dynamic_cast<QMessageBox&>(d);
        shown = box.text();
        title = box.windowTitle();
        box.accept();
    });
    const QString file = QStringLiteral("/tmp/某处/账套.zth");
    qtHost.revealInFileManager(file, true);
    QElapsedTimer t;
    t.start();
    while (shown.isEmpty() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    qputenv("PATH", path);
    EXPECT_EQ(title, QStringLiteral("定位文件"));
    EXPECT_EQ(shown, QStringLiteral("没有找到可以显示这个位置的文件管理器。\r\n\r\n位置：") + file);
}

TEST(QtUserHostTest, WindowsStyleFiltersBecomeQtFilters) {
    EXPECT_EQ(ui::QtFileFilter(QStringLiteral("岱衡备份账套(*.ztk;*.zth;*.bak)|*.ztk;*.zth;*.bak")),
              QStringLiteral("岱衡备份账套 (*.ztk *.zth *.bak)"));
    EXPECT_EQ(ui::QtFileFilter(QStringLiteral("甲(*.a)|*.a|乙(*.b)|*.b")),
              QStringLiteral("甲 (*.a);;乙 (*.b)"));
}

// A quick piece of work ends before its progress dialog's delay: the dialog must not come up
// afterwards (over the message that reports the result).
TEST(QtUserHostTest, QuickWorkLeavesNoProgressDialogBehind) {
    ui::QtUserHost qtHost;
    {
        ProgressScope progress(QStringLiteral("正在备份账套..."), 0);
        progress.step(0, QStringLiteral("正在检查备份副本..."));
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 800) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible())
            << w->windowTitle().toStdString();
}

TEST(ErrorReportTest, BoxesDebugSwitchAndClipboardReport) {
    TempProgramFolder p;
    gBussiness = std::make_unique<Bussiness>();
    gBussiness->setBizName(QStringLiteral("华东医疗器械有限公司"));
    AppError err(ErrNoBase + 4, QStringLiteral("DataSheet"), QStringLiteral("读取失败"));
    err.extendSource("DataBook", "SearchDataSheets");
    err.extendSource("frmDataSheetsList", "LoadDataSheets");

    ui::frmVBError dlg(err);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("错误报告"));
    EXPECT_EQ(dlg.txtErrorNo->text(), QString::number(ErrNoBase + 4));
    EXPECT_EQ(
        dlg.txtSource->text(),
        QStringLiteral("DataSheet.DataBook.SearchDataSheets.frmDataSheetsList.LoadDataSheets"));
    EXPECT_EQ(dlg.txtDescription->toPlainText(), QStringLiteral("读取失败"));
    EXPECT_TRUE(dlg.txtDebug->isHidden());

    // The chord works from whichever box has the focus; Shift+Ctrl+Z alone does not.
    QKeyEvent partial(QEvent::KeyPress, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    QApplication::sendEvent(dlg.txtSource, &partial);
    EXPECT_TRUE(dlg.txtDebug->isHidden());
    QKeyEvent chord(QEvent::KeyPress, Qt::Key_Z,
                    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(dlg.txtSource, &chord);
    EXPECT_FALSE(dlg.txtDebug->isHidden());
    EXPECT_TRUE(dlg.txtDescription->isHidden());
    QApplication::sendEvent(&dlg, &chord);
    EXPECT_TRUE(dlg.txtDebug->isHidden());

    dlg.btnYes->click();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Error no: ") + QString::number(ErrNoBase + 4));
    EXPECT_EQ(lines[1], QStringLiteral("Error source: ") + dlg.txtSource->text());
    EXPECT_EQ(lines[2], QStringLiteral("Error description: 读取失败"));
    EXPECT_EQ(lines[3], QStringLiteral("App. name: ") + AppTitle());
    EXPECT_EQ(lines[4], QStringLiteral("App. path: ") + p.path());
    EXPECT_EQ(lines[5], QStringLiteral("App. version: ") + AppVersionText());
    EXPECT_EQ(lines[6], QStringLiteral("Report by: 华东医疗器械有限公司"));
    EXPECT_TRUE(lines[7].startsWith(QStringLiteral("Report at: 20")));
    gBussiness.reset();
}

TEST(ErrorReportTest, HostShowsTheReportModallyAndRestoresThePointer) {
    ui::QtUserHost qtHost;
    QString shownSource;
    ModalScript script([&](QDialog& d) {
        auto& r = dynamic_cast<ui::frmVBError&>(d);
        shownSource = r.txtSource->text();
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        r.cmdClose->click();
    });
    {
        BusyCursor busy;
        qtHost.showErrorReport(AppError(5, QStringLiteral("x.y"), QStringLiteral("z")));
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(shownSource, QStringLiteral("x.y"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace ds::test
