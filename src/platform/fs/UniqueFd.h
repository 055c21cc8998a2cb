#pragma once
// One open file descriptor and whatever hangs on it (an flock, a lock of the open file
// description), closed when its owner goes. Every descriptor of the program is held by one, so a
// failure between opening and closing never leaves a descriptor or a lock behind.
#include <utility>

namespace ds {

class UniqueFd {
  public:
    UniqueFd() = default;
    // Takes `fd` over; a negative value (a failed open) holds nothing.
    explicit UniqueFd(int fd) noexcept : m_fd(fd < 0 ? -1 : fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& o) noexcept : m_fd(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }

    int get() const noexcept { return m_fd; }
    bool valid() const noexcept { return m_fd >= 0; }
    explicit operator bool() const noexcept { return valid(); }
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(m_fd, -1); }
    // Closes what is held (errors of close are not reported: data that matters is synced first)
    // and takes `fd` over.
    void reset(int fd = -1) noexcept;

  private:
    int m_fd = -1;
};

}  // namespace ds
