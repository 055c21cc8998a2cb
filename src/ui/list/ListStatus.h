#pragma once
// The status of one list entry: the item icon and the text of the "状态" column, decided in one
// place for every kind of entry (a client installation's link statuses come in here too).
#include "ui/list/DataSheetListModel.h"

namespace ds {
class DataSheet;
struct SheetFileState;
}  // namespace ds

namespace ds::ui {

namespace ListStatusText {
inline const QString Normal = QStringLiteral("正常");
inline const QString Hidden = QStringLiteral("已隐藏");
inline const QString Recycler = QStringLiteral("回收站");
inline const QString FileMissing = QStringLiteral("文件丢失");
inline const QString Damaged = QStringLiteral("文件损坏");
// The storage cannot be reached: a server that is down or refuses, a share that is gone.
inline const QString ServerUnreachable = QStringLiteral("服务器不可用");
inline const QString Unreachable = QStringLiteral("无法访问");
// A server sheet whose server has not answered yet: the list is shown before its servers are.
inline const QString Looking = QStringLiteral("正在连接服务器…");
// Backed up, but no backup of the last days (option) passed a restore drill.
inline const QString BackupUnverified = QStringLiteral("备份未验证");
}  // namespace ListStatusText

// `file`: the list's one look at the sheet's storage; `knownDamaged`: an operation of this run
// found the file damaged; `backupUnverified`: the sheet has backups, but none recent enough that
// passed a restore drill (records/RestoreDrill.h), which an otherwise sound sheet shows.
EntryStatus ListEntryStatus(const DataSheet& sheet, const SheetFileState& file, bool knownDamaged,
                            bool backupUnverified = false);

}  // namespace ds::ui
