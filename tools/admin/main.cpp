// datasheet-admin: the administrator's command line for scripts and timers.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <cstring>
#include <memory>

#include "admin/AdminCli.h"
#include "platform/LocalZone.h"
#include "platform/fs/FileModes.h"

int main(int argc, char** argv) {
    // Business data for its owner; the installation's group is applied once the program folder
    // is known.
    ds::FileModes::restrictToOwner();
    ds::ReadLocalZoneOnce();
    // A PDF needs fonts, which only a graphical application has; it is drawn off screen.
    bool pdf = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--pdf") == 0 || std::strncmp(argv[i], "--pdf=", 6) == 0)
            pdf = true;
    if (pdf && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (pdf)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ORVANEDataSheetSystem"));
    return ds::admin::runAdmin(QCoreApplication::arguments().mid(1));
}
