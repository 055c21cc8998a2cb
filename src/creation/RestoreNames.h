#pragma once
// The name and code proposed for a data sheet restored as a new one: a backup usually comes from
// a sheet that is still registered, whose name, code and file the new sheet cannot share.
#include <QString>

namespace ds {

class DataBook;

struct ProposedSheet {
    QString name;
    QString code;
};

// The backup's own name and code where they are free; otherwise name + "（恢复）", then
// "（恢复2）", "（恢复3）"... (free in the registry and in `saveFolder`, a folder or a server's
// address), and the next free code.
ProposedSheet FreeRestoreNameAndCode(DataBook& registry, const QString& name, const QString& code,
                                     const QString& saveFolder);

}  // namespace ds
