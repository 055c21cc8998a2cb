// The list window while its database server goes away and comes back: the server sheet is shown
// as unreachable (never as lost) within the connection timeout, opening, backing up and deleting
// it say the server cannot be reached, and the list shows it sound again by itself once the
// server is back. The test runs a cluster of its own, so stopping it disturbs no other test.
#include <QAction>
#include <QDeadlineTimer>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include "WizardFixture.h"
#include "app/ServerInstallation.h"
#include "databook/Bussiness.h"
#include "support/ListInput.h"
#include "support/PgTestServer.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/DataSheetListModel.h"
#include "ui/list/ListStatus.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::test {
namespace {

// A throwaway cluster (scripts/pg-test-cluster) that can be stopped and started again in place.
class OwnCluster {
  public:
    OwnCluster() {
        const QString out = script({QStringLiteral("start")});
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            static const QString exportWord = QStringLiteral("export ");
            if (!line.startsWith(exportWord)) continue;
            const int eq = line.indexOf(QLatin1Char('='));
            m_env.insert(line.mid(exportWord.size(), eq - exportWord.size()), line.mid(eq + 1));
        }
        if (!running()) return;
        // libpq reads the login from the environment; the previous values come back at the end.
        for (const char* key : {"PGHOST", "PGPORT", "PGUSER", "PGPASSFILE", "DS_PG_ADMIN_USER"}) {
            m_saved.insert(QString::fromLatin1(key), qgetenv(key));
            qputenv(key, m_env.value(QString::fromLatin1(key)).toUtf8());
        }
    }
    ~OwnCluster() {
        if (!running()) return;
        script({QStringLiteral("stop"), dir()});
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().toLatin1().constData());
            else
                qputenv(it.key().toLatin1().constData(), it.value());
        }
    }
    bool running() const { return !dir().isEmpty(); }
    QString why() const { return m_why; }
    QString dir() const { return m_env.value(QStringLiteral("DS_PG_CLUSTER_DIR")); }
    QString host() const { return m_env.value(QStringLiteral("PGHOST")); }
    int port() const { return m_env.value(QStringLiteral("PGPORT")).toInt(); }
    QString user() const { return m_env.value(QStringLiteral("PGUSER")); }
    void pause() { script({QStringLiteral("pause"), dir()}); }
    void resume() { script({QStringLiteral("resume"), dir()}); }

  private:
    QString script(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(DS_SOURCE_DIR "/scripts/pg-test-cluster"), args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            m_why = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QMap<QString, QString> m_env;
    QMap<QString, QByteArray> m_saved;
    QString m_why;
};

class ServerUnreachableWindowTest : public WizardFixture {
  protected:
    void SetUp() override {
        WizardFixture::SetUp();
        cluster = std::make_unique<OwnCluster>();
        if (!cluster->running()) return;
        const ServerSettings s = PgTestServer::installation(cluster->host(), cluster->port());
        WriteServerInstallation(folder.path(), s);
        gBussiness = std::make_unique<Bussiness>();
        static ui::UIViewUtily viewUtily;
        ui::gUIViewUtily = &viewUtily;
        ui::InstallDataSheetCfgFactory();
        list = std::make_unique<ui::frmDataSheetsList>();
    }
    void TearDown() override {
        list.reset();
        ui::setDataSheetWizardFactory({});
        gBussiness.reset();
        cluster.reset();
        WizardFixture::TearDown();
    }

    // Lets the window's timers run until `done` holds or `ms` have passed.
    template <typename F>
    bool waitFor(F done, int ms) {
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        return done();
    }

    std::unique_ptr<OwnCluster> cluster;
    std::unique_ptr<ui::frmDataSheetsList> list;
};

TEST_F(ServerUnreachableWindowTest, StoppedServerIsUnreachableNotLostAndComesBackByItself) {
    if (!cluster->running()) {
        if (PgTestServer::required()) FAIL() << cluster->why().toStdString();
        GTEST_SKIP() << "no PostgreSQL to start a cluster: " << cluster->why().toStdString();
    }
    const QString name = QStringLiteral("服务器总店");
    EXPECT_TRUE(clickTool(*list, ListTool::Blank));
    auto* w = dynamic_cast<frmDataSheetCfg*>(list->wizard());
    ASSERT_TRUE(w);
    fillSheet(*w, name);
    walkToSummary(*w);
    w->btnNext()->click();
    ASSERT_EQ(w->CurStep(), WizardPage::Done) << host.texts().join('\n').toStdString();
    const QString guid = w->CurDataSheet()->DataSheetGUID();
    w->btnOk()->click();
    list->show();
    list->setProbeInterval(200);
    ASSERT_EQ(list->itemIconId(guid), ui::ListIcon::ServerSheet);
    const int row = list->rowOfKey(guid);
    ASSERT_GE(row, 0);
    const QString readable =
        QStringLiteral("postgresql://%1:%2/%3").arg(cluster->host()).arg(cluster->port()).arg(name);

    // The server stops: within the connection timeout the list says so, with its own icon.
    cluster->pause();
    EXPECT_TRUE(
        waitFor([&] { return list->itemIconId(guid) == ui::ListIcon::Unreachable; }, 15000));
    EXPECT_EQ(list->itemStatus(guid), ui::ListStatusText::ServerUnreachable);
    EXPECT_EQ(list->cellText(list->rowOfKey(guid), ui::ListColumnIndex::Path), readable);

    // Open, back up and delete each say that the server cannot be reached, naming the address
    // as it is typed; none calls the sheet lost or in use, and nothing is asked first.
    const auto saysUnreachable = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(host.messages.size(), 1u) << host.texts().join('\n').toStdString();
        const RecordedMessage& m = host.last();
        EXPECT_EQ(m.title, QStringLiteral("服务器不可用"));
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("不能连接到服务器"))) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(readable)) << m.text.toStdString();
        for (const char* wrong : {"丢失", "物理文件已经无效或不存在", "文件正在使用中", "%E6"})
            EXPECT_FALSE(m.text.contains(QString::fromUtf8(wrong))) << m.text.toStdString();
        EXPECT_EQ(list->itemIconId(guid), ui::ListIcon::Unreachable);
    };
    list->selectRow(list->rowOfKey(guid));
    host.clear();
    QTest::mouseClick(list->btnOk, Qt::LeftButton);
    saysUnreachable("open");
    EXPECT_TRUE(list->isVisible());
    host.clear();
    EXPECT_TRUE(clickTool(*list, ListTool::Backup));
    saysUnreachable("backup");
    host.clear();
    EXPECT_TRUE(clickTool(*list, ListTool::Del));
    saysUnreachable("delete");
    ASSERT_TRUE(gDataBook->item(guid));
    EXPECT_FALSE(gDataBook->item(guid)->IsRecycler());

    // The server is back: the list finds it again without F5.
    cluster->resume();
    EXPECT_TRUE(
        waitFor([&] { return list->itemIconId(guid) == ui::ListIcon::ServerSheet; }, 15000));
    EXPECT_EQ(list->itemStatus(guid), ui::ListStatusText::Normal);
    EXPECT_NE(list->cellText(list->rowOfKey(guid), ui::ListColumnIndex::Size),
              QStringLiteral("0.00 MB"));
    EXPECT_EQ(list->selectedKey(), guid);
}

}  // namespace
}  // namespace ds::test
