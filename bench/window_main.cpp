// ds-bench-window [sheets] [runs]: the manager's start until its list window is visible with
// `sheets` registered data sheets, against a trivial Qt program showing a tree of as many rows
// (seven columns of texts alike). Both are child processes of this program, timed from start
// until the tree has painted once (they end right then); QT_QPA_PLATFORM is offscreen unless set.
//
//   ds-bench-window --manager <program folder> <settings file>   (child: the manager's start)
//   ds-bench-window --tree <rows>                                 (child: the trivial program)
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

#include "BigRegistry.h"
#include "ChildRun.h"
#include "app/AppState.h"
#include "app/InstallationMode.h"
#include "installer/Installer.h"
#include "platform/AppError.h"
#include "platform/LocalZone.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "ui/host/QtUserHost.h"
#include "ui/host/modCommon.h"

using namespace ds;

namespace {

// Ends the process once the first item view has painted: that is when the rows are visible.
class FirstPaint : public QObject {
  public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !m_seen) {
            auto* view = qobject_cast<QAbstractItemView*>(o->parent());
            if (view && view->viewport() == o) {
                m_seen = true;
                QTimer::singleShot(0, [] {
                    std::fflush(stdout);
                    std::_Exit(0);
                });
            }
        }
        return false;
    }

  private:
    bool m_seen = false;
};

int runManager(QApplication& app, const QString& folder, const QString& settings) {
    QApplication::setApplicationName(QStringLiteral("ORVANEDataSheetSystem"));
    setProgramFolder(folder);
    Settings::useFile(settings);
    ui::QtUserHost host;
    FirstPaint watch;
    app.installEventFilter(&watch);
    try {
        gMainProKind = InstallationMainProKind();
        if (!ui::OpenDataSheetsList(0, nullptr)) return 4;
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    QTimer::singleShot(120000, [] { std::_Exit(3); });
    return QApplication::exec();
}

int runTree(QApplication& app, int rows) {
    FirstPaint watch;
    app.installEventFilter(&watch);
    QTreeWidget tree;
    tree.setRootIsDecorated(false);
    tree.setHeaderLabels({QStringLiteral("代号"), QStringLiteral("名称"), QStringLiteral("大小"),
                          QStringLiteral("修改日期"), QStringLiteral("创建日期"),
                          QStringLiteral("路径"), QStringLiteral("GUID")});
    QList<QTreeWidgetItem*> items;
    items.reserve(rows);
    for (int i = 1; i <= rows; ++i) {
        const QString n = QString::number(i);
        items << new QTreeWidgetItem(QStringList{
            QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("分店账套") + n,
            QStringLiteral("0.06 MB"), QStringLiteral("2024-05-01 10:00:00"),
            QStringLiteral("2024-01-01 00:00:00"),
            QStringLiteral("/opt/datasheet/DataBook/DataSheets/分店账套") + n +
                QStringLiteral(".zth"),
            QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper()});
    }
    tree.addTopLevelItems(items);
    tree.resize(900, 600);
    tree.show();
    QTimer::singleShot(120000, [] { std::_Exit(3); });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    ReadLocalZoneOnce();  // as the manager's main does
    if (argc > 1 && (qstrcmp(argv[1], "--manager") == 0 || qstrcmp(argv[1], "--tree") == 0)) {
        QApplication app(argc, argv);
        const QStringList a = QApplication::arguments();
        if (a[1] == QLatin1String("--manager") && a.size() > 3) return runManager(app, a[2], a[3]);
        return runTree(app, a.value(2).toInt());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int sheets = args.size() > 1 ? args[1].toInt() : 10000;
    const int runs = args.size() > 2 ? args[2].toInt() : 5;
    QTemporaryDir work;
    qsizetype listedCount = 0;
    const QString p = work.path() + QStringLiteral("/P");
    const QString settings = work.path() + QStringLiteral("/settings.ini");
    try {
        install::installProgramFolder(p);
        setProgramFolder(p);
        Settings::useFile(settings);
        const QStringList listed = bench::generateRegistry(p, sheets);
        listedCount = listed.size();
        std::printf("%d registered sheets, %lld listed by the window\n", sheets,
                    static_cast<long long>(listedCount));
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    auto child = [&](const QStringList& childArgs) {
        const auto r = bench::runChild(self, childArgs, QStringLiteral("/dev/null"),
                                       work.path() + QStringLiteral("/child-err.txt"));
        if (r.exitCode != 0) std::fprintf(stderr, "warning: child exited with %d\n", r.exitCode);
        return r.sample();
    };
    const QString rows = QString::number(listedCount);
    bench::pair(
        "list window visible", runs,
        [&] {
            return child({QStringLiteral("--manager"), p, settings});
        },
        [&] {
            return child({QStringLiteral("--tree"), rows});
        });
    const auto peak = bench::runMeasured(self, {QStringLiteral("--manager"), p, settings});
    const auto tree = bench::runMeasured(self, {QStringLiteral("--tree"), rows});
    std::printf("peak memory with the rows shown: manager %.1f MB, trivial program %.1f MB\n",
                peak.peakKb / 1024.0, tree.peakKb / 1024.0);
    // DS_BENCH_KEEP=1 keeps the program folder for a closer look.
    if (!qEnvironmentVariableIsEmpty("DS_BENCH_KEEP")) {
        work.setAutoRemove(false);
        std::printf("work folder: %s\n", qPrintable(work.path()));
    }
    return 0;
}
