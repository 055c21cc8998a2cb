// The windows driven with the keyboard and the mouse as office staff use them: Enter and a
// click on a check box do what the window says, and Enter does what a click on the default
// button does.
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>

#include "WizardFixture.h"
#include "databook/Bussiness.h"
#include "dbtools/DBTool.h"
#include "platform/db/Connection.h"
#include "support/ListInput.h"
#include "ui/dialogs/TaskDialog.h"
#include "ui/dialogs/frmBackupHistory.h"
#include "ui/dialogs/frmClearDataSheet.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/QtUserHost.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::test {
namespace {

using ui::frmClearDataSheet;
using ui::TaskDialog;

const QString kSummaryNote =
    QStringLiteral("要查看或更改任何账套设置，请单击\"上一步\"。单击\"取消\"退出向导。");

class KeyboardSafety : public WizardFixture {
  protected:
    void SetUp() override {
        WizardFixture::SetUp();
        gBussiness = std::make_unique<Bussiness>();
        static ui::UIViewUtily viewUtily;
        ui::gUIViewUtily = &viewUtily;
        ui::InstallDataSheetCfgFactory();
        backups = folder.file("backups");
        QDir().mkpath(backups);
        DBTool::SaveBackupDefaultPath(backups);
        list = std::make_unique<ui::frmDataSheetsList>();
        list->show();
    }
    void TearDown() override {
        ui::setModalHook({});
        list.reset();
    }

    frmDataSheetCfg* wizard() const { return dynamic_cast<frmDataSheetCfg*>(list->wizard()); }

    // Presses Enter in the wizard until it shows `page`; false when it stops elsewhere.
    static bool enterUntil(frmDataSheetCfg& w, int page) {
        for (int i = 0; i < 10 && w.CurStep() != page; ++i) pressKey(w, Qt::Key_Return);
        return w.CurStep() == page;
    }

    // A new sheet made through the list's "空白账套" or "学习账套", finished with Enter.
    std::shared_ptr<DataSheet> create(ListTool kind, const QString& name) {
        EXPECT_TRUE(clickTool(*list, kind));
        frmDataSheetCfg* w = wizard();
        if (!w) return nullptr;
        fillSheet(*w, name);
        if (!enterUntil(*w, WizardPage::Done)) {
            ADD_FAILURE() << host.texts().join('\n').toStdString();
            return nullptr;
        }
        auto sheet = w->CurDataSheet();
        pressKey(*w, Qt::Key_Return);
        EXPECT_EQ(list->wizard(), nullptr);
        return sheet;
    }

