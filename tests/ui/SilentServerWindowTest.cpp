// The list window on a server that takes the connection and never answers: the list is painted
// at once with its server sheets waiting for their server, and each is then shown unreachable
// (never lost) within the list's deadline, the window answering all along.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include "UiFixture.h"
#include "app/ServerInstallation.h"
#include "platform/db/ServerAddress.h"
#include "support/SilentListener.h"
#include "ui/list/ListIcons.h"
#include "ui/list/ListStatus.h"

namespace ds::test {
namespace {

class SilentServerWindowTest : public UiFixture {};

TEST_F(SilentServerWindowTest, ListIsPaintedFirstAndServerStatesFollow) {
    SilentListener silent;
    ServerSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = silent.port();
    WriteServerInstallation(p.path(), s);
    const QString fileSheet = registerSheet({QStringLiteral("本地")});
    QStringList onServer;
    {
        auto b = db::Connection::openUnchecked(p.file("DataBook/DataBook.ztb"), false);
        for (int i = 0; i < 9; ++i) {
            const QString name = QStringLiteral("门店%1").arg(i);
            onServer << registerSheet({name, false});
            b->execute(QStringLiteral("UPDATE System_DataSheet SET Path=? WHERE GUID=?"),
                       {db::ServerAddress{s.host, s.port, name}.toString(), onServer.back()});
        }
    }

    QElapsedTimer t;
    t.start();
    ui::frmDataSheetsList& w = openWindow();
    // Shown without waiting for the server (its connection timeout alone is five seconds).
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_EQ(w.itemStatus(fileSheet), ui::ListStatusText::Normal);
    for (const QString& g : onServer) EXPECT_EQ(w.itemStatus(g), ui::ListStatusText::Looking);

    const auto allUnreachable = [&] {
        for (const QString& g : onServer)
            if (w.itemIconId(g) != ui::ListIcon::Unreachable) return false;
        return true;
    };
    const QDeadlineTimer deadline(20000);
    qint64 longestPause = 0;
    while (!allUnreachable() && !deadline.hasExpired()) {
        QElapsedTimer pause;
        pause.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        longestPause = std::max(longestPause, pause.elapsed());
        QThread::msleep(20);
    }
    ASSERT_TRUE(allUnreachable());
    // The window went on answering while the server was asked: a look on the window's thread
    // would hold it for at least one connection timeout (two seconds or more); the margin is for
    // a loaded machine.
    EXPECT_LT(longestPause, 1800);
    for (const QString& g : onServer) {
        EXPECT_EQ(w.itemStatus(g), ui::ListStatusText::ServerUnreachable);
        EXPECT_FALSE(w.itemStatus(g).contains(QStringLiteral("丢失")));
    }
}

}  // namespace
}  // namespace ds::test
