#include "app/ServerInstallation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>

#include "app/InstallationMode.h"
#include "platform/AppError.h"
#include "platform/ProgramFolder.h"

namespace ds {

namespace {
const QString kMode = QStringLiteral("Installation/Mode");
const QString kHost = QStringLiteral("Installation/ServerHost");
const QString kPort = QStringLiteral("Installation/ServerPort");
const QString kUser = QStringLiteral("Installation/ServerUser");
const QString kSsl = QStringLiteral("Installation/ServerSslMode");
const QString kGroup = QStringLiteral("Installation/ServerGroup");
const QString kTemplate = QStringLiteral("Installation/ServerTemplate");
}  // namespace

bool IsServerInstallation(const QString& folder) {
    const QString path = InstallationFilePath(folder);
    if (!QFileInfo(path).isFile()) return false;
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(kMode).toString().trimmed().compare(QLatin1String("server"),
                                                         Qt::CaseInsensitive) == 0 &&
           !ini.value(kHost).toString().trimmed().isEmpty();
}

ServerSettings InstallationServer(const QString& folder) {
    ServerSettings s;
    const QString path = InstallationFilePath(folder);
    if (!QFileInfo(path).isFile()) return s;
    QSettings ini(path, QSettings::IniFormat);
    s.host = ini.value(kHost).toString().trimmed();
    bool ok = false;
    const int port = ini.value(kPort).toString().trimmed().toInt(&ok);
    if (ok && port > 0 && port < 65536) s.port = port;
    s.user = ini.value(kUser).toString().trimmed();
    s.sslMode = ini.value(kSsl).toString().trimmed();
    s.group = ini.value(kGroup).toString().trimmed();
    s.templateDb = ini.value(kTemplate).toString().trimmed();
    return s;
}

db::PgServer ServerOfAddress(const QString& address) {
    const auto a = db::ServerAddress::parse(address);
    const ServerSettings s = InstallationServer();
    if (!a)
        throw AppError(
            ErrNo::PathNotValid, QStringLiteral("ServerInstallation"),
            QStringLiteral("“") + address + QStringLiteral("”不是有效的服务器连接地址。"));
    return db::PgServer::of(*a, s.login(), s.roles());
}

QString ServerRoot(const ServerSettings& s) {
    const QString a = db::ServerAddress{s.host, s.port, QStringLiteral("x")}.toString();
    return a.chopped(1);
}

QString ServerSheetAddress(const QString& rootOrAddress, const QString& database) {
    QString probe = rootOrAddress.trimmed();
    if (probe.endsWith(QLatin1Char('/'))) probe += QStringLiteral("x");
    auto a = db::ServerAddress::parse(probe);
    if (!a) return QString();
    a->database = database;
    return a->toString();
}

namespace {
QString installationTag(const QString& folder) {
    const QString p = QFileInfo(folder.isEmpty() ? programFolder() : folder).absoluteFilePath();
    return QString::fromLatin1(
        QCryptographicHash::hash(p.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
}
QString uniquePart() { return QUuid::createUuid().toString(QUuid::Id128).left(12); }
}  // namespace

QString ServerTempPrefix(const QString& folder) {
    return QStringLiteral("dstmp_") + installationTag(folder) + QLatin1Char('_');
}

QString ServerRecycleName(const QString& folder) {
    return QStringLiteral("dsrecycle_") + installationTag(folder) + QLatin1Char('_') + uniquePart();
}

QString ServerTempName(const QString& folder) { return ServerTempPrefix(folder) + uniquePart(); }

void WriteInstallationServer(const QString& folder, const ServerSettings& s) {
    const QString path = InstallationFilePath(folder);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings ini(path, QSettings::IniFormat);
    const bool on = s.isSet();
    for (const auto& [key, value] :
         {std::pair{kHost, s.host}, std::pair{kPort, QString::number(s.port)},
          std::pair{kUser, s.user}, std::pair{kSsl, s.sslMode}, std::pair{kGroup, s.group},
          std::pair{kTemplate, s.templateDb}}) {
        if (!on || value.trimmed().isEmpty())
            ini.remove(key);
        else
            ini.setValue(key, value.trimmed());
    }
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw AppError(ErrNo::PermissionDenied, QStringLiteral("ServerInstallation"),
                       QStringLiteral("无法写入安装设置文件“") + path + QStringLiteral("”。"));
}

QString DefaultServerGroup(const ServerSettings& s) {
    return (s.user.isEmpty() ? QStringLiteral("datasheet") : s.user) + QStringLiteral("_clients");
}

QString DefaultServerTemplate(const ServerSettings& s) {
    return (s.user.isEmpty() ? QStringLiteral("datasheet") : s.user) + QStringLiteral("_template");
}

void PrepareServerInstallation(const ServerSettings& s, const QString& adminUser) {
    db::ServerLogin admin = s.login();
    admin.user = adminUser;
    db::PgServer(s.host, s.port, admin).prepareInstallation(s.user, s.roles());
}

void WriteServerInstallation(const QString& folder, const ServerSettings& s) {
    WriteInstallationServer(folder, s);
    QSettings ini(InstallationFilePath(folder), QSettings::IniFormat);
    ini.setValue(kMode, QStringLiteral("server"));
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw AppError(ErrNo::PermissionDenied, QStringLiteral("ServerInstallation"),
                       QStringLiteral("无法写入安装设置文件“") + InstallationFilePath(folder) +
                           QStringLiteral("”。"));
}

}  // namespace ds