    QStringList backupEntries() const {
        return QDir(backups).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    QString backups;
    std::unique_ptr<ui::frmDataSheetsList> list;
};

TEST_F(KeyboardSafety, DeleteQuestionPromisesUndoOnlyWhileRecyclingAndEnterThenCancels) {
    // Task dialogs are the program's own window; every other message is recorded.
    ui::QtUserHost qt;
    installUserHost(&host);
    host.taskAnswerer = [&](const TaskDialogRequest& r) -> std::optional<MsgBoxResult> {
        return qt.taskDialog(r);
    };
    const QString promise = QStringLiteral("说明：放入回收站后，可通过“撤消删除”还原。");
    const QString forGood =
        QStringLiteral("警告！不放入回收站，账套文件将被彻底删除，该操作不可撤消。");
    struct Case {
        const char* name;
        int boxClicks;  // clicks on "放入回收站"
        bool deleted;   // Enter deleted the sheet (into the recycler)
    };
    const Case cases[] = {{"甲账套", 0, true}, {"乙账套", 1, false}, {"丙账套", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = create(ListTool::Blank, QString::fromUtf8(c.name));
        ASSERT_TRUE(sheet);
        const QString path = sheet->Path();
        QStringList contents;
        bool okHadFocus = false;
        ui::setModalHook([&](QDialog& d) {
            auto* t = qobject_cast<TaskDialog*>(&d);
            ASSERT_TRUE(t);
            auto* content = t->findChild<QLabel*>(QStringLiteral("content"));
            contents << content->text();
            okHadFocus = t->focusWidget() == t->button(TaskButton::Ok);
            QCheckBox* box = t->verificationBox();
            EXPECT_EQ(box->text(), QStringLiteral("放入回收站"));
            for (int i = 0; i < c.boxClicks; ++i) {
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
                contents << content->text();
            }
            pressKey(*t, Qt::Key_Return);
        });
        EXPECT_TRUE(clickTool(*list, ListTool::Del));
        ui::setModalHook({});
        EXPECT_TRUE(okHadFocus);
        ASSERT_EQ(contents.size(), c.boxClicks + 1);
        for (int i = 0; i < contents.size(); ++i) {
            const bool ticked = i % 2 == 0;
            EXPECT_EQ(contents[i].contains(promise), ticked) << contents[i].toStdString();
            EXPECT_EQ(contents[i].contains(forGood), !ticked) << contents[i].toStdString();
        }
        EXPECT_EQ(QFileInfo::exists(path), !c.deleted);
        const auto row = ctl.OpenDataBook()->queryOne(
            QStringLiteral("SELECT IsRecycler FROM System_DataSheet WHERE GUID=?"),
            {sheet->DataSheetGUID()});
        ASSERT_TRUE(row);  // recycled or still listed: never gone for good
        EXPECT_EQ(row->boolean(QStringLiteral("IsRecycler")), c.deleted);
    }
}

TEST_F(KeyboardSafety, EnterOnTheDonePageAfterHidingExplainsTheHiddenSheetAsAClickDoes) {
    ASSERT_TRUE(create(ListTool::Blank, QStringLiteral("可见账套")));
    // Enter, and Esc (which a window manager's focus can make of a key press): the sheet is
    // saved and hidden either way, and the user is told how to see it again.
    const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_Return, "隐藏账套一"},
                                                    {Qt::Key_Escape, "隐藏账套二"}};
    for (const auto& [key, name] : keys) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(clickTool(*list, ListTool::Blank));
        frmDataSheetCfg* w = wizard();
        ASSERT_TRUE(w);
        fillSheet(*w, QString::fromUtf8(name));
        pressChord(w->txtSheetName(), Qt::Key_M);
        QTest::mouseClick(w->chkIsPrivate(), Qt::LeftButton, {},
                          QPoint(8, w->chkIsPrivate()->height() / 2));
        ASSERT_TRUE(w->chkIsPrivate()->isChecked());
        ASSERT_TRUE(enterUntil(*w, WizardPage::Done)) << host.texts().join('\n').toStdString();
        host.clear();
        pressKey(*w, key);
        EXPECT_EQ(list->wizard(), nullptr);
        ASSERT_FALSE(host.messages.empty());
        EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("您已经隐藏了刚才的账套")));
        EXPECT_EQ(host.last().title, QStringLiteral("系统提示"));
        EXPECT_EQ(list->rowCount(), 1);
    }
}

TEST_F(KeyboardSafety, ClearOpensInTheNameFieldAndEnterClearsOnlyOnceTheNameIsTyped) {
    auto sheet = create(ListTool::Demo, QStringLiteral("学习账套"));
    ASSERT_TRUE(sheet);
    bool focused = false, stayedOpen = false;
    ui::setModalHook([&](QDialog& d) {
        auto* dlg = qobject_cast<frmClearDataSheet*>(&d);
        ASSERT_TRUE(dlg);
        focused = dlg->focusWidget() == dlg->txtConfirmName;
        typeText(*dlg, QStringLiteral("学习"));
        pressKey(*dlg, Qt::Key_Return);  // not the name yet: nothing happens
        stayedOpen = dlg->isVisible();
        typeText(*dlg, QStringLiteral("账套"));
        EXPECT_EQ(dlg->txtConfirmName->text(), QStringLiteral("学习账套"));
        pressKey(*dlg, Qt::Key_Return);
        EXPECT_FALSE(dlg->isVisible());
    });
    host.clear();
    EXPECT_TRUE(clickTool(*list, ListTool::Clear));
    EXPECT_TRUE(focused);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(backupEntries().size(), 1) << host.texts().join('\n').toStdString();
    EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("账套“学习账套”的业务数据已清空。")))
        << host.last().text.toStdString();
    auto c = db::Connection::openUnchecked(sheet->Path(), false, true);
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM borrow").toInt(), 0);
}

