#include "ui/host/Help.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/ProgramFolder.h"

namespace ds::ui {

namespace {

// F1 anywhere: the topic of the active window (a message box's owner's, when it has no own).
class HelpKey : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1 ||
            static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier)
            return false;
        QWidget* window = QApplication::activeWindow();
        if (!window || watched != window->windowHandle()) return false;
        for (QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
            if (const int topic = HelpTopicOfWindow(w->objectName()); topic != 0) {
                ShowHelpTopic(window, topic);
                return true;
            }
        ShowHelpTopic(window, 0);
        return true;
    }
};

}  // namespace

int HelpTopicOfWindow(const QString& windowName) {
    static const QHash<QString, int> topics = {
        {QStringLiteral("frmDataSheetsList"), HelpTopicList},
        {QStringLiteral("frmDataSheetCfg"), HelpTopicCreate},
        {QStringLiteral("frmOptions"), HelpTopicOptions},
        {QStringLiteral("frmClearDataSheet"), HelpTopicClear},
        {QStringLiteral("frmBackupHistory"), HelpTopicBackupHistory},
        {QStringLiteral("frmBackupChooser"), HelpTopicBackup},
    };
    return topics.value(windowName, 0);
}

void InstallHelpKey() {
    static HelpKey* key = nullptr;
    if (key || !qApp) return;
    key = new HelpKey(qApp);
    qApp->installEventFilter(key);
}

QString HelpFolder() { return programFolder() + QStringLiteral("/Help"); }

QString HelpTopicPage(int topicId) {
    for (const QString& name : {QString::number(topicId) + QStringLiteral(".html"),
                                QString::number(topicId) + QStringLiteral(".htm")}) {
        const QString page = HelpFolder() + QLatin1Char('/') + name;
        if (QFileInfo(page).isFile()) return page;
    }
    return QString();
}

void ShowHelpTopic(QWidget* owner, int topicId) {
    QString page = HelpTopicPage(topicId);
    if (page.isEmpty()) {
        const QString index = HelpFolder() + QStringLiteral("/index.html");
        if (!QFileInfo(index).isFile()) return;
        page = index;
    }
    auto* viewer = owner ? owner->findChild<QDialog*>(QStringLiteral("helpViewer")) : nullptr;
    QTextBrowser* browser = nullptr;
    if (!viewer) {
        viewer = new QDialog(owner);
        viewer->setObjectName(QStringLiteral("helpViewer"));
        viewer->setWindowTitle(QStringLiteral("帮助"));
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->resize(640, 480);
        auto* layout = new QVBoxLayout(viewer);
        browser = new QTextBrowser(viewer);
        browser->setObjectName(QStringLiteral("helpBrowser"));
        browser->setOpenExternalLinks(true);
        layout->addWidget(browser);
    } else {
        browser = viewer->findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
    }
    browser->setSearchPaths({HelpFolder()});
    browser->setSource(QUrl::fromLocalFile(page));
    viewer->show();
    viewer->raise();
}

}  // namespace ds::ui
