// Main-program stand-in. Appends the arguments it was started with (tab-separated, one line) to
// "mainpro.log" in its own folder and exits. With "--stay-seconds N" among its arguments or
// MAINPRO_STAY_SECONDS=N in the environment it first takes the shared in-use lock on its
// data-sheet argument and holds it N seconds, as the real program does while a sheet is open;
// the log line is written once the lock is held, so a caller that sees it can rely on the lock.
#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/InUseLock.h"

namespace {

// Fixed version information, read by the manager: marker, then thirteen little-endian words.
struct VersionBlock {
    char marker[16];
    uint32_t words[13];
};
__attribute__((used)) static const VersionBlock kVersionInfo = {
    {'V', 'S', '_', 'V', 'E', 'R', 'S', 'I', 'O', 'N', '_', 'I', 'N', 'F', 'O', '\0'},
    {
        0xFEEF04BDu,          // signature
        0x00010000u,          // structure version 1.0
        (6u << 16) | 1u, 0u,  // file version 6.1.0.0
        (6u << 16) | 1u, 0u,  // product version 6.1.0.0
        0x3Fu,                // flags mask
        0u,                   // flags
        0x40004u,             // NT-Win32
        1u,                   // App
        0u,                   // subtype
        0u, 0u,               // file date
    }};

std::string ownFolder() {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    std::string p(buf.data(), size_t(n));
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

bool appendLine(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // One write: concurrent starts never interleave their lines.
    const bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    (void)kVersionInfo.marker[0];
    int stay = 0;
    if (const char* env = std::getenv("MAINPRO_STAY_SECONDS")) stay = std::atoi(env);
    std::string sheet;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        line += (i > 1 ? "\t" : "") + a;
        if (a == "--stay-seconds" && i + 1 < argc) {
            stay = std::atoi(argv[i + 1]);
        } else if (sheet.empty() && !a.empty() && a[0] != '-' &&
                   (i == 1 || std::string(argv[i - 1]) != "--stay-seconds")) {
            sheet = a;
        }
    }
    line += '\n';

    ds::InUseLock lock;
    if (stay > 0 && !sheet.empty()) lock.acquire(QString::fromLocal8Bit(sheet.c_str()), false);
    if (!appendLine(ownFolder() + "/mainpro.log", line)) return 1;
    if (stay > 0) std::this_thread::sleep_for(std::chrono::seconds(stay));
    return 0;
}
