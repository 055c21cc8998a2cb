// The list window and its wizard in a server installation: create, delete (into the recycler and
// for good) and restore a data sheet kept on the database server, as a user does them.
#include <QAction>
#include <QMenu>
#include <QUuid>

#include "WizardFixture.h"
#include "app/ServerInstallation.h"
#include "databook/Bussiness.h"
#include "dbtools/DBTool.h"
#include "support/ListInput.h"
#include "support/PgTestServer.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/DataSheetListModel.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::test {
namespace {

class ServerWindowTest : public WizardFixture {
  protected:
    void SetUp() override {
        WizardFixture::SetUp();
        if (!PgTestServer::unavailable().isEmpty()) return;
        const ServerSettings s = PgTestServer::installation();
        WriteServerInstallation(folder.path(), s);
        gBussiness = std::make_unique<Bussiness>();
        static ui::UIViewUtily viewUtily;
        ui::gUIViewUtily = &viewUtily;
        ui::InstallDataSheetCfgFactory();
        list = std::make_unique<ui::frmDataSheetsList>();
    }
    void TearDown() override {
        list.reset();
        ui::setDataSheetWizardFactory({});
        gBussiness.reset();
        if (PgTestServer::unavailable().isEmpty()) {
            for (const QString& d : server().databases(QString()))
                if (d.endsWith(sfx) || d.startsWith(ServerTempPrefix(folder.path())) ||
                    d.startsWith(QStringLiteral("dsrecycle_") +
                                 ServerTempPrefix(folder.path()).mid(6)))
                    server().drop(d);
        }
        WizardFixture::TearDown();
    }
    db::PgServer server() const {
        return db::PgServer(PgTestServer::host(), PgTestServer::port(), PgTestServer::login());
    }
    frmDataSheetCfg* wizard() const { return dynamic_cast<frmDataSheetCfg*>(list->wizard()); }
    std::shared_ptr<DataSheet> finishAndOk(frmDataSheetCfg* w) {
        walkToSummary(*w);
        w->btnNext()->click();
        EXPECT_EQ(w->CurStep(), WizardPage::Done)
            << host.texts().join(QLatin1Char('\n')).toStdString();
        auto sheet = w->CurDataSheet();
        w->btnOk()->click();
        return sheet;
    }

    QString sfx = QUuid::createUuid().toString(QUuid::Id128).left(8);
    std::unique_ptr<ui::frmDataSheetsList> list;
};

TEST_F(ServerWindowTest, CreateDeleteAndRestoreThroughTheWindow) {
    DS_REQUIRE_PG_SERVER();
    const QString name = QStringLiteral("窗口") + sfx;
    EXPECT_TRUE(clickTool(*list, ListTool::Blank));
    frmDataSheetCfg* w = wizard();
    ASSERT_TRUE(w);
    // The wizard offers the server as the place of a new sheet, and speaks of the server.
    EXPECT_EQ(w->txtNewDBSaveTo()->text(), ServerRoot(InstallationServer()));
    EXPECT_EQ(w->lblDBSaveTo()->text(), QStringLiteral("数据库服务器："));
    EXPECT_TRUE(w->btnSheetSavePath()->isHidden());
    EXPECT_FALSE(w->lblSaveToNote()->isHidden());
    EXPECT_TRUE(w->lblSaveToNote()->text().startsWith(QStringLiteral("新账套将作为数据库保存")));
    EXPECT_EQ(w->tbStep()->tabText(WizardPage::Folder), QStringLiteral("账套存储位置"));
    fillSheet(*w, name);
    auto sheet = finishAndOk(w);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->Path(), server().address(name));
    EXPECT_TRUE(server().exists(name));
    EXPECT_EQ(list->selectedKey(), sheet->DataSheetGUID());
    EXPECT_EQ(list->itemIconId(sheet->DataSheetGUID()), ui::ListIcon::ServerSheet);
    // The storage column gives the address as people read it, the name not percent-encoded.
    EXPECT_EQ(
        list->cellText(list->rowOfKey(sheet->DataSheetGUID()), ui::ListColumnIndex::Path),
        QStringLiteral("postgresql://%1:%2/").arg(PgTestServer::host()).arg(PgTestServer::port()) +
            name);

