#include "databook/SheetFileState.h"

#include <QFileInfo>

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
    // As the English locale writes it, without a locale lookup per sheet.
    QString text = QString::number(megabytes(), 'f', 2);
    for (qsizetype at = text.indexOf(QLatin1Char('.')) - 3; at > 0; at -= 3)
        text.insert(at, QLatin1Char(','));
    return text + QStringLiteral(" MB");
}

}  // namespace ds
