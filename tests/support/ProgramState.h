#pragma once
// Every program-wide slot a test may set, saved when the guard is made and put back when it goes,
// so that no test leaves state behind for the next one in the same process. Declared as a
// fixture's first member it outlives the fixture's other members (hosts, folders, windows).
#include <QString>
#include <cstdint>
#include <memory>

#include "creation/DataSheetCreator.h"

namespace ds {
class Bussiness;
class DataBook;
class UserHost;
}  // namespace ds

namespace ds::test {

// The slots of the core layers: the user host, the program folder, the settings file, the run
// mode, the debug flag, the cached workgroup file, the data book and company of the run
// (taken away, so the test starts without them), the creator's link handler, and the shared
// connection of the database tools (closed at the end: a test starts without one).
class ProgramState {
  public:
    ProgramState();
    ~ProgramState();
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

  private:
    UserHost* m_host;
    QString m_programFolder;
    QString m_settingsFile;
    int32_t m_mainProKind;
    bool m_debugMode;
    QString m_workgroupFile;
    std::unique_ptr<DataBook> m_dataBook;
    std::unique_ptr<Bussiness> m_bussiness;
    LinkTablesHandler m_linkHandler;
};

}  // namespace ds::test
