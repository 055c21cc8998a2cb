#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ds {
namespace {
QString g_override;
}

QString programFolder() {
    if (!g_override.isEmpty()) return g_override;
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString programFolderOverride() { return g_override; }

void setProgramFolder(const QString& folder) {
    QString f = QDir::cleanPath(folder);
    g_override = f;
}

}  // namespace ds
