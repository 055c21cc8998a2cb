#include "app/AppState.h"

namespace ds {

int32_t gMainProKind = 0;
bool gDebugMode = false;
QString gWorkgroupFile;

QString AppTitle() { return QStringLiteral("ORVANEDataSheetSystem"); }

QString AppVersionText() { return QStringLiteral("1.0.0"); }

}  // namespace ds
