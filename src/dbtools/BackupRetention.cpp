#include "dbtools/BackupRetention.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "dbtools/BackupFileName.h"

namespace ds {
namespace {

QRegularExpression pattern(const QString& builderName) {
    QString stem, ext;
    SplitBackupFileName(builderName, stem, ext);
    // A restore's safety copy carries a mark after the stem (BackupHistory::SafetyCopyName) and
    // counts among the generations all the same.
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(stem) +
                              QStringLiteral("(?:_恢复前)?_(\\d{8}-\\d{6})(?:-([1-9]\\d{0,5}))?") +
                              QRegularExpression::escape(ext) + QStringLiteral("$"));
}

struct Generation {
    QString path;
    QString stamp;
    int counter;
};

}  // namespace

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

QDateTime StampedBackupTime(const QString& fileName) {
    static const QRegularExpression re(
        QStringLiteral("_(\\d{8}-\\d{6})(?:-[1-9]\\d{0,5})?\\.[^.]+$"));
    const auto m = re.match(fileName);
    if (!m.hasMatch()) return QDateTime();
    return QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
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

}  // namespace ds
