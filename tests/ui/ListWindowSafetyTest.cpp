// The list window's commands that destroy, replace or bring back data, driven as a user does:
// Enter on the questions (real dialogs through the Qt host), undo of a recycled entry, two
// backups in a row.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

#include "UiFixture.h"
#include "dbtools/DBTool.h"
#include "platform/Settings.h"
#include "support/ListInput.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/QtUserHost.h"

namespace ds::test {
namespace {

// Answers every modal dialog with `act` and removes itself afterwards.
class ModalScript {
  public:
    explicit ModalScript(ui::ModalHook act) { ui::setModalHook(std::move(act)); }
    ~ModalScript() { ui::setModalHook({}); }
};

// Enter as the user presses it: on the widget that has the focus in the dialog, or on the dialog.
void pressEnter(QDialog& d) {
    QApplication::processEvents();
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &d) target = &d;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

QByteArray bytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class ListWindowSafety : public UiFixture {
  protected:
    QString sheet(const QString& name, const QString& recyclerFile = QString()) {
        SheetSpec spec;
        spec.name = name;
        spec.withFile = recyclerFile.isEmpty();
        spec.recyclerFile = recyclerFile;
        return registerSheet(spec);
    }
    void selectKey(ui::frmDataSheetsList& w, const QString& guid) {
        for (int i = 0; i < w.rowCount(); ++i) {
            w.selectRow(i);
            if (w.selectedKey() == guid) return;
        }
        FAIL() << "not listed: " << guid.toStdString();
    }
    std::optional<db::Row> registration(const QString& guid) {
        return db::Connection::openUnchecked(p.file("DataBook/DataBook.ztb"), false)
            ->queryOne(QStringLiteral("SELECT * FROM System_DataSheet WHERE GUID=?"), {guid});
    }
};

TEST_F(ListWindowSafety, UndoOfARecycledEntryPutsTheSheetBackInPlace) {
    const QString guid = sheet("旧账");
    const QString path = p.file("DataBook/DataSheets/旧账.zth");
    int wizards = 0;
    ui::setDataSheetWizardFactory([&](QWidget*) -> ui::IDataSheetWizard* {
        ++wizards;
        return nullptr;
    });
    auto& w = openWindow();
    host.taskAnswers.push_back(MsgBoxResult{0, true, TaskButton::Ok, 0});  // into the recycler
    EXPECT_TRUE(clickTool(w, ListTool::Del));
    ASSERT_FALSE(QFileInfo::exists(path));
    const QString recycled = registration(guid)->text("RecyclerFileName");
    ASSERT_TRUE(QFileInfo(recycled).isFile());
    ASSERT_TRUE(recycled.endsWith(".zth"));  // recycled files keep the data-sheet extension

    EXPECT_TRUE(clickTool(w, ListTool::IncludeRecycel));
    selectKey(w, guid);
    host.clear();
    EXPECT_TRUE(clickTool(w, ListTool::UndoDel));

    EXPECT_EQ(wizards, 0) << "the restore wizard is for files, not for recycled entries";
    EXPECT_TRUE(QFileInfo(path).isFile()) << host.texts().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(recycled));
    const auto row = registration(guid);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->boolean("IsRecycler"));
    EXPECT_EQ(row->text("Path"), path);
    EXPECT_EQ(db::Connection::openUnchecked(p.file("DataBook/DataBook.ztb"), false)
                  ->scalar("SELECT COUNT(*) FROM System_DataSheet")
                  .toInt(),
              1);
    // The file's own registration follows, GUID unchanged.
    const auto own = db::Connection::openUnchecked(path, false)
                         ->queryOne("SELECT GUID, IsRecycler FROM System_DataSheet");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->text("GUID"), guid);
    EXPECT_FALSE(own->boolean("IsRecycler"));
    EXPECT_EQ(w.itemIconId(guid), ui::ListIcon::Normal);
}

