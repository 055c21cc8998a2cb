#include "servercfg/clsSvrConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>
#include <optional>

#include "app/modGlobal.h"
#include "platform/Settings.h"
#include "servercfg/IniFile.h"

namespace ds {
namespace {

const QString kSection = QStringLiteral("Server");
const QString kPortSection = QStringLiteral("APPSTASEC");
const QString kPortKey = QStringLiteral("ServerListenPort");
constexpr int32_t kDefaultPort = 6080;
constexpr int16_t kDefaultTimeout = 30;

QString& desktopOverride() {
    static QString s;
    return s;
}
QString& systemOverride() {
    static QString s;
    return s;
}

// A number as a user or a file may write it ("6080", " 80.0 ", "1e3"); none otherwise.
std::optional<double> numericValue(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Whole-number conversion rounds half to even, as the suite's other programs do.
std::optional<int64_t> toInteger(double v, int64_t min, int64_t max) {
    const double r = std::nearbyint(v);
    if (r < static_cast<double>(min) || r > static_cast<double>(max)) return std::nullopt;
    return static_cast<int64_t>(r);
}

// Folder + one separator + file name; a folder of at most one character gives an empty path.
QString joinFolder(const QString& folder, const QString& file) {
    QString f = folder.trimmed();
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (f.contains(QStringLiteral("//"))) f.replace(QStringLiteral("//"), QStringLiteral("/"));
    if (f.size() <= 1) return QString();
    if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    return f + file;
}

bool validateRange(const QString& text, int64_t min, int64_t max, bool showWarning,
                   const QString& warning) {
    const QString t = text.trimmed();
    const auto v = numericValue(t);
    const bool ok =
        v && !t.contains(QLatin1Char('.')) && std::floor(*v) == *v && *v >= min && *v <= max;
    if (!ok && showWarning) ShowErrorMessage(warning, false, AppError(0, QString(), QString()));
    return ok;
}

}  // namespace

void clsSvrConfig::setClientTimeOut(int16_t seconds) {
    ValidateTimeout(QString::number(seconds), true);
    m_clientTimeOut = seconds;
}

QString clsSvrConfig::SvrCfgDesktopIniFilePath() {
    const QString folder = desktopOverride().isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                               : desktopOverride();
    return joinFolder(folder, SvrCfgIniFileName());
}

QString clsSvrConfig::SvrCfgSystemIniFilePath() {
    QString folder = systemOverride();
    if (folder.isEmpty()) {
        // The system-wide configuration folder is the last of the generic locations (/etc/xdg).
        const QStringList all =
            QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
        folder = all.size() > 1 ? all.last() : QStringLiteral("/etc/xdg");
    }
    return joinFolder(folder, QStringLiteral("ORVANE_Quarix_SVR.ini"));
}

void clsSvrConfig::setDesktopFolder(const QString& folder) { desktopOverride() = folder; }
void clsSvrConfig::setSystemFolder(const QString& folder) { systemOverride() = folder; }

bool clsSvrConfig::WriteToIniFile(const QString& filePath, bool showHint) const {
    try {
        const QString path =
            filePath.trimmed().isEmpty() ? SvrCfgDesktopIniFilePath() : filePath.trimmed();
        if (path.isEmpty())
            throw AppError(ErrNo::PathNotValid, QStringLiteral("clsSvrConfig"),
                           QStringLiteral("找不到桌面文件夹。"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        IniFile ini = IniFile::load(path);
        ini.setValue(kSection, QStringLiteral("Name"), SvrName());
        ini.setValue(kSection, QStringLiteral("IP"), SvrIP());
        ini.setValue(kSection, QStringLiteral("Port"), QString::number(SvrPort()));
        ini.setValue(
            kSection, QStringLiteral("Timeout"),
            QString::number(ClientTimeOut() < kDefaultTimeout ? kDefaultTimeout : ClientTimeOut()));
        ini.setValue(kSection, QStringLiteral("LLD"), QString());
        ini.save(path);
    } catch (AppError& e) {
        e.extendSource(QStringLiteral("clsSvrConfig"), QStringLiteral("WriteToIniFile"));
        ShowErrorMessage(QStringLiteral("保存服务端配置文件失败"), true, e);
        return false;
    }
    if (showHint) {
        MsgBox(
            QStringLiteral("请将本计算机Windows桌面上的文件“") + SvrCfgIniFileName() +
                QStringLiteral(
                    "”复制到客户端\r\n计算机的Windows桌面，以便客户端启动时，自动连接至本服务器。"),
            MsgIcon::Information, MsgButtons::Ok, QStringLiteral("系统提示"));
    }
    return true;
}

std::unique_ptr<clsSvrConfig> clsSvrConfig::ReadFromIniFile(const QString& filePath) {
    const QString path =
        filePath.trimmed().isEmpty() ? SvrCfgDesktopIniFilePath() : filePath.trimmed();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return nullptr;
    const IniFile ini = IniFile::load(path);
    auto cfg = std::make_unique<clsSvrConfig>();
    // Every value is trimmed once more after the reader has taken its quotes off:
    // LLD="  k  " is "k".
    const auto text = [&ini](const char* key) {
        return ini.value(kSection, QString::fromLatin1(key)).trimmed();
    };
    cfg->setSvrName(text("Name"));
    cfg->setSvrIP(text("IP"));

    cfg->setSvrPort(GetAppServerPort());
    if (const auto v = numericValue(ini.value(kSection, QStringLiteral("Port")))) {
        const auto port = toInteger(*v, INT32_MIN, INT32_MAX);
        if (port && ValidatePort(QString::number(*port), false))
            cfg->setSvrPort(static_cast<int32_t>(*port));
    }

    int16_t timeout = kDefaultTimeout;
    if (const auto v = numericValue(ini.value(kSection, QStringLiteral("Timeout")))) {
        const auto t = toInteger(*v, INT16_MIN, INT16_MAX);
        if (t && ValidateTimeout(QString::number(*t), false)) timeout = static_cast<int16_t>(*t);
    }
    cfg->setClientTimeOut(timeout);

    cfg->setKeyID(text("LLD"));
    return cfg;
}

int32_t clsSvrConfig::GetAppServerPort() {
    const QString text =
        Settings::get(kPortSection, kPortKey, QString::number(kDefaultPort)).trimmed();
    const auto v = numericValue(text);
    const auto port = v ? toInteger(*v, INT32_MIN, INT32_MAX) : std::nullopt;
    return port ? static_cast<int32_t>(*port) : kDefaultPort;
}

int32_t clsSvrConfig::SaveAppServerPort(const QString& portText) {
    try {
        if (!ValidatePort(portText, true)) return 0;
        const auto port = static_cast<int32_t>(*numericValue(portText));
        Settings::set(kPortSection, kPortKey, QString::number(port));
        return port;
    }
    DS_RETHROW(QStringLiteral("clsSvrConfig"), QStringLiteral("SaveAppServerPort"))
}

bool clsSvrConfig::ValidatePort(const QString& text, bool showWarning) {
    return validateRange(text, 1, 65535, showWarning,
                         QStringLiteral("通讯端口号必须为1～65535的整数"));
}

bool clsSvrConfig::ValidateTimeout(const QString& text, bool showWarning) {
    return validateRange(text, 10, 300, showWarning,
                         QStringLiteral("登录超时时间设置必须为10～300的整数"));
}

}  // namespace ds
