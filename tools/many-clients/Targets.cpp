#include "Targets.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "databook/dataBookCtler.h"
#include "dbtools/DBTool.h"
#include "installer/Installer.h"
#include "platform/ProgramFolder.h"
#include "platform/db/ServerAddress.h"

namespace ds::many {
namespace {

QString envHost() {
    const QString h = qEnvironmentVariable("PGHOST");
    return h.isEmpty() || h.startsWith(QLatin1Char('/')) ? QStringLiteral("127.0.0.1") : h;
}

int envPort() {
    bool ok = false;
    const int p = qEnvironmentVariable("PGPORT").toInt(&ok);
    return ok ? p : 5432;
}

std::unique_ptr<db::Connection> adminConnection(const db::ServerLogin& login) {
    return db::Connection::openServer(
        db::ServerAddress{envHost(), envPort(), QStringLiteral("postgres")}.toString(), login);
}

// Database names cannot be bound; only names of our own plain form are ever written into SQL.
QString checkedName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9_]{1,60}$"));
    if (!plain.match(name).hasMatch())
        throw AppError(ErrNo::CommandError, QStringLiteral("many-clients"),
                       QStringLiteral("数据库名称无效：") + name);
    return name;
}

}  // namespace

std::unique_ptr<db::Connection> Target::open() const {
    switch (kind) {
        case Kind::Server:
            return db::Connection::openServer(where, login);
        case Kind::Link:
        case Kind::Sheet: {
            setProgramFolder(programFolder);
            dataBookCtler ctl;
            auto c = kind == Kind::Link ? ctl.OpenLinkDataSheet(where) : ctl.OpenDataSheet(where);
            if (!c)
                throw AppError(ErrNo::FileNotFound, QStringLiteral("many-clients"),
                               QStringLiteral("无法打开 ") + where);
            // The program's own lock wait: a conflict that outlasts it counts as a retry.
            return c;
        }
        case Kind::None:
            break;
    }
    throw AppError(ErrNo::CommandError, QStringLiteral("many-clients"),
                   QStringLiteral("没有指定测试对象。"));
}

QStringList Target::arguments() const {
    QStringList a;
    switch (kind) {
        case Kind::Server:
            a << QStringLiteral("--server") << where;
            if (!login.user.isEmpty()) a << QStringLiteral("--user") << login.user;
            if (!login.sslMode.isEmpty()) a << QStringLiteral("--sslmode") << login.sslMode;
            break;
        case Kind::Link:
            a << QStringLiteral("--link") << where << QStringLiteral("--program-folder")
              << programFolder;
            break;
        case Kind::Sheet:
            a << QStringLiteral("--sheet") << where << QStringLiteral("--program-folder")
              << programFolder;
            break;
        case Kind::None:
            break;
    }
    return a;
}

QString Target::describe() const {
    switch (kind) {
        case Kind::Server:
            return QStringLiteral("server database ") + where;
        case Kind::Link:
            return QStringLiteral("link file ") + where;
        case Kind::Sheet:
            return QStringLiteral("data-sheet file ") + where;
        case Kind::None:
            break;
    }
    return {};
}

QString createServerSheet(const db::ServerLogin& login, const QString& name) {
    const QString db = checkedName(name);
    adminConnection(login)->execute(QStringLiteral("CREATE DATABASE \"") + db + QLatin1Char('"'));
    const QString address = db::ServerAddress{envHost(), envPort(), db}.toString();
    try {
        auto c = db::Connection::openServer(address, login);
        c->executeScript(install::schemaText(QStringLiteral("databook.sql")));
        c->executeScript(install::schemaText(QStringLiteral("datasheet.sql")));
    } catch (...) {
        dropServerSheet(login, address);
        throw;
    }
    return address;
}

void dropServerSheet(const db::ServerLogin& login, const QString& address) {
    const auto a = db::ServerAddress::parse(address);
    if (!a) return;
    adminConnection(login)->execute(QStringLiteral("DROP DATABASE IF EXISTS \"") +
                                    checkedName(a->database) + QStringLiteral("\" WITH (FORCE)"));
}

QString createFileSheet(const QString& folder) {
    install::installProgramFolder(folder);
    const QString sheet = folder + QStringLiteral("/DataBook/DataSheets/many-clients.zth");
    QDir().mkpath(folder + QStringLiteral("/DataBook/DataSheets"));
    install::createBlankDataSheet(sheet);
    return sheet;
}

QString createLinkToServer(const QString& folder, const QString& address,
                           const db::ServerLogin& login) {
    install::installProgramFolder(folder);
    setProgramFolder(folder);
    const auto a = db::ServerAddress::parse(address);
    if (!a)
        throw AppError(ErrNo::CommandError, QStringLiteral("many-clients"),
                       QStringLiteral("服务器地址无效：") + address);
    dataBookCtler ctl;
    const QString link = folder + QStringLiteral("/many-clients.ztc");
    QFile::remove(link);
    if (!QFile::copy(ctl.DBClientBlankTmplFilePath(), link))
        throw AppError(ErrNo::PermissionDenied, QStringLiteral("many-clients"),
                       QStringLiteral("无法复制客户端链接模板到 ") + link);
    QFile::setPermissions(link, QFile::permissions(link) | QFileDevice::WriteOwner);
    DBTool tool;
    if (!tool.AttachDSNLessTable(link, a->host + QLatin1Char(':') + QString::number(a->port),
                                 a->database, login.user, QString()))
        throw AppError(ErrNo::CommandError, QStringLiteral("many-clients"),
                       QStringLiteral("链接没有创建。"));
    return link;
}

QString durability(db::Connection& c) {
    if (c.isServer()) {
        return QStringLiteral("fsync=%1 synchronous_commit=%2 full_page_writes=%3")
            .arg(c.scalar(QStringLiteral("SHOW fsync")).toString(),
                 c.scalar(QStringLiteral("SHOW synchronous_commit")).toString(),
                 c.scalar(QStringLiteral("SHOW full_page_writes")).toString());
    }
    return QStringLiteral("journal_mode=%1 synchronous=%2")
        .arg(c.scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
             c.scalar(QStringLiteral("PRAGMA synchronous")).toString());
}

}  // namespace ds::many
