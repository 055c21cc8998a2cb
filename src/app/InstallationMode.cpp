#include "app/InstallationMode.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "platform/AppError.h"
#include "platform/ProgramFolder.h"
#include "platform/fs/FileModes.h"

namespace ds {

namespace {
const QString kSection = QStringLiteral("Installation");
const QString kKey = QStringLiteral("Mode");
const QString kClient = QStringLiteral("client");
const QString kStandalone = QStringLiteral("standalone");
const QString kGroupKey = QStringLiteral("Group");

void writeEntry(const QString& folder, const QString& key, const QString& value) {
    const QString path = InstallationFilePath(folder);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings ini(path, QSettings::IniFormat);
    if (value.isEmpty())
        ini.remove(kSection + QLatin1Char('/') + key);
    else
        ini.setValue(kSection + QLatin1Char('/') + key, value);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw AppError(ErrNo::PermissionDenied, QStringLiteral("InstallationMode"),
                       QStringLiteral("无法写入安装设置文件“") + path + QStringLiteral("”。"));
}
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
    writeEntry(folder, kKey, client ? kClient : kStandalone);
}

QString InstallationGroup(const QString& folder) {
    const QString path = InstallationFilePath(folder);
    if (!QFileInfo(path).isFile()) return QString();
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(kSection + QLatin1Char('/') + kGroupKey).toString().trimmed();
}

void WriteInstallationGroup(const QString& folder, const QString& group) {
    writeEntry(folder, kGroupKey, group.trimmed());
}

void ApplyInstallationFileModes(const QString& folder) {
    FileModes::apply(!InstallationGroup(folder).isEmpty());
}

}  // namespace ds
