// DBTool::AttachDSNLessTable: links the tables of a client link file to a data sheet that is a
// database on a PostgreSQL server. The links go into the link catalogue of the file, with the
// connect string of ServerLink.h: where the sheet is and who logs in, never the password.
#include <QRegularExpression>
#include <QStringList>

#include "app/ServerInstallation.h"
#include "app/modGlobal.h"
#include "databook/dataBookCtler.h"
#include "databook/links/LinkTables.h"
#include "dbtools/DBTool.h"
#include "platform/UserHost.h"
#include "platform/db/ServerLink.h"

namespace ds {

namespace {

// "host" or "host:port" (an IPv6 host in brackets when a port follows).
db::ServerAddress serverPart(const QString& server) {
    db::ServerAddress a;
    static const QRegularExpression withPort(QStringLiteral("^\\[?([^\\]]*?)\\]?:(\\d{1,5})$"));
    const QString s = server.trimmed();
    const auto m = withPort.match(s);
    // A bare IPv6 address has colons of its own: only in brackets may a port follow it.
    if (m.hasMatch() &&
        (s.startsWith(QLatin1Char('[')) || !m.captured(1).contains(QLatin1Char(':')))) {
        a.host = m.captured(1);
        a.port = m.captured(2).toInt();
    } else {
        a.host = s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']'))
                     ? s.mid(1, s.size() - 2)
                     : s;
    }
    return a;
}

// The server sheet a link is to point at. The TLS mode is the installation's, when it names
// this server.
db::ServerLink serverLink(const QString& server, const QString& database, const QString& user) {
    db::ServerLink l;
    l.address = serverPart(server);
    l.address.database = database.trimmed();
    l.login.user = user.trimmed();
    if (const ServerSettings cfg = InstallationServer();
        cfg.isSet() && cfg.host.compare(l.address.host, Qt::CaseInsensitive) == 0)
        l.login.sslMode = cfg.sslMode;
    return l;
}

void report(const std::function<void(const QString&)>& progress, const QString& caption) {
    if (progress) progress(caption);
}

// A failure text must never carry the password.
AppError withoutPassword(const AppError& e, const QString& password) {
    if (password.isEmpty() ||
        (!e.description().contains(password) && !e.source().contains(password)))
        return e;
    QString d = e.description(), s = e.source();
    d.replace(password, QStringLiteral("******"));
    s.replace(password, QStringLiteral("******"));
    return AppError(e.number(), s, d);
}

}  // namespace

QString DBTool::DSNLessConnectString(const QString& server, const QString& database,
                                     const QString& user, const QString& password) {
    const QString s = serverLink(server, database, user).connectString();
    return password.isEmpty() ? s : s + QStringLiteral(";PWD=") + db::connectStringValue(password);
}

bool DBTool::AttachDSNLessTable(const QString& linkFilePath, const QString& server,
                                const QString& database, const QString& user,
                                const QString& password,
                                const std::function<void(const QString&)>& progress) {
    try {
        BusyCursor busy;
        dataBookCtler ctl;

        // 1. The names to link, in name order. Read from the link file alone: links made
        // before may point at a server that is gone, which is why it is being linked again.
        QStringList names;
        {
            auto listing = ctl.OpenDataSheet(linkFilePath);
            if (!listing) return false;  // the open has told the user
            for (const auto& r : listing->query(QStringLiteral(
                     "SELECT lnkTableName FROM  usysLinkTable ORDER BY lnkTableName")))
                names << r.text(QStringLiteral("lnkTableName"));
        }
        report(progress, QStringLiteral("初始化"));
        RaiseBeforeCreateLinkTable(static_cast<int>(names.size()));

        // The server sheet, reached before the link file is touched: a server that cannot be
        // reached, a database that is not there or a refused login leave the file as it was.
        const db::ServerLink target = serverLink(server, database, user);
        db::ServerLogin login = target.login;
        login.password = password;
        auto remote = db::Connection::openServer(target.address.toString(), login);
        if (!remote->tableExists(QStringLiteral("System_DataSheet")))
            throw AppError(ErrNo::ObjectNotFound, QStringLiteral("PostgreSQL"),
                           QStringLiteral("服务器上的数据库“") + target.address.database +
                               QStringLiteral("”不是岱衡账套，无法链接。"));

        // 2. The link file, with the data-sheet account, in one transaction.
        report(progress, QStringLiteral("打开账套"));
        auto file = ctl.OpenDataSheet(linkFilePath);
        if (!file) return false;
        db::Transaction trans(*file);

        // 3. Links made before go.
        report(progress, QStringLiteral("清理"));
        LinkCatalogue::RemoveAll(*file);

        // 4, 5. One link per name; names the server database lacks are collected.
        const QString stored = target.connectString();
        QStringList missing;
        for (int i = 0; i < names.size(); ++i) {
            const QString& name = names[i];
            report(progress, QStringLiteral("加载表“") + name + QStringLiteral("”"));
            // A table of the link file itself is not replaced by a link.
            if (!LinkCatalogue::NameExists(*file, name)) {
                if (remote->tableExists(name))
                    LinkCatalogue::Add(*file, name, stored, name, QStringLiteral("ODBC"));
                else
                    missing << name;
            }
            RaiseCreatingLinkTable(name, i + 1);
        }
        remote->close();

        // 6. Going on without the missing tables is the user's choice.
        if (!missing.isEmpty()) {
            const QString question = QStringLiteral("由于表“") +
                                     missing.join(QStringLiteral(", ")) +
                                     QStringLiteral("”在当前服务器的目标账套“") + database +
                                     QStringLiteral(
                                         "”中不存在，将无法创建这些表。\r\n忽略这些表吗？\r\n\r\n"
                                         "点击“是”将忽略创建这些表，点击“否”将不会创建链接账套。");
            if (MsgBox(question, MsgIcon::Exclamation, MsgButtons::YesNo,
                       QStringLiteral("系统警告")) == MsgAnswer::No)
                return false;  // the transaction guard rolls back
        }

        // 7.
        trans.commit();
        file->execute(
            QStringLiteral("UPDATE usysCreateLinkTableFlag SET isCtreateOver=true  WHERE ID=1"));
        file->close();
        report(progress, QStringLiteral("即将完成"));
        RaiseCompleteCreateLinkTable();
        return true;
    } catch (const AppError& e) {
        AppError out = withoutPassword(e, password);
        out.extendSource(QStringLiteral("DBTool"), QStringLiteral("AttachDSNLessTable"));
        throw out;
    }
}

}  // namespace ds
