// What the list window and the backup history show of restore drills and failed scheduled runs:
// the drill column and button, the register's exports, the "备份未验证" status, and the banner.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "UiFixture.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupSchedule.h"
#include "dbtools/DBTool.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "records/OperationLog.h"
#include "records/RestoreDrill.h"
#include "records/RunAlerts.h"
#include "support/BackupSheets.h"
#include "support/FakeScheduler.h"
#include "support/ListInput.h"
#include "ui/dialogs/frmBackupHistory.h"
#include "ui/dialogs/frmOptions.h"
#include "ui/host/ModalSeam.h"
#include "ui/list/ListStatus.h"
#include "ui/list/RunAlertBanner.h"

namespace ds::test {
namespace {

using ui::frmBackupHistory;

class RecordsWindowsTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        // No desktop session here: alerts are kept for the banner only.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
        backups = p.file("backups");
        QDir().mkpath(backups);
        DBTool::SaveBackupDefaultPath(backups);
        sheet = p.file("DataBook/DataSheets/总店.zth");
        guid = RegisterBlankSheet(sheet, "总店", "001");
        other = RegisterBlankSheet(p.file("DataBook/DataSheets/分店.zth"), "分店", "002");
    }

    void throughHistory(const QString& key, const std::function<void(frmBackupHistory&)>& drive) {
        auto& w = window ? *window : openWindow();
        w.selectRow(w.rowOfKey(key));
        bool opened = false;
        ui::setModalHook([&](QDialog& d) {
            if (auto* h = qobject_cast<frmBackupHistory*>(&d)) {
                opened = true;
                drive(*h);
            }
        });
        w.tool(ListTool::BackupHistory)->trigger();
        ui::setModalHook({});
        EXPECT_TRUE(opened);
    }

    QString backupOf(const QString& file, const QString& name) {
        return DBTool().BakupLocalMDBDatabase(file, backups + "/" + name);
    }

    QString backups, sheet, guid, other;
};

TEST_F(RecordsWindowsTest, TheHistoryDrillsAndExportsAndTheListMarksUnverifiedBackups) {
    const QString older = backupOf(sheet, "a.ztk");
    const QString newer = backupOf(sheet, "b.ztk");
    backupOf(p.file("DataBook/DataSheets/分店.zth"), "c.ztk");
    QFile(older).resize(3000);  // damaged

    // Backed up, never drilled: both marked, with their own icon.
    auto& w = openWindow();
    for (const QString& g : {guid, other}) {
        EXPECT_EQ(w.itemStatus(g), ui::ListStatusText::BackupUnverified);
        EXPECT_EQ(w.itemIconId(g), ui::ListIcon::BackupUnverified);
    }

    throughHistory(guid, [&](frmBackupHistory& h) {
        ASSERT_EQ(h.lstBackups->topLevelItemCount(), 2);
        EXPECT_EQ(h.lstBackups->headerItem()->text(4), "恢复演练");
        EXPECT_EQ(h.lstBackups->topLevelItem(0)->text(4), "未演练");
        // The newest drilled: it passes, and says so.
        h.lstBackups->setCurrentItem(h.lstBackups->topLevelItem(0));
        ASSERT_EQ(h.SelectedPath(), newer);
        h.btnDrill->click();
        ASSERT_FALSE(host.messages.empty());
        EXPECT_TRUE(host.last().text.startsWith("备份文件“b.ztk”恢复演练通过"))
            << host.last().text.toStdString();
        const QString today = Clock::now().toString("yyyy-MM-dd");
        EXPECT_EQ(h.lstBackups->topLevelItem(0)->text(4), "通过（" + today + "）");
        EXPECT_TRUE(h.lstBackups->topLevelItem(0)->toolTip(4).startsWith("通过："));
        // The damaged one fails with its reason.
        h.lstBackups->setCurrentItem(h.lstBackups->topLevelItem(1));
        h.btnDrill->click();
        EXPECT_EQ(host.last().icon, MsgIcon::Critical);
        EXPECT_TRUE(host.last().text.contains("恢复演练未通过。\r\n\r\n原因：文件不完整"))
            << host.last().text.toStdString();
        EXPECT_EQ(h.lstBackups->topLevelItem(1)->text(4), "未通过（" + today + "）");

        // The register of this sheet, into the folder the user picks.
        const QString out = p.file("exports");
        QDir().mkpath(out);
        host.folderAnswers.push_back(out);
        h.btnExportCsv->click();
        const QString csv = out + "/备份记录表_总店_" + Clock::now().toString("yyyyMMdd") + ".csv";
        EXPECT_EQ(host.last().text, "备份记录表已保存到“" + csv + "”。");
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_EQ(bytes.count("\r\n"), 3);
        // A second export the same day does not replace the first.
        const QString pdf = h.ExportRegister(true, out);
        EXPECT_EQ(QFileInfo(pdf).fileName(), QFileInfo(csv).baseName() + ".pdf");
        QFile pf(pdf);
        ASSERT_TRUE(pf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pf.read(5) == "%PDF-");
        EXPECT_EQ(QFileInfo(h.ExportRegister(false, out)).fileName(),
                  QFileInfo(csv).baseName() + "(2).csv");
    });

    // Each of the history's operations is in the operation log, the failed drill with its reason.
    QStringList logged;
    for (const auto& e : records::OperationLog(p.file("DataBook/OperationLog.ztl")).entries({}))
        logged << e.operation + "|" + e.result + "|" + e.sheet.guid + "|" +
                      e.reason.section('\n', 0, 0);
    EXPECT_EQ(logged,
              (QStringList{"恢复演练|成功|" + guid + "|",
                           "恢复演练|失败|" + guid + "|文件不完整（可能在复制或传送时被截断）",
                           "导出备份记录表|成功|" + guid + "|", "导出备份记录表|成功|" + guid + "|",
                           "导出备份记录表|成功|" + guid + "|"}))
        << logged.join('\n').toStdString();

    // A fresh sound drill clears the mark; the other sheet keeps it.
    w.LoadDataSheets(QString(), false);
    EXPECT_EQ(w.itemStatus(guid), ui::ListStatusText::Normal);
    EXPECT_EQ(w.itemStatus(other), ui::ListStatusText::BackupUnverified);
    // Older than the option's days (the backup's own time): marked again.
    records::SetDrillMaxAgeDays(3);
    {
        Clock::Override later(QDateTime::currentDateTime().addDays(4));
        w.LoadDataSheets(QString(), false);
        EXPECT_EQ(w.itemStatus(guid), ui::ListStatusText::BackupUnverified);
    }
}

