#include "app/InstallationMode.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "platform/AppError.h"
#include "platform/ProgramFolder.h"

namespace ds {

namespace {
const QString kSection = QStringLiteral("Installation");
const QString kKey = QStringLiteral("Mode");
const QString kClient = QStringLiteral("client");
const QString kStandalone = QStringLiteral("standalone");
}  // namespace

QString InstallationFilePath(const QString& folder) {
    const QString p = folder.isEmpty() ? programFolder() : folder;
    return p + QStringLiteral("/DataBook/installation.ini");
}

int32_t InstallationMainProKind(const QString& folder) {
    const QString path = InstallationFilePath(folder);
    if (!QFileInfo(path).isFile()) return 0;
    QSettings ini(path, QSettings::IniFormat);
    const QString mode = ini.value(kSection + QLatin1Char('/') + kKey).toString().trimmed();
    return mode.compare(kClient, Qt::CaseInsensitive) == 0 ? ClientMainProKind : 0;
}

void WriteInstallationMode(const QString& folder, bool client) {
    const QString path = InstallationFilePath(folder);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(kSection + QLatin1Char('/') + kKey, client ? kClient : kStandalone);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw AppError(ErrNo::PermissionDenied, QStringLiteral("InstallationMode"),
                       QStringLiteral("无法写入安装设置文件“") + path + QStringLiteral("”。"));
}

}  // namespace ds
