#include "databook/store/SheetFileState.h"

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "app/ServerInstallation.h"
#include "databook/store/SheetStore.h"
#include "platform/AppError.h"
#include "platform/db/ServerAddress.h"

namespace ds {
namespace {

// A file whose folder answers with one of these lies on a share or device that is gone, not a
// file that was removed.
bool unreachableErrno(int e) {
    return e == EIO || e == ESTALE || e == ENOTCONN || e == EHOSTDOWN || e == EHOSTUNREACH ||
           e == ETIMEDOUT || e == ENODEV;
}

QString serverKey(const QString& location) {
    const auto a = db::ServerAddress::parse(location);
    return a ? a->host.toLower() + QLatin1Char(':') + QString::number(a->port) : location;
}

SheetFileState cannotReach(const AppError& e) {
    // The server did not answer or refused the login: nothing is known of the database.
    SheetFileState s;
    s.cannotReach = true;
    s.refused = e.number() == ErrNo::AuthFailed;
    s.reason = e.description();
    return s;
}

// The sheets of one server, looked at with one connection and one catalogue query.
void lookOnServer(const QStringList& locations, const std::vector<qsizetype>& at,
                  int connectTimeout, std::vector<SheetFileState>& out) {
    QStringList names;
    for (const qsizetype i : at) {
        const auto a = db::ServerAddress::parse(locations[i]);
        names << (a ? a->database : QString());
    }
    try {
        const auto found = ServerOfAddress(locations[at.front()]).look(names, connectTimeout);
        QHash<QString, const db::PgServer::DatabaseLook*> byName;
        for (const auto& d : found) byName.insert(d.name, &d);
        for (qsizetype k = 0; k < names.size(); ++k) {
            SheetFileState& s = out[static_cast<size_t>(at[static_cast<size_t>(k)])];
            s = SheetFileState();
            const auto it = byName.constFind(names[k]);
            if (it == byName.cend()) continue;  // no such database
            s.exists = true;
            s.bytes = (*it)->bytes;
            s.closed = !(*it)->allowsConnections;
            s.invalid = (*it)->invalid;
        }
    } catch (const AppError& e) {
        for (const qsizetype i : at) out[static_cast<size_t>(i)] = cannotReach(e);
    }
}

}  // namespace

QString SheetStateKey(SheetState state) {
    switch (state) {
        case SheetState::Available:
            return QStringLiteral("available");
        case SheetState::Missing:
            return QStringLiteral("missing");
        case SheetState::Damaged:
            return QStringLiteral("damaged");
        case SheetState::Unreachable:
            return QStringLiteral("unreachable");
        case SheetState::InUse:
            return QStringLiteral("inUse");
        case SheetState::Recycled:
            return QStringLiteral("recycled");
    }
    return QString();
}

SheetFileState SheetFileState::of(const QString& location) {
    SheetFileState s;
    if (location.isEmpty()) return s;
    if (SheetStore::isServer(location)) {
        std::vector<SheetFileState> one(1);
        lookOnServer({location}, {0}, 0, one);
        return one.front();
    }
    // One stat (following links, as QFileInfo::isFile does); the time as QFileInfo gives it.
    struct stat st {};
    if (::stat(QFile::encodeName(location).constData(), &st) != 0) {
        if (unreachableErrno(errno)) {
            s.cannotReach = true;
            s.reason = QString::fromLocal8Bit(std::strerror(errno));
        }
        return s;
    }
    if (!S_ISREG(st.st_mode)) return s;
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

QString SheetFileState::unreachableText(const QString& location) const {
    const QString where = db::ServerAddress::readable(location.trimmed());
    const bool server = SheetStore::isServer(location);
    QString text = (server ? QStringLiteral("不能连接到服务器，账套现在无法使用：\r\n\r\n")
                           : QStringLiteral("不能访问账套文件所在的位置（共享文件夹未连接或"
                                            "设备出错）：\r\n\r\n")) +
                   where;
    // The engine's own words add something only when they say more than "cannot connect".
    if (!reason.isEmpty() && !reason.startsWith(QStringLiteral("不能连接到服务器")))
        text += QStringLiteral("\r\n\r\n") + reason;
    return text + (server ? QStringLiteral("\r\n\r\n服务器恢复后，再试一次。")
                          : QStringLiteral("\r\n\r\n共享文件夹恢复后，再试一次。"));
}

std::vector<SheetFileState> SheetStateProbe::of(const QStringList& locations,
                                                std::chrono::milliseconds deadline) {
    std::vector<SheetFileState> out(static_cast<size_t>(locations.size()));
    QHash<QString, std::vector<qsizetype>> byServer;
    QStringList order;  // servers in the order the list names them first
    for (qsizetype i = 0; i < locations.size(); ++i) {
        if (!SheetStore::isServer(locations[i])) {
            out[static_cast<size_t>(i)] = SheetFileState::of(locations[i]);
            continue;
        }
        const QString key = serverKey(locations[i]);
        auto& at = byServer[key];
        if (at.empty()) order << key;
        at.push_back(i);
    }
    QElapsedTimer clock;
    clock.start();
    for (const QString& key : order) {
        const auto& at = byServer[key];
        const qint64 left = deadline.count() - clock.elapsed();
        if (const auto down = m_downServers.constFind(key);
            down != m_downServers.cend() || left < 2000) {
            SheetFileState s;
            s.cannotReach = true;
            s.reason = down != m_downServers.cend()
                           ? *down
                           : QStringLiteral("不能连接到服务器。 ") +
                                 db::ServerAddress::readable(locations[at.front()]);
            for (const qsizetype i : at) out[static_cast<size_t>(i)] = s;
            continue;
        }
        // libpq counts whole seconds; what is left of the pass bounds this server's wait.
        lookOnServer(locations, at, static_cast<int>(std::min<qint64>(left / 1000, 5)), out);
        const SheetFileState& first = out[static_cast<size_t>(at.front())];
        if (first.unreachable()) m_downServers.insert(key, first.reason);
    }
    return out;
}

std::optional<SheetFileState> SheetStateProbe::atOnce(const QString& location) {
    if (SheetStore::isServer(location)) return std::nullopt;
    return SheetFileState::of(location);
}

SheetFileState SheetStateProbe::of(const QString& location) {
    if (!SheetStore::isServer(location)) return SheetFileState::of(location);
    const QString key = serverKey(location);
    if (const auto it = m_downServers.constFind(key); it != m_downServers.cend()) {
        SheetFileState s;
        s.cannotReach = true;
        s.reason = *it;
        return s;
    }
    SheetFileState s = SheetFileState::of(location);
    if (s.unreachable()) m_downServers.insert(key, s.reason);
    return s;
}

}  // namespace ds
