#include "databook/SheetFileState.h"

#include <QFileInfo>
#include <QLocale>

namespace ds {

SheetFileState SheetFileState::of(const QString& path) {
    SheetFileState s;
    if (path.isEmpty()) return s;
    // QFileInfo caches what one stat returned; every answer below comes from it.
    const QFileInfo fi(path);
    if (!fi.isFile()) return s;
    s.exists = true;
    s.bytes = fi.size();
    s.lastModified = fi.lastModified();
    return s;
}

double SheetFileState::megabytes() const {
    return exists ? static_cast<double>(bytes) / 1024.0 / 1024.0 : 0.0;
}

QString SheetFileState::sizeText() const {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(megabytes(), 'f', 2) + QStringLiteral(" MB");
}

}  // namespace ds