    // Restore an export of it as a new sheet, through the restore wizard.
    const QString exported = DBTool().ExportSheet(
        sheet->Path(), [&](int n) { return folder.file(QStringLiteral("export%1.ztk").arg(n)); });
    host.clear();
    host.fileAnswers = {exported};
    EXPECT_TRUE(clickRestoreBrowsing(*list));
    w = wizard();
    ASSERT_TRUE(w) << host.texts().join(QLatin1Char('\n')).toStdString();
    // The sheet exported is still listed: a free name is proposed.
    EXPECT_EQ(w->txtSheetName()->text(), name + QStringLiteral("（恢复）"));
    w->txtSheetName()->setText(QStringLiteral("恢复") + sfx);
    w->txtSheetCode()->setText(QStringLiteral("099"));
    auto restored = finishAndOk(w);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->Path(), server().address(QStringLiteral("恢复") + sfx));
    EXPECT_TRUE(server().exists(QStringLiteral("恢复") + sfx));

    // The backup "备份账套" writes for a server sheet (pg_dump) restores through the same wizard.
    const QString dump = folder.file(QStringLiteral("backup.ztk"));
    ASSERT_EQ(DBTool().BakupToNewFile(sheet->Path(), [&](int) { return dump; }), dump);
    host.clear();
    host.fileAnswers = {dump};
    EXPECT_TRUE(clickRestoreBrowsing(*list));
    w = wizard();
    ASSERT_TRUE(w) << host.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w->txtSheetName()->text(), name + QStringLiteral("（恢复）"));
    EXPECT_EQ(w->txtNewDBSaveTo()->text(), ServerRoot(InstallationServer()));
    w->txtSheetName()->setText(QStringLiteral("转储") + sfx);
    w->txtSheetCode()->setText(QStringLiteral("098"));
    auto fromDump = finishAndOk(w);
    ASSERT_TRUE(fromDump);
    EXPECT_EQ(fromDump->Path(), server().address(QStringLiteral("转储") + sfx));
    EXPECT_NE(fromDump->DataSheetGUID(), sheet->DataSheetGUID());

    // Into the recycler: renamed aside, refusing connections; then out of it for good.
    host.clear();
    list->selectRow(list->rowOfKey(sheet->DataSheetGUID()));
    host.taskAnswers = {MsgBoxResult{0, true, TaskButton::Ok, 0}};
    EXPECT_TRUE(clickTool(*list, ListTool::Del));
    EXPECT_FALSE(server().exists(name)) << host.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(clickTool(*list, ListTool::IncludeRecycel));
    list->selectRow(list->rowOfKey(sheet->DataSheetGUID()));
    EXPECT_EQ(list->itemIconId(sheet->DataSheetGUID()), ui::ListIcon::Recycler);
    const auto recycled = gDataBook->item(sheet->DataSheetGUID());
    ASSERT_TRUE(recycled);
    const QString aside = db::ServerAddress::parse(recycled->RecyclerFilePath())->database;
    EXPECT_FALSE(server().allowsConnections(aside));

    host.taskAnswers = {MsgBoxResult{0, false, TaskButton::Ok, 0}};
    EXPECT_TRUE(clickTool(*list, ListTool::Del));
    EXPECT_FALSE(server().exists(aside)) << host.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(gDataBook->item(sheet->DataSheetGUID()));
}

TEST_F(ServerWindowTest, MigratesAFileSheetToTheServerAndBackThroughTheWindow) {
    DS_REQUIRE_PG_SERVER();
    const QString name = QStringLiteral("迁移窗口") + sfx;
    EXPECT_TRUE(clickTool(*list, ListTool::Blank));
    frmDataSheetCfg* w = wizard();
    ASSERT_TRUE(w);
    fillSheet(*w, name);
    w->txtNewDBSaveTo()->setText(sheets);  // a file sheet, in the data-sheet folder
    auto sheet = finishAndOk(w);
    ASSERT_TRUE(sheet);
    const QString guid = sheet->DataSheetGUID();
    const QString file = sheets + QLatin1Char('/') + name + QStringLiteral(".zth");
    ASSERT_EQ(sheet->Path(), file);
    QAction* toServer = list->tool(ListTool::MigrateToServer);
    QAction* toFile = list->tool(ListTool::MigrateToFile);
    ASSERT_TRUE(toServer && toFile);
    EXPECT_TRUE(list->bndDtOp->actions().contains(toServer));
    EXPECT_TRUE(list->popRightMenu->actions().contains(toFile));

    // The menus offer the one that fits the selected sheet.
    list->selectRow(list->rowOfKey(guid));
    Q_EMIT list->bndDtOp->aboutToShow();
    EXPECT_TRUE(toServer->isVisible() && toServer->isEnabled());
    EXPECT_FALSE(toFile->isVisible());

    // Declined: nothing moves.
    host.clear();
    host.boxAnswers = {MsgAnswer::No};
    toServer->trigger();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.last().text.contains(QStringLiteral("迁移到数据库服务器吗")));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_FALSE(server().exists(name));

    // Confirmed: shown as progress, told, and the list shows it on the server, still selected.
    host.clear();
    host.progress.clear();
    toServer->trigger();
    const QString told = host.texts().join(QLatin1Char('\n'));
    ASSERT_TRUE(server().exists(name)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("已迁移到数据库服务器"))) << told.toStdString();
    ASSERT_FALSE(host.progress.empty());
    EXPECT_TRUE(host.progress.front().ended);
    EXPECT_TRUE(host.progress.front().texts.join(QString()).contains(QStringLiteral("核对")));
    EXPECT_EQ(list->selectedKey(), guid);
    EXPECT_EQ(list->itemIconId(guid), ui::ListIcon::ServerSheet);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(QDir(ctl.DataRecyclerFolder())
                  .entryList({name + QStringLiteral("_迁移到服务器前_*.zth")})
                  .size(),
              1);

    // And back into a file, from the right-click menu.
    Q_EMIT list->popRightMenu->aboutToShow();
    EXPECT_TRUE(toFile->isVisible() && toFile->isEnabled());
    EXPECT_FALSE(toServer->isVisible());
    host.clear();
    toFile->trigger();
    const QString back = host.texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(back.contains(QStringLiteral("已迁移为本地文件"))) << back.toStdString();
    EXPECT_TRUE(back.contains(QStringLiteral("原数据库已保留在服务器上，名为“dsrecycle_")))
        << back.toStdString();
    EXPECT_TRUE(back.contains(QStringLiteral("”（可恢复）"))) << back.toStdString();
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_FALSE(server().exists(name));
    EXPECT_EQ(list->itemIconId(guid), ui::ListIcon::Normal);
    EXPECT_EQ(gDataBook->item(guid)->Path(), file);
    // The database kept on the server is in the window's recycler, named after the sheet.
    EXPECT_TRUE(clickTool(*list, ListTool::IncludeRecycel));
    QString kept;
    for (const auto& s : *gDataBook)
        if (s->IsRecycler() && s->Name() == name + QStringLiteral("（迁移前）") &&
            s->IsServerSheet())
            kept = s->DataSheetGUID();
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(list->itemIconId(kept), ui::ListIcon::Recycler);
}

}  // namespace
}  // namespace ds::test
