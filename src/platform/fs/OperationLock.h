#pragma once
// One operation at a time per data sheet, across processes: an open-file-description lock on one
// byte of the installation's lock file, the byte chosen from the key (a sheet's GUID, or a file's
// path). The lock goes with its holder, also when the process is killed; the lock file itself is
// never removed, so no lock can ever be taken on a file that is on its way out.
#include <QString>

#include "platform/fs/UniqueFd.h"

namespace ds {

class OperationLock {
  public:
    OperationLock() = default;

    // Takes the lock without waiting; false when another holder prevents it or the lock file
    // cannot be opened. Shared holders of one key may work side by side.
    bool acquire(const QString& lockFile, const QString& key, bool exclusive);
    void release();
    bool held() const { return m_fd.valid(); }

  private:
    UniqueFd m_fd;
};

}  // namespace ds
