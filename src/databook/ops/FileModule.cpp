#include "databook/ops/FileModule.h"

#include <QFile>
#include <QFileInfo>

#include "platform/db/ServerAddress.h"

namespace ds {

QString NormalizeSlashes(const QString& path) {
    // A server sheet's connection address is no path.
    if (db::ServerAddress::isServerAddress(path.trimmed())) return path;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.contains(QLatin1String("//"))) p.replace(QLatin1String("//"), QLatin1String("/"));
    return p;
}

QString PathJoin(const QString& folder, const QString& name) {
    const QString f = NormalizeSlashes(folder).trimmed();
    if (f.size() <= 1) return QString();
    if (f.endsWith(QLatin1Char('/'))) return f + name;
    return f + QLatin1Char('/') + name;
}

bool DeleteFileIfExists(const QString& path) {
    QFileInfo fi(path);
    if (!fi.exists() && !fi.isSymLink()) return true;
    QFile f(path);
    f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
    return f.remove();
}

}  // namespace ds
