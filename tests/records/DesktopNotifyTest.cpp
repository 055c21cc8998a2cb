// Desktop notifications of failed scheduled runs: sent to the session bus's notification service,
// silently skipped where there is no session bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QThread>
#include <QVariantMap>

#include "records/RunAlerts.h"

namespace ds::records {
namespace {

// A notification service as a desktop runs one, recording what it is asked to show.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QStringList received;

  public Q_SLOTS:
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int) {
        received << app + "|" + icon + "|" + summary + "|" + body + "|" +
                        QString::number(hints.value("urgency").toInt());
        return 7;
    }
};

TEST(DesktopNotify, WithoutASessionBusNothingIsSent) {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", "/nonexistent-runtime-dir");
    EXPECT_FALSE(NotifyDesktop("自动备份失败", "备份失败"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    qputenv("XDG_RUNTIME_DIR", runtime);
}

TEST(DesktopNotify, AFailureReachesTheSessionsNotificationService) {
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(5000)) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    // The service answers from a thread of its own, as another program would.
    QThread serviceThread;
    serviceThread.start();
    FakeNotifications service;
    service.moveToThread(&serviceThread);
    bool registered = false;
    QMetaObject::invokeMethod(
        &service,
        [&] {
            QDBusConnection c = QDBusConnection::connectToBus(address, "fake-notifications");
            registered = c.registerService("org.freedesktop.Notifications") &&
                         c.registerObject("/org/freedesktop/Notifications", &service,
                                          QDBusConnection::ExportAllSlots);
        },
        Qt::BlockingQueuedConnection);
    ASSERT_TRUE(registered);

    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    EXPECT_TRUE(NotifyDesktop("恢复演练失败", "总店：未通过：文件不完整"));
    QStringList received;
    QMetaObject::invokeMethod(
        &service, [&] { received = service.received; }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(received,
              QStringList{"账套管理器|dialog-error|恢复演练失败|总店：未通过：文件不完整|2"});

    QMetaObject::invokeMethod(
        &service,
        [&] {
            QDBusConnection::disconnectFromBus("fake-notifications");
            service.moveToThread(QCoreApplication::instance()->thread());
        },
        Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon.kill();
    daemon.waitForFinished();
}

}  // namespace
}  // namespace ds::records

#include "DesktopNotifyTest.moc"
