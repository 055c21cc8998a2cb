#include "dbtools/BackupFileName.h"

#include <QDir>
#include <QFileInfo>

#include "databook/dataBookCtler.h"

namespace ds {

void SplitBackupFileName(const QString& builderName, QString& stem, QString& ext) {
    ext = dataBookCtler::BackupDataSheetFileExt();
    if (builderName.endsWith(ext)) {
        stem = builderName.chopped(ext.size());
    } else {
        const int dot = builderName.lastIndexOf(QLatin1Char('.'));
        stem = dot > 0 ? builderName.left(dot) : builderName;
        ext = dot > 0 ? builderName.mid(dot) : QString();
    }
}

QString StampedBackupFileName(const QString& builderName, const QDateTime& when, int counter) {
    QString stem, ext;
    SplitBackupFileName(builderName, stem, ext);
    const QString base = stem + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return counter < 2 ? base + ext : base + QLatin1Char('-') + QString::number(counter) + ext;
}

QString StampedBackupFileName(const QString& builderName, const QDateTime& when,
                              const QString& folder) {
    QString name = StampedBackupFileName(builderName, when, 1);
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(name)) ||
                    QFileInfo(QDir(folder).filePath(name)).isSymLink();
         ++n)
        name = StampedBackupFileName(builderName, when, n);
    return name;
}

}  // namespace ds
