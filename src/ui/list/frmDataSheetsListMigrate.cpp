// The list window's "迁移到服务器" and "迁移为本地文件" (账套操作 and the right-click menu), on a
// server installation only: the selected file sheet goes into a database on the server, or the
// selected server sheet becomes a file in the default data-sheet folder
// (dbtools/SheetMigration.h shows the progress and tells the outcome).
#include <QAction>
#include <QMenu>

#include "app/ServerInstallation.h"
#include "app/modGlobal.h"
#include "databook/ops/FileModule.h"
#include "dbtools/SheetMigration.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::ui {

void frmDataSheetsList::SetUpMigrateTools() {
    QAction* toServer = AddTool(ListTool::MigrateToServer, QStringLiteral("迁移到服务器"));
    QAction* toFile = AddTool(ListTool::MigrateToFile, QStringLiteral("迁移为本地文件"));
    for (QMenu* band : {bndDtOp, popRightMenu}) {
        band->insertAction(tool(ListTool::OpenFolder), toServer);
        band->insertAction(tool(ListTool::OpenFolder), toFile);
        connect(band, &QMenu::aboutToShow, this, [this] { ShowMigrateTools(); });
    }
    ShowMigrateTools();
}

// The one that fits the selected sheet; neither outside a server installation.
void frmDataSheetsList::ShowMigrateTools() {
    const bool server = !IsClientInstallation() && IsServerInstallation();
    const auto sheet = server ? SelectedSheet() : nullptr;
    const bool onServer = sheet && sheet->IsServerSheet();
    tool(ListTool::MigrateToServer)->setVisible(server && !onServer);
    tool(ListTool::MigrateToFile)->setVisible(onServer);
    const bool movable = sheet && !sheet->IsRecycler() && !sheet->IsLinkSheet();
    tool(ListTool::MigrateToServer)->setEnabled(movable);
    tool(ListTool::MigrateToFile)->setEnabled(movable);
}

void frmDataSheetsList::MnuClick_Migrate(bool toServer) {
    try {
        const QString key = selectedKey();
        const auto sheet = SelectedSheet();
        if (!sheet) {
            MsgBox(QStringLiteral("请选择要迁移的账套"), MsgIcon::Information, MsgButtons::Ok,
                   QStringLiteral("系统提示"));
            return;
        }
        const QString name = QStringLiteral("“") + sheet->Name() + QStringLiteral("”");
        const QString question =
            toServer
                ? QStringLiteral("把账套") + name +
                      QStringLiteral("迁移到数据库服务器吗？\r\n\r\n") +
                      QStringLiteral("账套的全部数据将复制到服务器上的数据库") + name +
                      QStringLiteral(
                          "，逐表核对行数和校验和之后才改用服务器上的账套；原账套文件"
                          "移入回收站文件夹保留。\r\n\r\n迁移期间不能打开这个账套。")
                : QStringLiteral("把账套") + name + QStringLiteral("迁移为本地文件吗？\r\n\r\n") +
                      QStringLiteral("账套的全部数据将导出为文件“") +
                      PathJoin(dataBookCtler().DBFilesFolder(),
                               sheet->Name() + dataBookCtler::DataSheetFileExtend()) +
                      QStringLiteral(
                          "”，逐表核对行数和校验和之后才改用这个文件；服务器上原来的"
                          "数据库改名保留，不再接受连接。\r\n\r\n迁移期间其他用户不能"
                          "连接这个账套。");
        if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo, QStringLiteral("系统提示")) !=
            MsgAnswer::Yes)
            return;
        if (toServer)
            MigrateSheetToServer(sheet->DataSheetGUID());
        else
            MigrateSheetToFile(sheet->DataSheetGUID());
        LoadDataSheets(key, m_showHidden);
    }
    DS_RETHROW("frmDataSheetsList", "MnuClick_Migrate")
}

}  // namespace ds::ui
