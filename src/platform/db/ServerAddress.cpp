#include "platform/db/ServerAddress.h"

#include <QUrl>

namespace ds::db {

QString ServerAddress::toString() const {
    QString h = host;
    if (h.contains(QLatin1Char(':'))) h = QLatin1Char('[') + h + QLatin1Char(']');  // IPv6
    return QStringLiteral("postgresql://") + h + QLatin1Char(':') + QString::number(port) +
           QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(database));
}

std::optional<ServerAddress> ServerAddress::parse(const QString& address) {
    if (!isServerAddress(address)) return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        url.host().isEmpty())
        return std::nullopt;
    ServerAddress a;
    a.host = url.host();
    a.port = url.port(5432);
    a.database = url.path(QUrl::FullyDecoded).mid(1);
    if (a.database.isEmpty() || a.database.contains(QLatin1Char('/'))) return std::nullopt;
    return a;
}

QString ServerAddress::readable(const QString& s) {
    if (!isServerAddress(s)) return s;
    return QUrl::fromPercentEncoding(s.toUtf8());
}

bool ServerAddress::isServerAddress(const QString& s) {
    return s.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           s.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

}  // namespace ds::db
