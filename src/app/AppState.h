#pragma once
// Program-wide state of the manager.
#include <QString>
#include <cstdint>

namespace ds {

// Run mode: 0 to 2 an ordinary installation, 3 a client installation, 4 the query edition.
extern int32_t gMainProKind;
// True when the command line asks for debug mode; passed on to the main program.
extern bool gDebugMode;
// Cache of the resolved workgroup file of the database tools.
extern QString gWorkgroupFile;

// The program title, used as caption of plain message boxes.
QString AppTitle();
// The program's version as major.minor.revision.
QString AppVersionText();

}  // namespace ds
