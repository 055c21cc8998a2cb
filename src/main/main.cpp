// The manager's entry: list mode when the data book exists, otherwise a launcher for the main
// program.
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QStringList>

#include "app/AppState.h"
#include "app/InstallationMode.h"
#include "app/modGlobal.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/FileRecovery.h"
#include "platform/AppError.h"
#include "platform/LocalZone.h"
#include "platform/ProgramFolder.h"
#include "platform/fs/FileModes.h"
#include "records/OperationLog.h"
#include "ui/dialogs/PassphrasePrompt.h"
#include "ui/host/Help.h"
#include "ui/host/QtUserHost.h"
#include "ui/host/SingleManager.h"
#include "ui/host/Translations.h"
#include "ui/host/modCommon.h"
#include "ui/list/frmDataSheetsList.h"

int main(int argc, char** argv) {
    // Business data for its owner (and the installation's group): before any file is made.
    ds::FileModes::restrictToOwner();
    ds::ReadLocalZoneOnce();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVANEDataSheetSystem"));
    ds::ApplyInstallationFileModes();
    QApplication::setDesktopFileName(QStringLiteral("datasheet-manager"));
    ds::ui::LoadQtTranslations();
    // Dates and numbers in Qt's own dialogs read the way the program's texts do.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The icon of the desktop theme when the package installed it, else the one beside the program.
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("datasheet-manager"),
        QIcon(ds::programFolder() +
              QStringLiteral("/share/icons/hicolor/48x48/apps/datasheet-manager.png"))));
    ds::ui::QtUserHost userHost;
    ds::ui::InstallPassphrasePrompt();
    ds::ui::InstallHelpKey();

    // One manager per data book: a second start brings the running one to the front.
    const QString dataBook = ds::dataBookCtler().DataBookFullPath();
    std::unique_ptr<ds::ui::SingleManager> single;
    if (QFileInfo(dataBook).isFile()) {
        single = std::make_unique<ds::ui::SingleManager>(dataBook);
        switch (single->start()) {
            case ds::ui::SingleManager::Start::First:
                break;
            case ds::ui::SingleManager::Start::Activated:
                return 0;
            case ds::ui::SingleManager::Start::NotReachable:
                ds::MsgBox(ds::ui::AlreadyRunningText(dataBook), ds::MsgIcon::Exclamation,
                           ds::MsgButtons::Ok, QStringLiteral("系统提示"));
                return 1;
        }
    }

    ds::ui::frmDataSheetsList* list = nullptr;
    try {
        // The suite's component library is registered with regsvr32 on its home platform; there
        // is no component registration on Linux, so that first step is left out.
        // An ordinary installation runs with kind 0; the installer marks a client installation,
        // which runs as kind 3 (the client link manager).
        ds::gMainProKind = ds::InstallationMainProKind();
        // What a crash interrupted is finished or undone before anything is shown.
        ds::RecoverFileOperations();
        ds::records::RecoverOperationLog();
        list = ds::ui::OpenDataSheetsList(0, nullptr);
        if (single && list) single->setWindow(list);
        // Read last, as the list window is already open (it is modeless): only the main program
        // started later from the list sees the flag.
        ds::gDebugMode = ds::ui::IsDebugCommandLine(QApplication::arguments().mid(1));
    } catch (const ds::AppError& e) {
        ds::ReportError(e, QStringLiteral("modCommon"), QStringLiteral("Main"));
    }
    if (!list) return 0;
    return QApplication::exec();
}
