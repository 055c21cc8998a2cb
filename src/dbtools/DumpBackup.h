#pragma once
// Backups of server data sheets (pg_dump archives, what "备份账套" writes for a server sheet) as
// the restore paths meet them: the command line's restore and the window's "备份恢复...".
#include <QString>
#include <memory>

#include "databook/DataSheet.h"

namespace ds {

struct DumpBackupRead {
    enum Problem { None, NotServerInstallation, Unusable, NoDataSheet };
    std::unique_ptr<DataSheet> sheet;  // set when problem is None
    Problem problem = None;
    QString why;         // a Chinese sentence for the user when the archive cannot be restored
    int32_t status = 0;  // NoDataSheet: what reading the record found (DataSheetStatus)
};

// The data sheet a server sheet's backup holds, read from a scratch database of the
// installation's server that the archive is restored into and that is dropped again (also when
// this fails). Its path is the installation's server ("postgresql://host:port/"), where a
// restore of it goes. Raises the server's own error when it cannot be reached.
DumpBackupRead ReadDumpBackup(const QString& path);

}  // namespace ds
