#include "databook/store/SheetFileState.h"

#include <sys/stat.h>

#include <QFile>

#include "databook/store/SheetStore.h"
#include "platform/AppError.h"

namespace ds {

SheetFileState SheetFileState::of(const QString& path) {
    SheetFileState s;
    if (path.isEmpty()) return s;
    if (SheetStore::isServer(path)) {
        try {
            s.bytes = SheetStore::of(path).size(path);
        } catch (const AppError&) {
            s.bytes = -1;  // the server cannot be reached: shown as missing
        }
        s.exists = s.bytes >= 0;
        if (!s.exists) s.bytes = 0;
        return s;
    }
    // One stat (following links, as QFileInfo::isFile does); the time as QFileInfo gives it.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.exists = true;
    s.bytes = static_cast<qint64>(st.st_size);
    s.lastModified = QDateTime::fromMSecsSinceEpoch(qint64{st.st_mtim.tv_sec} * 1000 +
                                                    st.st_mtim.tv_nsec / 1000000);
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
