#pragma once
// "File in use" on Linux: an open file can be deleted, so the main program and this manager hold
// an advisory lock (flock) on a data-sheet file while they work on it. Deleting, moving, repairing
// or restoring a file first checks that nobody holds it.
#include <QString>

#include "platform/fs/UniqueFd.h"

namespace ds {

class InUseLock {
  public:
    InUseLock() = default;

    // Takes a shared lock (users of the data) or an exclusive one (operations that replace the
    // file). Returns false when another holder prevents it or the file cannot be opened.
    bool acquire(const QString& path, bool exclusive);
    void release();
    bool held() const { return m_fd.valid(); }

    // True when some other open file description holds a lock on the file.
    static bool isInUse(const QString& path);

  private:
    UniqueFd m_fd;
};

}  // namespace ds
