#include "ui/host/Help.h"

#include <QDialog>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/ProgramFolder.h"

namespace ds::ui {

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
