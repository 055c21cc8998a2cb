// datasheet-admin: the administrator's command line for scripts and timers.
#include <QCoreApplication>
#include <QStringList>

#include "admin/AdminCli.h"
#include "platform/LocalZone.h"
#include "platform/fs/FileModes.h"

int main(int argc, char** argv) {
    // Business data for its owner; the installation's group is applied once the program folder
    // is known.
    ds::FileModes::restrictToOwner();
    ds::ReadLocalZoneOnce();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ORVANEDataSheetSystem"));
    return ds::admin::runAdmin(QCoreApplication::arguments().mid(1));
}
