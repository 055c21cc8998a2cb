#pragma once
// Nobody misses a failed scheduled run. A scheduled backup, second copy or restore drill that
// fails leaves an alert in the settings store (section "RunAlerts"), which the list window shows
// as a banner at its next start until someone acknowledges it; and when the run has a desktop
// session (a session bus), a desktop notification at once (freedesktop notifications over
// D-Bus). Without a session bus the notification is skipped silently: the banner remains.
#include <QDateTime>
#include <QString>
#include <vector>

namespace ds::records {

struct RunAlert {
    qint64 id = 0;  // increasing; the banner acknowledges up to the newest it showed
    QDateTime when;
    QString what;  // "自动备份", "异地复制", "恢复演练"
    QString text;  // what failed, in the user's words
};

namespace RunAlerts {

// Keeps the alert and sends the desktop notification; returns the stored alert.
RunAlert Raise(const QString& what, const QString& text);
// The alerts not yet acknowledged, oldest first.
std::vector<RunAlert> Pending();
// Removes the alerts up to and including `id` (later ones, raised while the banner was shown,
// stay).
void Acknowledge(qint64 id);

// The banner's one text for the pending alerts: "自动备份失败（2026-03-02 02:30）：…", one line
// each; empty when there are none.
QString BannerText(const std::vector<RunAlert>& alerts);

}  // namespace RunAlerts

// Sends a desktop notification (org.freedesktop.Notifications) on the session bus. False, and
// nothing else happens, when there is no session bus or no notification service answers.
bool NotifyDesktop(const QString& summary, const QString& body);

}  // namespace ds::records
