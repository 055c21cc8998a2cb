#include "creation/RestoreNames.h"

#include "app/ServerInstallation.h"
#include "databook/DataBook.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/FileModule.h"
#include "databook/store/SheetStore.h"

namespace ds {
namespace {

// The sheet's place in the save folder: a file there, or a database on that server.
QString TargetOf(const QString& saveFolder, const QString& name) {
    return SheetStore::of(saveFolder)
        .locationIn(saveFolder, name, name + dataBookCtler::DataSheetFileExtend());
}

bool NameTaken(DataBook& registry, const QString& saveFolder, const QString& name) {
    QString note;
    if (registry.IsDataSheetNameRepeat(name, QString(), note)) return true;
    if (saveFolder.trimmed().isEmpty()) return false;
    try {
        const QString target = TargetOf(saveFolder, name);
        return SheetStore::of(target).taken(target);
    } catch (const AppError&) {
        return false;  // an unreachable place is refused by the creator with its own reason
    }
}

}  // namespace

ProposedSheet FreeRestoreNameAndCode(DataBook& registry, const QString& name, const QString& code,
                                     const QString& saveFolder) {
    ProposedSheet p{name, code};
    const QString base = name.trimmed();
    if (!base.isEmpty() && NameTaken(registry, saveFolder, base)) {
        p.name = base + QStringLiteral("（恢复）");
        for (int n = 2; n < 1000 && NameTaken(registry, saveFolder, p.name); ++n)
            p.name = base + QStringLiteral("（恢复%1）").arg(n);
    }
    QString note;
    if (code.trimmed().isEmpty() || registry.IsDataSheetCodeRepeat(code, QString(), note)) {
        p.code = registry.GetMaxDataSheetCode();
        // Codes are free text: the next number may have been typed for another sheet.
        const int first = p.code.toInt();
        for (int n = first + 1;
             n < first + 1000 && registry.IsDataSheetCodeRepeat(p.code, QString(), note); ++n)
            p.code = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
    }
    return p;
}

}  // namespace ds