TEST_F(ListWindowSafety, EnterOnThePermanentDeleteQuestionCancels) {
    const QString file = makeSheetFile(p.file("DataBook/Recycler/回收.zth"));
    const QString guid = sheet("回收", file);
    ui::QtUserHost qtHost;  // the real task dialog
    auto& w = openWindow();
    EXPECT_TRUE(clickTool(w, ListTool::IncludeRecycel));
    selectKey(w, guid);
    QStringList titles;
    QString defaultCaption;
    {
        ModalScript script([&](QDialog& d) {
            titles << d.windowTitle();
            for (auto* b : d.findChildren<QPushButton*>())
                if (b->isDefault()) defaultCaption = b->text();
            pressEnter(d);
        });
        EXPECT_TRUE(clickTool(w, ListTool::Del));
    }
    ASSERT_EQ(titles, QStringList{QStringLiteral("确认回收站账套删除")});
    EXPECT_EQ(defaultCaption, QStringLiteral("取消"));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_TRUE(registration(guid));
}

TEST_F(ListWindowSafety, EnterOnTheBackupSyncQuestionKeepsTheExistingBackup) {
    sheet("同步");
    const QString path = p.file("DataBook/DataSheets/同步.zth");
    QDir().mkpath(p.file("backups"));
    const QString backup = p.file("backups/同步.ztk");
    DBTool().BakupLocalMDBDatabase(path, backup);
    db::Connection::openUnchecked(path, false)->executeScript("CREATE TABLE later (x INTEGER)");
    const QByteArray before = bytes(backup);

    ui::QtUserHost qtHost;  // the real message box
    QString text;
    bool defaultIsNo = false;
    QString written = QStringLiteral("unset");
    {
        ModalScript script([&](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            ASSERT_NE(box, nullptr);
            text = box->text();
            defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
            pressEnter(d);
        });
        written = DBTool().BakupLocalSQLDatabase(path, backup);
    }
    EXPECT_EQ(text, QStringLiteral("是否将最新数据同步到已有备份文件中？"));
    EXPECT_TRUE(defaultIsNo);
    EXPECT_EQ(written, QString());
    EXPECT_EQ(bytes(backup), before);
}

TEST_F(ListWindowSafety, TwoBackupsInARowMakeTwoFiles) {
    sheet("备份我");
    const QString folder = p.file("backups");
    QDir().mkpath(folder);
    auto& w = openWindow();

    // No default backup folder yet: the dialog opens at the user's documents, not in the
    // program folder; the choice is remembered and offered next time.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString offered = QFileInfo(docs).isDir() ? docs : QDir::homePath();
    host.folderAnswers = {folder, folder};
    EXPECT_TRUE(clickTool(w, ListTool::Backup));
    EXPECT_TRUE(clickTool(w, ListTool::Backup));

    std::vector<RecordedMessage> requests;
    for (const auto& m : host.messages)
        if (m.kind == RecordedMessage::Folder) requests.push_back(m);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, offered);
    EXPECT_NE(requests[0].text, p.path());
    EXPECT_EQ(requests[1].text, folder);
    EXPECT_EQ(Settings::get("dbCfg", "BackupDeftPath"), folder);

    const QStringList written = QDir(folder).entryList({"*.ztk"}, QDir::Files, QDir::Name);
    ASSERT_EQ(written.size(), 2) << host.texts().join('\n').toStdString();
    const QRegularExpression stamped(QStringLiteral(
        "^岱衡软件数据备份文件_备份我_V6\\.1\\.0\\.0_DB3\\.2_\\d{8}-\\d{6}(-2)?\\.ztk$"));
    for (const QString& f : written) EXPECT_TRUE(stamped.match(f).hasMatch()) << f.toStdString();
    for (const auto& m : host.messages)
        EXPECT_NE(m.text, QStringLiteral("是否将最新数据同步到已有备份文件中？"));
    EXPECT_TRUE(host.last().text.startsWith(QStringLiteral("账套“备份我”已备份到文件：")));
    for (const QString& f : written) EXPECT_TRUE(DBTool::CheckRestoreFile(folder + "/" + f));
}

}  // namespace
}  // namespace ds::test