TEST_F(RecordsWindowsTest, AFailedScheduledRunShowsUntilAcknowledged) {
    {
        auto& w = openWindow();
        ASSERT_NE(w.alertBanner, nullptr);
        EXPECT_FALSE(w.alertBanner->isVisible());
    }
    Clock::Override at(QDateTime(QDate(2026, 3, 2), QTime(2, 30)));
    records::RunAlerts::Raise("自动备份", "已备份 0 个账套；未找到账套、文件或文件夹");
    at.advance(60);
    records::RunAlerts::Raise("恢复演练", "总店：未通过：文件不完整");

    // Shown at every start until acknowledged.
    for (int start = 0; start < 2; ++start) {
        auto& w = openWindow();
        ASSERT_TRUE(w.alertBanner->isVisible());
        EXPECT_EQ(w.alertBanner->lblText->text(),
                  "自动运行有 2 次失败。最近一次：恢复演练失败（2026-03-02 02:31）：总店：未通过："
                  "文件不完整");
        EXPECT_EQ(w.alertBanner->lblText->toolTip(),
                  "自动备份失败（2026-03-02 02:30）：已备份 0 个账套；未找到账套、文件或文件夹\n"
                  "恢复演练失败（2026-03-02 02:31）：总店：未通过：文件不完整");
        window.reset();
    }

    auto& w = openWindow();
    // One that fails while the banner is up is not acknowledged with the others.
    records::RunAlerts::Raise("自动备份", "备份失败：磁盘已满");
    w.alertBanner->btnAcknowledge->click();
    EXPECT_FALSE(w.alertBanner->isVisible());
    ASSERT_EQ(records::RunAlerts::Pending().size(), 1u);
    window.reset();
    auto& again = openWindow();
    ASSERT_TRUE(again.alertBanner->isVisible());
    EXPECT_EQ(again.alertBanner->lblText->text(),
              "自动备份失败（2026-03-02 02:31）：备份失败：磁盘已满");
    again.alertBanner->btnAcknowledge->click();
    window.reset();
    EXPECT_FALSE(openWindow().alertBanner->isVisible());
    EXPECT_TRUE(records::RunAlerts::Pending().empty());
}

TEST_F(RecordsWindowsTest, TheOptionsScheduleADrillAfterEachBackupAndSetItsDays) {
    FakeScheduler fake(p.file("fake-bin"));
    fake.setSystemdRunning(false);
    const QString admin = p.file("datasheet-admin");
    WriteScript(admin, "#!/bin/sh\nexit 0\n");
    Settings::set("BackupSchedule", "AdminProgram", admin);
    auto& w = openWindow();
    bool opened = false;
    ui::setModalHook([&](QDialog& d) {
        auto* o = qobject_cast<ui::frmOptions*>(&d);
        ASSERT_NE(o, nullptr);
        opened = true;
        EXPECT_FALSE(o->chkDrill->isChecked());
        EXPECT_FALSE(o->chkDrill->isEnabled());  // with the schedule off
        EXPECT_EQ(o->spnDrillDays->value(), 7);
        o->txtBackupFolder->setText(backups);
        o->rdDaily->setChecked(true);
        EXPECT_TRUE(o->chkDrill->isEnabled());
        o->chkDrill->setChecked(true);
        o->spnDrillDays->setValue(14);
        o->btnOk->click();
        EXPECT_EQ(o->result(), QDialog::Accepted) << host.texts().join('\n').toStdString();
    });
    EXPECT_TRUE(clickTool(w, ListTool::Options));
    ui::setModalHook({});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(fake.crontab().contains("' '--verify' '--drill' '--scheduled' '--all'\n"))
        << fake.crontab().toStdString();
    EXPECT_TRUE(BackupScheduleConfig::Load().drill);
    EXPECT_EQ(records::DrillMaxAgeDays(), 14);
}

}  // namespace
}  // namespace ds::test
