#include "app/InstallationServer.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "app/InstallationMode.h"
#include "platform/AppError.h"

namespace ds {

namespace {
const QString kSection = QStringLiteral("Installation/");
}  // namespace

std::optional<InstallationServerConfig> InstallationServer(const QString& folder) {
    const QString path = InstallationFilePath(folder);
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QSettings ini(path, QSettings::IniFormat);
    InstallationServerConfig s;
    s.host = ini.value(kSection + QStringLiteral("ServerHost")).toString().trimmed();
    if (s.host.isEmpty()) return std::nullopt;
    bool ok = false;
    const int port = ini.value(kSection + QStringLiteral("ServerPort")).toString().toInt(&ok);
    if (ok && port > 0 && port <= 65535) s.port = port;
    s.login.user = ini.value(kSection + QStringLiteral("ServerUser")).toString().trimmed();
    s.login.sslMode = ini.value(kSection + QStringLiteral("ServerSslMode")).toString().trimmed();
    return s;
}

void WriteInstallationServer(const QString& folder, const InstallationServerConfig& server) {
    const QString path = InstallationFilePath(folder);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings ini(path, QSettings::IniFormat);
    const bool on = !server.host.trimmed().isEmpty();
    auto put = [&](const QString& key, const QString& value) {
        if (on && !value.isEmpty())
            ini.setValue(kSection + key, value);
        else
            ini.remove(kSection + key);
    };
    put(QStringLiteral("ServerHost"), server.host.trimmed());
    put(QStringLiteral("ServerPort"), QString::number(server.port));
    put(QStringLiteral("ServerUser"), server.login.user);
    put(QStringLiteral("ServerSslMode"), server.login.sslMode);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw AppError(ErrNo::PermissionDenied, QStringLiteral("InstallationServer"),
                       QStringLiteral("无法写入安装设置文件“") + path + QStringLiteral("”。"));
}

}  // namespace ds
