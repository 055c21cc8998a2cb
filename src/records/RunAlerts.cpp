#include "records/RunAlerts.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <optional>

#include "platform/Clock.h"
#include "platform/Settings.h"

namespace ds::records {
namespace {

const QString kSection = QStringLiteral("RunAlerts");
const QString kKey = QStringLiteral("Pending");
const QString kNextKey = QStringLiteral("NextId");
const QString kTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
constexpr int kNotifyTimeoutMs = 5000;

std::vector<RunAlert> load() {
    std::vector<RunAlert> out;
    const QJsonArray a = QJsonDocument::fromJson(Settings::get(kSection, kKey).toUtf8()).array();
    for (const QJsonValue& v : a) {
        const QJsonObject o = v.toObject();
        RunAlert r;
        r.id = o.value(QStringLiteral("id")).toInteger();
        r.when = QDateTime::fromString(o.value(QStringLiteral("when")).toString(), kTime);
        r.what = o.value(QStringLiteral("what")).toString();
        r.text = o.value(QStringLiteral("text")).toString();
        if (r.id > 0) out.push_back(r);
    }
    return out;
}

void save(const std::vector<RunAlert>& alerts) {
    if (alerts.empty()) {
        Settings::remove(kSection, kKey);
        return;
    }
    QJsonArray a;
    for (const RunAlert& r : alerts)
        a.append(QJsonObject{{QStringLiteral("id"), r.id},
                             {QStringLiteral("when"), r.when.toString(kTime)},
                             {QStringLiteral("what"), r.what},
                             {QStringLiteral("text"), r.text}});
    Settings::set(kSection, kKey,
                  QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)));
}

}  // namespace

namespace RunAlerts {

RunAlert Raise(const QString& what, const QString& text) {
    std::vector<RunAlert> alerts = load();
    RunAlert r;
    bool ok = false;
    r.id = std::max(Settings::get(kSection, kNextKey).toLongLong(&ok), qint64(1));
    for (const RunAlert& a : alerts) r.id = std::max(r.id, a.id + 1);
    r.when = Clock::now();
    r.what = what;
    r.text = text;
    alerts.push_back(r);
    save(alerts);
    Settings::set(kSection, kNextKey, QString::number(r.id + 1));
    NotifyDesktop(what + QStringLiteral("失败"), text);
    return r;
}

std::vector<RunAlert> Pending() { return load(); }

void Acknowledge(qint64 id) {
    std::vector<RunAlert> alerts = load();
    std::erase_if(alerts, [id](const RunAlert& a) { return a.id <= id; });
    save(alerts);
}

QString BannerText(const std::vector<RunAlert>& alerts) {
    QStringList lines;
    for (const RunAlert& a : alerts)
        lines << a.what + QStringLiteral("失败（") +
                     a.when.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("）：") +
                     a.text;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace RunAlerts

bool NotifyDesktop(const QString& summary, const QString& body) {
    // A run from cron or a service without a session has no bus: the banner tells it later.
    // Where only the per-user bus socket is known, that is the session's bus; nothing is ever
    // launched to get one.
    const auto connect = []() -> std::optional<QDBusConnection> {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return QDBusConnection::sessionBus();
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString socket = runtime + QStringLiteral("/bus");
        if (runtime.isEmpty() || !QFileInfo(socket).exists()) return std::nullopt;
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=") + socket,
                                             QStringLiteral("ds-notifications"));
    };
    const std::optional<QDBusConnection> found = connect();
    if (!found || !found->isConnected()) return false;
    QDBusConnection bus = *found;
    QDBusInterface notifications(QStringLiteral("org.freedesktop.Notifications"),
                                 QStringLiteral("/org/freedesktop/Notifications"),
                                 QStringLiteral("org.freedesktop.Notifications"), bus);
    if (!notifications.isValid()) return false;
    notifications.setTimeout(kNotifyTimeoutMs);
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))}};
    const QDBusReply<uint> reply = notifications.call(
        QStringLiteral("Notify"), QStringLiteral("账套管理器"), uint(0),
        QStringLiteral("dialog-error"), summary, body, QStringList(), hints, int(0));
    return reply.isValid();
}

}  // namespace ds::records
