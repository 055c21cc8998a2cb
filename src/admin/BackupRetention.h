#pragma once
// The retention rules live with the backup files in the toolbox (dbtools/BackupRetention.h): the
// windows' backup history and the restore over a data sheet name backups the same way.
#include "dbtools/BackupRetention.h"

namespace ds::admin {

using ds::IsStampedBackupOf;
using ds::PruneStampedBackups;
using ds::StampedBackupFileName;
using ds::StampedBackups;

}  // namespace ds::admin