TEST_F(KeyboardSafety, RestoreAsNewFromTheHistoryProposesAFreeNameAndCode) {
    auto sheet = create(ListTool::Blank, QStringLiteral("总店"));
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->Code(), QStringLiteral("001"));
    const QString backup = DBTool().BakupLocalMDBDatabase(
        sheet->Path(), backups + QStringLiteral("/岱衡软件数据备份文件_总店_20260301-023000.ztk"));
    ASSERT_FALSE(backup.isEmpty());
    // The first restore takes "总店（恢复）", the second "总店（恢复2）".
    for (const QString& expected :
         {QStringLiteral("总店（恢复）"), QStringLiteral("总店（恢复2）")}) {
        SCOPED_TRACE(expected.toStdString());
        list->selectRow(list->rowOfKey(sheet->DataSheetGUID()));
        ui::setModalHook([&](QDialog& d) {
            auto* h = qobject_cast<ui::frmBackupHistory*>(&d);
            ASSERT_TRUE(h);
            ASSERT_EQ(h->lstBackups->topLevelItemCount(), 1);
            h->lstBackups->setCurrentItem(h->lstBackups->topLevelItem(0));
            QTest::mouseClick(h->btnRestoreNew, Qt::LeftButton);
        });
        host.clear();
        EXPECT_TRUE(clickTool(*list, ListTool::BackupHistory));
        ui::setModalHook({});
        frmDataSheetCfg* w = wizard();
        ASSERT_TRUE(w) << host.texts().join('\n').toStdString();
        EXPECT_EQ(w->txtSheetName()->text(), expected);
        EXPECT_EQ(w->txtSheetCode()->text(),
                  QString::number(list->rowCount() + 1).rightJustified(3, '0'));
        ASSERT_TRUE(enterUntil(*w, WizardPage::Done)) << host.texts().join('\n').toStdString();
        EXPECT_TRUE(host.messages.empty()) << host.texts().join('\n').toStdString();
        auto restored = w->CurDataSheet();
        pressKey(*w, Qt::Key_Return);
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->Name(), expected);
        EXPECT_TRUE(
            QFileInfo(sheets + QLatin1Char('/') + expected + QStringLiteral(".zth")).isFile());
    }
    EXPECT_EQ(list->rowCount(), 3);
}

TEST_F(KeyboardSafety, ARefusedFinishLeavesNoWritingNoteNorBarOnTheSummary) {
    ASSERT_TRUE(create(ListTool::Blank, QStringLiteral("重名账套")));
    EXPECT_TRUE(clickTool(*list, ListTool::Blank));
    frmDataSheetCfg* w = wizard();
    ASSERT_TRUE(w);
    fillSheet(*w, QStringLiteral("重名账套"));
    ASSERT_TRUE(enterUntil(*w, WizardPage::Summary));
    host.clear();
    pressKey(*w, Qt::Key_Return);  // 完成: the name is taken
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(w->CurStep(), WizardPage::Done);
    w->txtSheetName()->setText(QStringLiteral("新账套"));
    ASSERT_TRUE(enterUntil(*w, WizardPage::Summary));
    EXPECT_EQ(w->lblCreateStatus()->text(), kSummaryNote);
    auto* bar = w->findChild<QProgressBar*>(QStringLiteral("prgCreate"));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_LT(bar->value(), bar->minimum());  // reset: nothing done
    EXPECT_EQ(w->lblTitle()->text(), w->tbStep()->tabText(WizardPage::Summary));
    ASSERT_TRUE(enterUntil(*w, WizardPage::Done)) << host.texts().join('\n').toStdString();
    pressKey(*w, Qt::Key_Return);
    EXPECT_EQ(list->rowCount(), 2);
}

}  // namespace
}  // namespace ds::test
