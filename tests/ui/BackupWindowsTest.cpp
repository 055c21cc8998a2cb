// The options window (the schedule it writes, enables and removes) and the backup history (what
// it lists, verifying again, and both kinds of restore), reached from the list window's menus.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include "UiFixture.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupReader.h"
#include "dbtools/BackupSchedule.h"
#include "dbtools/DBTool.h"
#include "dbtools/SheetArchive.h"
#include "platform/Settings.h"
#include "platform/fs/FileOps.h"
#include "support/BackupSheets.h"
#include "support/FakeScheduler.h"
#include "support/ListInput.h"
#include "ui/dialogs/frmBackupHistory.h"
#include "ui/dialogs/frmOptions.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/QtUserHost.h"

namespace ds::test {
namespace {

using ui::frmBackupHistory;
using ui::frmOptions;

// The wizard the history's "恢复为新账套" opens, as far as the list window drives it.
struct RestoreWizard : ui::IDataSheetWizard {
    QWidget* widget = new QWidget;
    int kind = 0;
    QString path;
    std::shared_ptr<DataSheet> source;
    QWidget* Window() override { return widget; }
    void setCfgType(int k) override { kind = k; }
    void setTmplFilePath(const QString& p) override { path = p; }
    void setSvrDataSheetPath(const QString&) override {}
    void setCurDataSheet(std::shared_ptr<DataSheet>) override {}
    std::shared_ptr<DataSheet> CurDataSheet() const override { return nullptr; }
    void setParentList(ui::frmDataSheetsList*) override {}
    bool Init() override { return true; }
    bool LoadRestoreDatSheet(std::shared_ptr<DataSheet> s, const QString&) override {
        source = std::move(s);
        return true;
    }
    bool LoadServerDataSheet(std::shared_ptr<DataSheet>) override { return false; }
    bool IsPrivateChecked() const override { return false; }
    bool IsCfgOk() const override { return false; }
};

class BackupWindowsTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        fake = std::make_unique<FakeScheduler>(p.file("fake-bin"));
        admin = p.file("datasheet-admin");
        WriteScript(admin, "#!/bin/sh\nexit 0\n");
        Settings::set("BackupSchedule", "AdminProgram", admin);
        backups = p.file("backups");
        QDir().mkpath(backups);
        sheet = p.file("DataBook/DataSheets/总店.zth");
        guid = RegisterBlankSheet(sheet, "总店", "001");
        other = RegisterBlankSheet(p.file("DataBook/DataSheets/分店.zth"), "分店", "002");
    }

    // Opens the options window through the list window's menu and lets `drive` work it.
    void throughOptions(const std::function<void(frmOptions&)>& drive) {
        auto& w = openWindow();
        bool opened = false;
        ui::setModalHook([&](QDialog& d) {
            auto* o = qobject_cast<frmOptions*>(&d);
            ASSERT_NE(o, nullptr);
            opened = true;
            drive(*o);
        });
        EXPECT_TRUE(clickTool(w, ListTool::Options));
        ui::setModalHook({});
        EXPECT_TRUE(opened);
    }

