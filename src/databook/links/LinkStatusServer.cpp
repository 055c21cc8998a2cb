// The server half of a link's status when the link points at a database on a server.
#include "databook/links/LinkStatus.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerLink.h"

namespace ds::LinkStatus {

bool CheckServerLinks(const std::vector<LinkCatalogue::Link>& links, LinkCheck& r) {
    std::optional<db::ServerLink> server;
    QStringList tables = {QStringLiteral("System_DataSheet"), QStringLiteral("s_QryClassConfig")};
    for (const auto& l : links) {
        if (const auto s = db::ServerLink::parse(l.dataSource)) {
            if (!server) server = s;
            tables << l.remoteTable;
        }
    }
    if (!server) return false;
    r.serverPath = server->address.toString();
    try {
        auto c = db::Connection::openServer(r.serverPath, server->login);
        for (const QString& t : tables) {
            if (!c->tableExists(t)) {
                r.server = FileState::Damaged;
                r.serverReason = QStringLiteral("账套中找不到表“") + t + QStringLiteral("”");
                return true;
            }
        }
    } catch (const AppError& e) {
        // A server that does not answer is unreachable (the sheet is not lost); a database that
        // is gone is missing; a refused login or a database that is no data sheet is unusable.
        r.server = e.number() == ErrNo::PathNotValid         ? FileState::Unreachable
                   : e.number() == ErrNo::FileMissingOrNotDb ? FileState::Missing
                                                             : FileState::Damaged;
        r.serverReason = e.number() == ErrNo::FileMissingOrNotDb
                             ? QStringLiteral("服务器上没有这个数据库")
                             : e.description();
    }
    return true;
}

QString ServerSheetUnavailableText(const QString& linkName, const LinkCheck& check) {
    return QStringLiteral("账套链接“") + linkName +
           QStringLiteral("”所链接的服务器账套不可用：\r\n\r\n") +
           db::ServerAddress::readable(check.serverPath) + QStringLiteral("\r\n\r\n原因：") +
           check.serverReason +
           QStringLiteral(
               "\r\n\r\n请确认数据库服务器已开机、可以从本机访问，本机的密码文件（~/.pgpass）中"
               "有登录该服务器的密码。如果账套已移到别的服务器或改了名，请重新链接。"
               "\r\n\r\n本机的链接文件完好，不必删除。");
}

}  // namespace ds::LinkStatus
