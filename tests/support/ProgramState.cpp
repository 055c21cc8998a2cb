#include "support/ProgramState.h"

#include "app/AppState.h"
#include "databook/Bussiness.h"
#include "databook/DataBook.h"
#include "dbtools/DBTool.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/UserHost.h"

namespace ds::test {

ProgramState::ProgramState()
    : m_host(installedUserHost()),
      m_programFolder(programFolderOverride()),
      m_settingsFile(Settings::usedFile()),
      m_mainProKind(gMainProKind),
      m_debugMode(gDebugMode),
      m_workgroupFile(gWorkgroupFile),
      m_dataBook(std::move(gDataBook)),
      m_bussiness(std::move(gBussiness)),
      m_linkHandler(DataSheetCreator::linkTablesHandler()) {}

ProgramState::~ProgramState() {
    DBTool::CloseDBConnection();
    DataSheetCreator::setLinkTablesHandler(std::move(m_linkHandler));
    gBussiness = std::move(m_bussiness);
    gDataBook = std::move(m_dataBook);
    gWorkgroupFile = m_workgroupFile;
    gDebugMode = m_debugMode;
    gMainProKind = m_mainProKind;
    Settings::useFile(m_settingsFile);
    setProgramFolder(m_programFolder);
    installUserHost(m_host);
}

}  // namespace ds::test
