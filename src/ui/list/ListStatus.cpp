#include "ui/list/ListStatus.h"

#include "databook/DataSheet.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::ui {

EntryStatus ListEntryStatus(const DataSheet& sheet, const SheetFileState& file, bool knownDamaged,
                            bool backupUnverified) {
    // The icon by the first rule that applies: recycler, unreachable, missing file, sample,
    // client link.
    if (sheet.IsRecycler()) return {ListIcon::Recycler, ListStatusText::Recycler};
    if (file.unreachable())
        return {ListIcon::Unreachable, sheet.IsServerSheet() ? ListStatusText::ServerUnreachable
                                                             : ListStatusText::Unreachable};
    if (!file.exists) return {ListIcon::FileMissing, ListStatusText::FileMissing};
    if (knownDamaged || file.invalid) return {ListIcon::InvalidFormat, ListStatusText::Damaged};
    if (backupUnverified && !IsClientInstallation())
        return {ListIcon::BackupUnverified, ListStatusText::BackupUnverified};
    int icon = ListIcon::Normal;
    if (sheet.SheetType() == DataSheet::GetCreateSheetType(2))
        icon = ListIcon::Sample;
    else if (sheet.IsServerSheet())
        icon = ListIcon::ServerSheet;
    else if (IsClientInstallation())
        icon = ListIcon::ClientLink;
    return {icon, sheet.IsPublic() ? ListStatusText::Normal : ListStatusText::Hidden};
}

}  // namespace ds::ui
