#include "platform/db/ServerLink.h"

#include <QHash>

namespace ds::db {

QString connectStringValue(const QString& v) {
    if (!v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('{')) &&
        !v.contains(QLatin1Char('}')))
        return v;
    QString escaped = v;
    escaped.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

QString ServerLink::connectString() const {
    QString s = QStringLiteral("ODBC;DRIVER=PostgreSQL;SERVER=") +
                connectStringValue(address.host) + QStringLiteral(";PORT=") +
                QString::number(address.port) + QStringLiteral(";DATABASE=") +
                connectStringValue(address.database);
    if (!login.user.isEmpty()) s += QStringLiteral(";UID=") + connectStringValue(login.user);
    if (!login.sslMode.isEmpty())
        s += QStringLiteral(";SSLMODE=") + connectStringValue(login.sslMode);
    return s;
}

namespace {

// "KEY=value;KEY={va;lue}}x};..." into upper-cased keys and their values; nothing when a brace
// is left open.
std::optional<QHash<QString, QString>> attributes(const QString& s) {
    QHash<QString, QString> out;
    int i = 0;
    const int n = static_cast<int>(s.size());
    while (i < n) {
        const int eq = static_cast<int>(s.indexOf(QLatin1Char('='), i));
        const int semi = static_cast<int>(s.indexOf(QLatin1Char(';'), i));
        if (eq < 0 || (semi >= 0 && semi < eq)) {  // a word without a value ("ODBC")
            out.insert(s.mid(i, (semi < 0 ? n : semi) - i).trimmed().toUpper(), QString());
            if (semi < 0) break;
            i = semi + 1;
            continue;
        }
        const QString key = s.mid(i, eq - i).trimmed().toUpper();
        QString value;
        i = eq + 1;
        if (i < n && s[i] == QLatin1Char('{')) {
            ++i;
            for (;;) {
                if (i >= n) return std::nullopt;
                if (s[i] == QLatin1Char('}')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            while (i < n && s[i] != QLatin1Char(';')) ++i;
        } else {
            const int end = static_cast<int>(s.indexOf(QLatin1Char(';'), i));
            value = s.mid(i, (end < 0 ? n : end) - i);
            i = end < 0 ? n : end;
        }
        out.insert(key, value);
        ++i;  // past the ';'
    }
    return out;
}

}  // namespace

std::optional<ServerLink> ServerLink::parse(const QString& connectString) {
    if (!connectString.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive)) return std::nullopt;
    const auto a = attributes(connectString);
    if (!a || a->value(QStringLiteral("DRIVER"))
                      .compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    ServerLink l;
    l.address.host = a->value(QStringLiteral("SERVER")).trimmed();
    l.address.database = a->value(QStringLiteral("DATABASE"));
    bool ok = true;
    const QString port = a->value(QStringLiteral("PORT"));
    if (!port.isEmpty()) l.address.port = port.toInt(&ok);
    if (l.address.host.isEmpty() || l.address.database.isEmpty() || !ok || l.address.port <= 0 ||
        l.address.port > 65535)
        return std::nullopt;
    l.login.user = a->value(QStringLiteral("UID"));
    l.login.sslMode = a->value(QStringLiteral("SSLMODE"));
    return l;
}

}  // namespace ds::db
