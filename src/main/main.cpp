// The manager's entry: list mode when the data book exists, otherwise a launcher for the main
// program.
#include <QApplication>
#include <QStringList>

#include "app/AppState.h"
#include "app/InstallationMode.h"
#include "app/modGlobal.h"
#include "platform/AppError.h"
#include "platform/LocalZone.h"
#include "ui/QtUserHost.h"
#include "ui/modCommon.h"

int main(int argc, char** argv) {
    ds::ReadLocalZoneOnce();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVANEDataSheetSystem"));
    ds::ui::QtUserHost userHost;

    bool anyWindow = false;
    try {
        // The suite's component library is registered with regsvr32 on its home platform; there
        // is no component registration on Linux, so that first step is left out.
        // An ordinary installation runs with kind 0; the installer marks a client installation,
        // which runs as kind 3 (the client link manager).
        ds::gMainProKind = ds::InstallationMainProKind();
        anyWindow = ds::ui::OpenDataSheetsList(0, nullptr) != nullptr;
        // Read last, as the list window is already open (it is modeless): only the main program
        // started later from the list sees the flag.
        ds::gDebugMode = ds::ui::IsDebugCommandLine(QApplication::arguments().mid(1));
    } catch (const ds::AppError& e) {
        ds::ReportError(e, QStringLiteral("modCommon"), QStringLiteral("Main"));
    }
    if (!anyWindow) return 0;
    return QApplication::exec();
}
