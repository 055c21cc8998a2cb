#include "admin/BackupRetention.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "databook/dataBookCtler.h"

namespace ds::admin {
namespace {

// The builder's name without its extension, and the extension.
void split(const QString& builderName, QString& stem, QString& ext) {
    ext = dataBookCtler::BackupDataSheetFileExt();
    if (builderName.endsWith(ext)) {
        stem = builderName.chopped(ext.size());
    } else {
        const int dot = builderName.lastIndexOf(QLatin1Char('.'));
        stem = dot > 0 ? builderName.left(dot) : builderName;
        ext = dot > 0 ? builderName.mid(dot) : QString();
    }
}

QRegularExpression pattern(const QString& builderName) {
    QString stem, ext;
    split(builderName, stem, ext);
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(stem) +
                              QStringLiteral("_(\\d{8}-\\d{6})(?:-([1-9]\\d{0,5}))?") +
                              QRegularExpression::escape(ext) + QStringLiteral("$"));
}

struct Generation {
    QString path;
    QString stamp;
    int counter;
};

}  // namespace

QString StampedBackupFileName(const QString& builderName, const QDateTime& when, int counter) {
    QString stem, ext;
    split(builderName, stem, ext);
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

bool IsStampedBackupOf(const QString& fileName, const QString& builderName) {
    return pattern(builderName).match(fileName).hasMatch();
}

QStringList StampedBackups(const QString& folder, const QString& builderName) {
    const QRegularExpression re = pattern(builderName);
    std::vector<Generation> found;
    const QDir dir(folder);
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        const auto m = re.match(fi.fileName());
        if (!m.hasMatch()) continue;
        found.push_back({fi.absoluteFilePath(), m.captured(1),
                         m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()});
    }
    std::sort(found.begin(), found.end(), [](const Generation& a, const Generation& b) {
        if (a.stamp != b.stamp) return a.stamp > b.stamp;
        return a.counter > b.counter;
    });
    QStringList out;
    for (const auto& g : found) out << g.path;
    return out;
}

QStringList PruneStampedBackups(const QString& folder, const QString& builderName, int keep,
                                QStringList* failed) {
    QStringList removed;
    if (keep < 1) return removed;  // never the backup just written
    const QStringList all = StampedBackups(folder, builderName);
    for (int i = keep; i < all.size(); ++i) {
        if (QFile::remove(all[i]))
            removed << all[i];
        else if (failed)
            *failed << all[i];
    }
    return removed;
}

}  // namespace ds::admin
