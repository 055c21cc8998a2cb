#include "platform/fs/UniqueFd.h"

#include <unistd.h>

namespace ds {

void UniqueFd::reset(int fd) noexcept {
    const int old = std::exchange(m_fd, fd < 0 ? -1 : fd);
    // Linux releases the descriptor even when close reports EINTR: never close it twice.
    if (old >= 0) ::close(old);
}

}  // namespace ds
