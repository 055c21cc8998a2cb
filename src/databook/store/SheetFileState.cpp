#include "databook/store/SheetFileState.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>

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
        try {
            const qint64 bytes = SheetStore::of(location).size(location);
            s.exists = bytes >= 0;
            s.bytes = s.exists ? bytes : 0;
        } catch (const AppError& e) {
            // The server did not answer or refused the login: nothing is known of the database.
            s.cannotReach = true;
            s.reason = e.description();
        }
        return s;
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