    // Opens the history of `key` through the list window's right-click menu.
    void throughHistory(const QString& key, const std::function<void(frmBackupHistory&)>& drive) {
        auto& w = window ? *window : openWindow();
        w.selectRow(w.rowOfKey(key));
        ASSERT_EQ(w.selectedKey(), key);
        ASSERT_TRUE(w.popRightMenu->actions().contains(w.tool(ListTool::BackupHistory)));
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

    static void select(frmBackupHistory& h, const QString& path) {
        for (int i = 0; i < h.lstBackups->topLevelItemCount(); ++i)
            if (h.lstBackups->topLevelItem(i)->toolTip(3) == path)
                h.lstBackups->setCurrentItem(h.lstBackups->topLevelItem(i));
        ASSERT_EQ(h.SelectedPath(), path);
    }

    static QStringList rows(const frmBackupHistory& h) {
        QStringList out;
        for (int i = 0; i < h.lstBackups->topLevelItemCount(); ++i) {
            const auto* item = h.lstBackups->topLevelItem(i);
            out << QFileInfo(item->text(3)).fileName() + " " + item->text(2);
        }
        return out;
    }

    QString backupNow(const QString& name) {
        return DBTool().BakupLocalMDBDatabase(sheet, backups + "/" + name);
    }

    std::unique_ptr<FakeScheduler> fake;
    QString admin, backups, sheet, guid, other;
};

TEST_F(BackupWindowsTest, OptionsWriteAndEnableTheSystemdTimerThenRemoveIt) {
    fake->setSystemdRunning(true);
    throughOptions([&](frmOptions& o) {
        EXPECT_EQ(o.lblState->text(), "自动备份未启用");
        EXPECT_EQ(o.lblLastRun->text(), "尚未运行");
        EXPECT_TRUE(o.rdOff->isChecked());
        EXPECT_FALSE(o.lstSheets->isEnabled());
        o.txtBackupFolder->setText(backups);
        o.rdWeekly->setChecked(true);
        o.cmbWeekDay->setCurrentIndex(2);
        o.tmeAt->setTime(QTime(3, 15));
        o.rdChosenSheets->setChecked(true);
        ASSERT_EQ(o.lstSheets->count(), 2);
        EXPECT_TRUE(o.lstSheets->isEnabled());
        EXPECT_EQ(o.lstSheets->item(1)->text(), "002  分店");
        o.lstSheets->item(1)->setCheckState(Qt::Checked);
        o.spnKeep->setValue(5);
        o.chkVerify->setChecked(false);
        o.btnOk->click();
        EXPECT_EQ(o.result(), QDialog::Accepted) << host.texts().join('\n').toStdString();
    });
    const QString name = fake->unitName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(
        ReadText(fake->units() + "/" + name + ".service"),
        "# 由账套管理器写入，请在“选项...”中修改。\n[Unit]\nDescription=账套管理器自动备份\n\n"
        "[Service]\nType=oneshot\nNice=10\nExecStart=\"" +
            admin + "\" \"--program-folder\" \"" + p.path() + "\" \"--settings\" \"" +
            p.file("settings.ini") + "\" \"backup\" \"--to\" \"" + backups +
            "\" \"--keep\" \"5\" \"--scheduled\" \"--\" \"" + other + "\"\n");
    EXPECT_TRUE(ReadText(fake->units() + "/" + name + ".timer")
                    .contains("\n[Timer]\nOnCalendar=Wed *-*-* 03:15:00\nPersistent=true\nUnit=" +
                              name + ".service\n"));
    EXPECT_TRUE(fake->systemctlLog().contains("--user daemon-reload\n--user enable --now " + name +
                                              ".timer\n"));
    const BackupScheduleConfig c = BackupScheduleConfig::Load();
    EXPECT_EQ(c.frequency, BackupScheduleConfig::Frequency::Weekly);
    EXPECT_EQ(c.sheetGuids, QStringList{other});
    EXPECT_EQ(DBTool::BackupDefaultPath(), backups);

    BackupRunLog::begin(QDateTime(QDate(2026, 3, 4), QTime(3, 15)));
    BackupRunLog::finish(QDateTime(QDate(2026, 3, 4), QTime(3, 16)), 0, "已备份 1 个账套");
    throughOptions([&](frmOptions& o) {
        // Plain words; the timer's own state only in the tooltip.
        EXPECT_TRUE(o.lblState->text().startsWith("自动备份已启用，下次运行：20"));
        EXPECT_TRUE(o.lblState->text().endsWith(" 03:15（周三）"))
            << o.lblState->text().toStdString();
        EXPECT_EQ(o.lblState->toolTip(), "systemd 定时器 " + name + ".timer：enabled / active");
        EXPECT_EQ(o.lblLastRun->text(), "2026-03-04 03:15　成功：已备份 1 个账套");
        EXPECT_TRUE(o.rdWeekly->isChecked());
        EXPECT_EQ(o.lstSheets->item(1)->checkState(), Qt::Checked);
        o.rdOff->setChecked(true);
        o.btnOk->click();
    });
    EXPECT_TRUE(fake->unitFiles().isEmpty());
    EXPECT_TRUE(fake->systemctlLog().contains("--user disable --now " + name + ".timer\n"));
    EXPECT_EQ(BackupScheduleConfig::Load().frequency, BackupScheduleConfig::Frequency::Off);
    EXPECT_EQ(fake->crontab(), "<missing>");
}

TEST_F(BackupWindowsTest, OptionsUseTheCrontabWhereSystemdIsNotRunning) {
    fake->setSystemdRunning(false);
    fake->setCrontab("0 6 * * 1 /usr/bin/weekly-report\n");
    throughOptions([&](frmOptions& o) {
        o.txtBackupFolder->setText(backups);
        o.rdDaily->setChecked(true);
        o.tmeAt->setTime(QTime(23, 5));
        o.btnOk->click();
    });
    const QString name =
        "datasheet-backup-" + fake->crontab().section("datasheet-backup-", 1, 1).left(8);
    EXPECT_EQ(fake->crontab(),
              "0 6 * * 1 /usr/bin/weekly-report\n# BEGIN " + name +
                  " 账套管理器自动备份，请在“选项...”中修改\n5 23 * * * '" + admin +
                  "' '--program-folder' '" + p.path() + "' '--settings' '" +
                  p.file("settings.ini") + "' 'backup' '--to' '" + backups +
                  "' '--keep' '14' '--verify' '--scheduled' '--all'\n# END " + name + "\n");
    EXPECT_TRUE(fake->unitFiles().isEmpty());
    throughOptions([&](frmOptions& o) {
        EXPECT_TRUE(o.lblState->text().startsWith("自动备份已启用，下次运行：20"));
        EXPECT_TRUE(o.lblState->text().contains(" 23:05（周")) << o.lblState->text().toStdString();
        o.rdOff->setChecked(true);
        o.btnOk->click();
    });
    EXPECT_EQ(fake->crontab(), "0 6 * * 1 /usr/bin/weekly-report\n");
}

TEST_F(BackupWindowsTest, OptionsThatCannotBeScheduledStayOpenAndChangeNothing) {
    fake->setSystemdRunning(true);
    throughOptions([&](frmOptions& o) {
        o.rdDaily->setChecked(true);
        o.btnOk->click();  // no backup folder
        EXPECT_EQ(host.last().text, "无法启用自动备份。\r\n\r\n请选择默认备份文件夹。");
        o.txtBackupFolder->setText(backups);
        o.rdChosenSheets->setChecked(true);
        o.btnOk->click();
        EXPECT_EQ(host.last().text, "无法启用自动备份。\r\n\r\n请至少选择一个要自动备份的账套。");
        o.rdAllSheets->setChecked(true);
        QFile::remove(admin);
        o.btnOk->click();
        EXPECT_EQ(host.last().text, "无法启用自动备份。\r\n\r\n找不到管理员命令行程序“" + admin +
                                        "”，无法安排自动备份。");
        EXPECT_EQ(host.last().title, "系统警告");
        EXPECT_TRUE(o.isVisible());
    });
    EXPECT_TRUE(fake->unitFiles().isEmpty());
    EXPECT_EQ(BackupScheduleConfig::Load().frequency, BackupScheduleConfig::Frequency::Off);
    EXPECT_EQ(DBTool::BackupDefaultPath(), QString());
}

TEST_F(BackupWindowsTest, HistoryListsTheSheetsBackupsAndVerifiesOneAgain) {
    DBTool::SaveBackupDefaultPath(backups);
    const QString first = backupNow("岱衡软件数据备份文件_总店_DB3.2_20260301-023000.ztk");
    BackupLog::record(guid, first, QDateTime(QDate(2026, 3, 1), QTime(2, 30)), 1, true);
    const QString second = backupNow("岱衡软件数据备份文件_总店_DB3.2_20260302-023000.ztk");
    BackupLog::record(guid, second, QDateTime(QDate(2026, 3, 2), QTime(2, 30)), 1, true);
    const QString copied = backups + "/岱衡软件数据备份文件_总店_DB3.2_20260303-023000.ztk";
    QFile::copy(second, copied);  // put there by hand: not recorded
    DBTool().BakupLocalMDBDatabase(p.file("DataBook/DataSheets/分店.zth"),
                                   backups + "/岱衡软件数据备份文件_分店_DB3.2.ztk");

    throughHistory(guid, [&](frmBackupHistory& h) {
        EXPECT_EQ(h.windowTitle(), "备份历史 - 总店");
        EXPECT_EQ(rows(h), (QStringList{QFileInfo(copied).fileName() + " 未校验",
                                        QFileInfo(second).fileName() + " 正常",
                                        QFileInfo(first).fileName() + " 正常"}));
        EXPECT_EQ(h.lstBackups->topLevelItem(0)->text(0), "2026-03-03 02:30:00");
        EXPECT_TRUE(h.lblFolders->text().startsWith("共 3 个备份。查找的文件夹：" + backups));
        select(h, copied);
        h.btnVerify->click();
        EXPECT_EQ(host.last().text,
                  "备份文件“" + QFileInfo(copied).fileName() + "”校验正常，可以用于恢复。");
        EXPECT_EQ(rows(h).first(), QFileInfo(copied).fileName() + " 正常");
        EXPECT_EQ(h.SelectedPath(), copied);
    });
}

TEST_F(BackupWindowsTest, RestoreAsNewOpensTheWizardWithTheBackup) {
    installMainProgram();
    std::vector<std::shared_ptr<RestoreWizard>> wizards;
    ui::setDataSheetWizardFactory([&](QWidget*) {
        wizards.push_back(std::make_shared<RestoreWizard>());
        return wizards.back().get();
    });
    DBTool::SaveBackupDefaultPath(backups);
    const QString b = backupNow("岱衡软件数据备份文件_总店_DB3.2_20260301-023000.ztk");
    throughHistory(guid, [&](frmBackupHistory& h) {
        select(h, b);
        h.btnRestoreNew->click();
        EXPECT_FALSE(h.isVisible());
    });
    ASSERT_EQ(wizards.size(), 1u);
    EXPECT_EQ(wizards[0]->kind, ui::CfgKind::Restore);
    // The wizard shows the backup; the sheet is made from its checked copy.
    EXPECT_EQ(wizards[0]->path, b);
    const QString copy = BackupReader::KeptCopyOf(b);
    EXPECT_TRUE(FileOps::isProgramTempName(QFileInfo(copy).fileName())) << copy.toStdString();
    EXPECT_EQ(OwnRegistration(copy), OwnRegistration(b));
    ASSERT_TRUE(wizards[0]->source);
    EXPECT_EQ(wizards[0]->source->DataSheetGUID(), guid);
}

// A plain backup and a compressed archive are read the same way by the history's check and
// both its restore buttons (an intact archive was called damaged by the check).
TEST_F(BackupWindowsTest, EveryKindOfBackupThroughTheHistorysButtons) {
    installMainProgram();
    std::vector<std::shared_ptr<RestoreWizard>> wizards;
    ui::setDataSheetWizardFactory([&](QWidget*) {
        wizards.push_back(std::make_shared<RestoreWizard>());
        return wizards.back().get();
    });
    DBTool::SaveBackupDefaultPath(backups);
    SetMarker(sheet, "yesterday");
    const QString plain = backupNow("岱衡软件数据备份文件_总店_DB3.2_20260301-023000.ztk");
    const QString archive = SheetArchive::Write(sheet, backups).path;
    for (const QString& b : {plain, archive}) {
        SCOPED_TRACE(b.toStdString());
        SetMarker(sheet, "today");
        throughHistory(guid, [&](frmBackupHistory& h) {
            select(h, b);
            h.btnVerify->click();
            EXPECT_EQ(host.last().text,
                      "备份文件“" + QFileInfo(b).fileName() + "”校验正常，可以用于恢复。");
            select(h, b);
            h.btnRestoreOver->click();
            EXPECT_TRUE(host.last().text.startsWith("账套“总店”已恢复为备份文件“" +
                                                    QFileInfo(b).fileName() + "”中的数据。"))
                << host.last().text.toStdString();
        });
        EXPECT_EQ(Marker(sheet), "yesterday");
        const size_t opened = wizards.size();
        throughHistory(guid, [&](frmBackupHistory& h) {
            select(h, b);
            h.btnRestoreNew->click();
        });
        ASSERT_EQ(wizards.size(), opened + 1);
        ASSERT_TRUE(wizards.back()->source);
        EXPECT_EQ(wizards.back()->source->DataSheetGUID(), guid);
        EXPECT_EQ(wizards.back()->path, b);
        EXPECT_EQ(Marker(BackupReader::KeptCopyOf(b)), "yesterday");
    }
}

TEST_F(BackupWindowsTest, RestoreOverPutsTheBackupsDataBackBehindASafetyCopy) {
    DBTool::SaveBackupDefaultPath(backups);
    SetMarker(sheet, "yesterday");
    const QString b = backupNow("岱衡软件数据备份文件_总店_DB3.2_20260301-023000.ztk");
    SetMarker(sheet, "today");
    const QString registration = BookRegistration(guid);
    throughHistory(guid, [&](frmBackupHistory& h) {
        select(h, b);
        h.btnRestoreOver->click();
        EXPECT_TRUE(host.last().text.startsWith("账套“总店”已恢复为备份文件“" +
                                                QFileInfo(b).fileName() + "”中的数据。"))
            << host.last().text.toStdString();
        EXPECT_EQ(h.lstBackups->topLevelItemCount(), 2);  // and the safety copy
        EXPECT_TRUE(h.SheetRestored());
        // The safety copy says what it is; the backup restored does not.
        QStringList labelled;
        for (int i = 0; i < h.lstBackups->topLevelItemCount(); ++i)
            if (h.lstBackups->topLevelItem(i)->text(3).endsWith("（恢复前的安全副本）"))
                labelled << h.lstBackups->topLevelItem(i)->toolTip(3);
        ASSERT_EQ(labelled.size(), 1) << rows(h).join(' ').toStdString();
        EXPECT_EQ(Marker(labelled[0]), "today");
    });
    EXPECT_EQ(Marker(sheet), "yesterday");
    EXPECT_EQ(BookRegistration(guid), registration);
    QStringList markers;
    for (const QString& f : FolderEntries(backups)) markers << Marker(backups + "/" + f);
    markers.sort();
    EXPECT_EQ(markers, (QStringList{"today", "yesterday"}));
    EXPECT_EQ(window->selectedKey(), guid);  // the list was reloaded with the sheet selected
}

// Replacing every datum of a sheet is a choice the user makes: Enter on the question says No.
TEST_F(BackupWindowsTest, EnterOnTheRestoreOverQuestionKeepsTheSheetsData) {
    DBTool::SaveBackupDefaultPath(backups);
    SetMarker(sheet, "yesterday");
    const QString b = backupNow("岱衡软件数据备份文件_总店_DB3.2_20260301-023000.ztk");
    SetMarker(sheet, "today");
    auto& w = openWindow();
    w.selectRow(w.rowOfKey(guid));
    ui::QtUserHost qtHost;  // the real message box
    QStringList asked;
    bool defaultIsNo = false;
    ui::setModalHook([&](QDialog& d) {
        if (auto* h = qobject_cast<frmBackupHistory*>(&d)) {
            select(*h, b);
            ASSERT_TRUE(h->btnRestoreOver->isEnabled());
            QTest::mouseClick(h->btnRestoreOver, Qt::LeftButton);
            h->reject();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(&d);
        ASSERT_NE(box, nullptr) << d.windowTitle().toStdString();
        asked << box->text();
        defaultIsNo = box->defaultButton() && box->defaultButton() == box->button(QMessageBox::No);
        QApplication::processEvents();
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != &d) target = &d;
        QTest::keyClick(target, Qt::Key_Return);
    });
    w.tool(ListTool::BackupHistory)->trigger();
    ui::setModalHook({});
    ASSERT_EQ(asked.size(), 1) << asked.join('\n').toStdString();
    EXPECT_TRUE(asked[0].startsWith("用备份文件“" + QFileInfo(b).fileName() +
                                    "”替换账套“总店”的全部数据吗？"));
    EXPECT_TRUE(defaultIsNo);
    EXPECT_EQ(Marker(sheet), "today");
    EXPECT_EQ(FolderEntries(backups), QStringList{QFileInfo(b).fileName()});
}

}  // namespace
}  // namespace ds::test
