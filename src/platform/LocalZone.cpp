#include "platform/LocalZone.h"

#include <cstdlib>

namespace ds {

void ReadLocalZoneOnce() { ::setenv("TZ", ":/etc/localtime", 0); }

}  // namespace ds
