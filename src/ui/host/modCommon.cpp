#include "ui/host/modCommon.h"

#include <QApplication>
#include <QPushButton>

#include "app/AppState.h"
#include "app/MainPro.h"
#include "app/modGlobal.h"
#include "databook/Bussiness.h"
#include "databook/DataBook.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/ListIcons.h"
#include "ui/list/frmDataSheetsList.h"
#include "ui/wizard/frmDataSheetCfg.h"

namespace ds::ui {

frmDataSheetsList* OpenDataSheetsList(int /*mode*/, QWidget* owner) {
    try {
        try {
            gDataBook = std::make_unique<DataBook>();
            if (gDataBook->IsExits()) {
                gBussiness = std::make_unique<Bussiness>();
                static UIViewUtily viewUtily;
                gUIViewUtily = &viewUtily;
                // The list window's create, restore, link and edit commands open this wizard.
                InstallDataSheetCfgFactory();
                auto* list = new frmDataSheetsList(owner);
                list->setAttribute(Qt::WA_DeleteOnClose);
                ApplyViewUpdate(list);
                list->show();
                return list;
            }
        } catch (const AppError& e) {
            // Most run-time, file and database errors lie above the program's own numbers:
            // say what went wrong and fall back to starting the main program.
            if (e.number() <= ErrNoBase) throw;
            MsgBox(e.description(), MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
        }
        MainPro mainPro;
        if (!mainPro.ExecuteMainPro(QString()))
            MsgBox(QStringLiteral("未在当前路径搜索到岱衡主程序。程序启动失败。"),
                   MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
        return nullptr;
    }
    DS_RETHROW("modCommon", "OpenDataSheetsList")
}

bool IsDebugCommandLine(const QStringList& arguments) {
    return arguments.join(QLatin1Char(' ')).toLower().contains(QStringLiteral("-debug"));
}

void CreateHelpButton(QPushButton* button) {
    if (!button) return;
    try {
        QFont f = button->font();
        f.setBold(true);
        f.setUnderline(true);
        button->setFont(f);
        button->setFlat(true);
        QPalette pal = button->palette();
        pal.setColor(QPalette::ButtonText, QColor(0x00, 0x00, 0xFF));
        button->setPalette(pal);
        button->setStyleSheet(QStringLiteral("color: #0000ff;"));
        button->setFixedHeight(twips(StandardButtonHeight));
        button->setIcon(HelpIconImage());
        button->setToolTip(QStringLiteral("查看帮助信息"));
        button->setCursor(Qt::PointingHandCursor);
    } catch (const AppError& e) {
        ReportError(e, QStringLiteral("modCommon"), QStringLiteral("CreateHelpButton"));
    }
}

void UnloadAllForms() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto i = windows.size() - 1; i >= 0; --i) {
        QWidget* w = windows.at(i);
        // A window already on its way out (the caller) is left to finish closing.
        if (!w || w->testAttribute(Qt::WA_WState_Hidden) || !w->isVisible()) continue;
        w->close();
    }
}

void EndProgram(int /*code*/) {}

}  // namespace ds::ui
