#include "app/MainPro.h"

#include <QFileInfo>
#include <QProcess>

#include "app/AppState.h"
#include "app/VersionStuff.h"
#include "app/modGlobal.h"
#include "platform/ProgramFolder.h"

namespace ds {

QString MainPro::ExecutableName(int kind) {
    switch (kind) {
        case 0:
        case 1:
        case 2:
            return QStringLiteral("Marlow.exe");
        case 3:
            return QStringLiteral("Wexford.exe");
        case 4:
            return QStringLiteral("QuarixQry.exe");
        default:
            return QString();
    }
}

std::optional<QString> MainPro::MainProFile(int kind) const {
    const QString name = ExecutableName(kind);
    const QString path = programFolder() + QLatin1Char('/') + name;
    if (!name.isEmpty() && QFileInfo(path).isFile()) return path;
    MsgBox(
        QStringLiteral("在 ") + programFolder() + QStringLiteral(" 文件夹中未发现主程序 ") + name,
        MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
    return std::nullopt;
}

bool MainPro::IsMainProFileExits(int kind) const { return MainProFile(kind).has_value(); }

bool MainPro::ExecuteMainPro(const QString& arguments) const {
    const auto file = MainProFile(gMainProKind);
    if (!file) return false;
    QStringList args;
    if (!arguments.trimmed().isEmpty()) args << arguments;
    if (gDebugMode) args << QStringLiteral("-Debug");
    if (!QProcess::startDetached(*file, args, programFolder())) {
        MsgBox(QStringLiteral("无法启动主程序 ") + *file, MsgIcon::Critical, MsgButtons::Ok,
               QStringLiteral("系统警告"));
        return false;
    }
    return true;
}

QString MainPro::MainProVersion() const {
    const auto file = MainProFile(gMainProKind);
    if (!file) return QString();
    return ReadVersionRecord(*file).productVersion;
}

}  // namespace ds
