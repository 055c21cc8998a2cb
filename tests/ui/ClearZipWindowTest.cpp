// "清空数据..." and "压缩" driven through the list window: the type-the-name confirmation, the
// cleared sheet in the list, and an archive restored through the restore wizard.

#include "WizardFixture.h"
#include "creation/DataSheetClear.h"
#include "databook/Bussiness.h"
#include "dbtools/DBTool.h"
#include "platform/db/Connection.h"
#include "support/ListInput.h"
#include "support/SheetCompare.h"
#include "ui/dialogs/frmClearDataSheet.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::test {
namespace {

using ui::frmClearDataSheet;

class ClearZipWindow : public WizardFixture {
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
    }
    void TearDown() override { list.reset(); }

    frmDataSheetCfg* wizard() const { return dynamic_cast<frmDataSheetCfg*>(list->wizard()); }

    std::shared_ptr<DataSheet> finishAndOk(frmDataSheetCfg* w) {
        walkToSummary(*w);
        w->btnNext()->click();
        EXPECT_EQ(w->CurStep(), WizardPage::Done) << host.texts().join('\n').toStdString();
        auto sheet = w->CurDataSheet();
        w->btnOk()->click();
        return sheet;
    }

    std::shared_ptr<DataSheet> createSample(const QString& name) {
        EXPECT_TRUE(clickTool(*list, ListTool::Demo));
        frmDataSheetCfg* w = wizard();
        EXPECT_TRUE(w);
        if (!w) return nullptr;
        fillSheet(*w, name);
        return finishAndOk(w);
    }

    QStringList backupEntries() const {
        return QDir(backups).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    QString backups;
    std::unique_ptr<ui::frmDataSheetsList> list;
};

TEST_F(ClearZipWindow, ClearAsksForTheNameAndClearsOnlyWhenItIsTyped) {
    host.clear();
    EXPECT_TRUE(clickTool(*list, ListTool::Clear));
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.last().text, QStringLiteral("请选择要清空数据的账套"));

    auto sheet = createSample(QStringLiteral("学习账套"));
    ASSERT_TRUE(sheet);
    const QString copy = folder.file("before.zth");
    ASSERT_TRUE(QFile::copy(sheet->Path(), copy));

    // A wrong name leaves "清空" disabled; cancelling changes nothing.
    bool shown = false;
    ui::setModalHook([&](QDialog& d) {
        auto* dlg = qobject_cast<frmClearDataSheet*>(&d);
        ASSERT_TRUE(dlg);
        shown = true;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("清空数据"));
        EXPECT_EQ(dlg->lblConfirm->text(), QStringLiteral("请输入账套名称“学习账套”以确认清空："));
        EXPECT_TRUE(dlg->lblWarning->text().contains(QStringLiteral("学习账套")));
        EXPECT_TRUE(dlg->chkOpeningStock->isChecked());
        EXPECT_FALSE(dlg->btnOk->isEnabled());
        dlg->txtConfirmName->setText(QStringLiteral("学习"));
        EXPECT_FALSE(dlg->btnOk->isEnabled());
        dlg->accept();  // refused without the name
        EXPECT_TRUE(dlg->isVisible());
        dlg->btnCancel->click();
    });
    host.clear();
    EXPECT_TRUE(clickTool(*list, ListTool::Clear));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(backupEntries().isEmpty());
    EXPECT_EQ(digest(sheet->Path()), digest(copy));

    ui::setModalHook([&](QDialog& d) {
        auto* dlg = qobject_cast<frmClearDataSheet*>(&d);
        ASSERT_TRUE(dlg);
        dlg->txtConfirmName->setText(QStringLiteral(" 学习账套 "));
        ASSERT_TRUE(dlg->btnOk->isEnabled());
        dlg->btnOk->click();
    });
    EXPECT_TRUE(clickTool(*list, ListTool::Clear));
    ASSERT_EQ(backupEntries().size(), 1) << host.texts().join('\n').toStdString();
    const QString backup = QDir(backups).filePath(backupEntries().first());
    EXPECT_TRUE(host.last().text.startsWith(
        QStringLiteral("账套“学习账套”的业务数据已清空。\r\n\r\n清空前的数据已备份到文件：\r\n") +
        backup))
        << host.last().text.toStdString();
    auto c = db::Connection::openUnchecked(sheet->Path(), false, true);
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM borrow").toInt(), 0);
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM productEnterRecord").toInt(), 2);
    EXPECT_EQ(dumpTables(backup), dumpTables(copy));
    EXPECT_EQ(list->selectedKey(), sheet->DataSheetGUID());
    EXPECT_EQ(list->rowCount(), 1);
}

TEST_F(ClearZipWindow, ZipThenRestoreTheArchiveThroughTheWizard) {
    auto sheet = createSample(QStringLiteral("学习账套"));
    ASSERT_TRUE(sheet);
    host.clear();
    EXPECT_TRUE(clickTool(*list, ListTool::ZipDt));
    ASSERT_EQ(backupEntries().size(), 1) << host.texts().join('\n').toStdString();
    const QString archive = QDir(backups).filePath(backupEntries().first());
    EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("账套“学习账套”已压缩到文件：\r\n\r\n") +
                                            archive));
    EXPECT_TRUE(host.last().text.contains(QStringLiteral("压缩前 ")));

    host.clear();
    host.fileAnswers = {archive};
    EXPECT_TRUE(clickRestoreBrowsing(*list));
    frmDataSheetCfg* w = wizard();
    ASSERT_TRUE(w) << host.texts().join('\n').toStdString();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("账套恢复向导"));
    // The archived sheet is still listed: a free name is proposed.
    EXPECT_EQ(w->txtSheetName()->text(), QStringLiteral("学习账套（恢复）"));
    w->txtSheetName()->setText(QStringLiteral("压缩恢复"));
    w->txtSheetCode()->setText(QStringLiteral("088"));
    auto restored = finishAndOk(w);
    ASSERT_TRUE(restored);
    QStringList compared;
    for (const QString& t : db::Connection::openUnchecked(sheet->Path(), false, true)->tables())
        if (t != QLatin1String("System_DataSheet") && t != QLatin1String("CompanyInfo"))
            compared << t;
    EXPECT_EQ(dumpTables(restored->Path(), compared), dumpTables(sheet->Path(), compared));
    EXPECT_EQ(list->rowCount(), 2);

    // A damaged archive is refused before any wizard opens.
    const QString bad = folder.file("bad.ztk");
    QFile::copy(archive, bad);
    QFile::resize(bad, QFileInfo(bad).size() - 100);
    host.clear();
    host.fileAnswers = {bad};
    EXPECT_TRUE(clickRestoreBrowsing(*list));
    EXPECT_EQ(list->wizard(), nullptr);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("压缩备份文件“") + bad +
                                            QStringLiteral("”已损坏，无法用于恢复。")))
        << host.texts().join('\n').toStdString();
}

}  // namespace
}  // namespace ds::test
