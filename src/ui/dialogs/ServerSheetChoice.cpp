#include "ui/dialogs/ServerSheetChoice.h"

#include "app/ServerInstallation.h"
#include "app/modGlobal.h"
#include "databook/store/ServerSheets.h"
#include "platform/UserHost.h"

namespace ds::ui {

std::optional<QString> ChooseServerDataSheet() {
    const ServerSettings cfg = InstallationServer();
    if (!cfg.isSet()) return QString();
    std::vector<ServerSheetEntry> sheets;
    try {
        sheets = ListServerDataSheets();
    } catch (const AppError& e) {
        host().noteFailure(e.number());
        MsgBox((e.number() == ErrNo::PathNotValid ? QStringLiteral("不能连接到服务器。")
                                                  : QStringLiteral("连接到服务器账套时出错。")) +
                   QStringLiteral("\r\n\r\n") + e.description() +
                   QStringLiteral("\r\n\r\n您仍然可以选择网络共享文件夹中的服务器账套文件。"),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("错误"));
        return QString();
    }
    if (sheets.empty()) return QString();
    TaskDialogRequest r;
    r.title = QStringLiteral("创建链接账套");
    r.mainInstruction = QStringLiteral("请选择要链接的服务器账套");
    r.content = QStringLiteral("数据库服务器 ") + cfg.host + QLatin1Char(':') +
                QString::number(cfg.port) + QStringLiteral(" 上的账套：");
    for (const auto& s : sheets)
        r.radioCaptions << s.name +
                               (s.code.isEmpty()
                                    ? QString()
                                    : QStringLiteral("（") + s.code + QStringLiteral("）")) +
                               QStringLiteral(" — ") + s.database;
    r.radioCaptions << QStringLiteral("服务器计算机共享文件夹中的账套文件...");
    r.defaultRadio = 0;
    r.mainIcon = TaskIcon::Information;
    r.commonButtons = TaskButton::Ok | TaskButton::Cancel;
    r.defaultButton = TaskButton::Ok;
    const MsgBoxResult a = host().taskDialog(r);
    if (a.clickedMsgButtonID != TaskButton::Ok) return std::nullopt;
    const int i = a.clickedRdButtonID - RadioIdBase;
    if (i >= 0 && i < static_cast<int>(sheets.size()))
        return sheets[static_cast<size_t>(i)].address;
    return QString();
}

}  // namespace ds::ui
