// datasheet-admin: the administrator's command line for scripts and timers.
#include <QCoreApplication>
#include <QStringList>

#include "admin/AdminCli.h"
#include "platform/LocalZone.h"

int main(int argc, char** argv) {
    ds::ReadLocalZoneOnce();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ORVANEDataSheetSystem"));
    return ds::admin::runAdmin(QCoreApplication::arguments().mid(1));
}
