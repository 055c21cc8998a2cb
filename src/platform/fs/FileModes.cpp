#include "platform/fs/FileModes.h"

#include <sys/stat.h>

namespace ds::FileModes {

void restrictToOwner() { ::umask(077); }

void apply(bool groupShared) { ::umask(groupShared ? 007 : 077); }

unsigned currentMask() {
    const mode_t m = ::umask(077);
    ::umask(m);
    return static_cast<unsigned>(m);
}

}  // namespace ds::FileModes
