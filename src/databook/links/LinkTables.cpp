// Client link files: the link catalogue and dataBookCtler::CreateLinkTable.
#include "databook/links/LinkTables.h"

#include <QFileInfo>

#include "app/modGlobal.h"
#include "databook/dataBookCtler.h"
#include "databook/store/ServerSheets.h"
#include "platform/db/ServerAddress.h"

namespace ds {

namespace {

const QString kCatalogue = QStringLiteral("usysLinkedTables");

// Errors that mean "no such item" let the loop go on with the next name. Told by number: the
// descriptions that say "项目" or "item" are those of 3265.
bool isItemNotFound(const AppError& e) { return e.number() == ErrNo::ItemNotFound; }

// The alias a file is attached under on this connection, or empty.
QString attachedAlias(db::Connection& c, const QString& file) {
    const QString wanted = QFileInfo(file).absoluteFilePath();
    for (const auto& r : c.query(QStringLiteral("PRAGMA database_list"))) {
        const QString f = r.text(QStringLiteral("file"));
        if (!f.isEmpty() && QFileInfo(f).absoluteFilePath() == wanted)
            return r.text(QStringLiteral("name"));
    }
    return QString();
}

QString freeAlias(db::Connection& c) {
    QStringList used;
    for (const auto& r : c.query(QStringLiteral("PRAGMA database_list")))
        used << r.text(QStringLiteral("name"));
    for (int n = 1;; ++n) {
        const QString alias = QStringLiteral("lnk%1").arg(n);
        if (!used.contains(alias, Qt::CaseInsensitive)) return alias;
    }
}

}  // namespace

// ---------------------------------------------------------------- link catalogue

namespace LinkCatalogue {

QString FileProvider() { return QStringLiteral("MS Access"); }

void Ensure(db::Connection& c) {
    if (c.tableExists(kCatalogue)) return;
    c.executeScript(
        QStringLiteral("CREATE TABLE IF NOT EXISTS usysLinkedTables ("
                       " name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,"
                       " dataSource TEXT NOT NULL COLLATE NOCASE,"
                       " remoteTable TEXT NOT NULL COLLATE NOCASE,"
                       " provider TEXT COLLATE NOCASE)"));
}

bool NameExists(db::Connection& c, const QString& name) {
    if (c.tableExists(name) || c.viewExists(name)) return true;
    if (!c.tableExists(kCatalogue)) return false;
    return c.queryOne(QStringLiteral("SELECT name FROM usysLinkedTables WHERE name=?"), {name})
        .has_value();
}

void Add(db::Connection& c, const QString& name, const QString& dataSource,
         const QString& remoteTable, const QString& provider) {
    Ensure(c);
    c.execute(QStringLiteral("INSERT INTO usysLinkedTables (name, dataSource, remoteTable, "
                             "provider) VALUES (?,?,?,?)"),
              {name, dataSource, remoteTable, provider});
    // The engine attaches nothing inside a transaction; the link then resolves from the next
    // opening of the file.
    if (c.inTransaction() || provider != FileProvider()) return;
    if (attachedAlias(c, dataSource).isEmpty()) c.attach(dataSource, freeAlias(c));
}

int RemoveAll(db::Connection& c) {
    if (!c.tableExists(kCatalogue)) return 0;
    return c.execute(QStringLiteral("DELETE FROM usysLinkedTables"));
}

QStringList Names(db::Connection& c) {
    QStringList names;
    if (!c.tableExists(kCatalogue)) return names;
    for (const auto& r : c.query(QStringLiteral("SELECT name FROM usysLinkedTables ORDER BY name")))
        names << r.text(QStringLiteral("name"));
    return names;
}

std::unique_ptr<db::Connection> OpenUnattached(const QString& linkPath, bool readOnly) {
    const auto notALink = [&](const QString& why) {
        return AppError(
            ErrNo::FileMissingOrNotDb, QStringLiteral("LinkCatalogue"),
            QStringLiteral("“") + linkPath + QStringLiteral("”不是有效的账套链接文件：") + why);
    };
    std::unique_ptr<db::Connection> c;
    try {
        c = db::Connection::openUnchecked(linkPath, false, readOnly);
        if (c->scalar(QStringLiteral("PRAGMA application_id")).toLongLong() !=
            WorkgroupId::DataSheet)
            throw notALink(QStringLiteral("文件不属于当前工作组。"));
    } catch (const AppError& e) {
        if (e.source() == QLatin1String("LinkCatalogue")) throw;
        throw notALink(e.description());
    }
    for (const QString& table :
         {QStringLiteral("usysLinkTable"), QStringLiteral("usysCreateLinkTableFlag"), kCatalogue})
        if (!c->tableExists(table))
            throw notALink(QStringLiteral("缺少表“") + table + QStringLiteral("”。"));
    const auto done =
        c->queryOne(QStringLiteral("SELECT isCtreateOver FROM usysCreateLinkTableFlag WHERE ID=1"));
    if (!done || !done->boolean(QStringLiteral("isCtreateOver")))
        throw notALink(QStringLiteral("链接没有创建完成。"));
    return c;
}

std::vector<Link> Read(const QString& linkPath) {
    auto c = OpenUnattached(linkPath, true);
    std::vector<Link> links;
    for (const auto& r : c->query(QStringLiteral(
             "SELECT name, dataSource, remoteTable, provider FROM usysLinkedTables ORDER BY name")))
        links.push_back({r.text(QStringLiteral("name")), r.text(QStringLiteral("dataSource")),
                         r.text(QStringLiteral("remoteTable")),
                         r.text(QStringLiteral("provider"))});
    return links;
}

QStringList FileSources(const std::vector<Link>& links) {
    QStringList sources;
    for (const auto& l : links)
        if (l.provider == FileProvider() && !sources.contains(l.dataSource))
            sources << l.dataSource;
    return sources;
}

}  // namespace LinkCatalogue

// ---------------------------------------------------------------- CreateLinkTable

bool dataBookCtler::CreateLinkTable(db::Connection& linkFile, const QString& serverPath,
                                    const QString& tableList) {
    // Nothing to link: no link sheet can come of it. Said here, as the caller only learns "false".
    if (tableList.trimmed().isEmpty()) {
        MsgBox(QStringLiteral("链接到服务器账套读取账套信息时出错。\r\n\r\n客户端链接账套模板中没有"
                              "列出需要链接的表，无法创建链接账套。"),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("错误"));
        return false;
    }
    const QStringList names = tableList.split(QLatin1Char(','));
    int16_t count = 0;
    QString current;
    try {
        // The server data sheet is opened once: each link must name one of its tables, as the
        // engine refuses a link to a table that is not there. A sheet on a database server is
        // named by its address; its links keep the connect string of ServerLink.h.
        std::unique_ptr<db::Connection> server;
        QString dataSource, provider = LinkCatalogue::FileProvider();
        if (db::ServerAddress::isServerAddress(serverPath)) {
            const db::ServerLink link = ServerLinkOf(serverPath);
            server = db::Connection::openServer(link.address.toString(), link.login);
            dataSource = link.connectString();
            provider = QStringLiteral("ODBC");
        } else {
            if (!QFileInfo(serverPath).isFile())
                throw AppError(
                    ErrNo::FileNotFound, QStringLiteral("dataBookCtler"),
                    QStringLiteral("找不到服务器账套文件“") + serverPath + QStringLiteral("”。"));
            server = OpenDataSheet(serverPath);
            if (!server) return false;  // the open has told the user
            dataSource = QFileInfo(serverPath).absoluteFilePath();
        }
        LinkCatalogue::Ensure(linkFile);
        for (const QString& raw : names) {
            current = raw.trimmed();
            if (current.isEmpty()) continue;
            try {
                bool exists = false;
                try {
                    exists = LinkCatalogue::NameExists(linkFile, current);
                } catch (const AppError&) {
                    exists = false;  // a lookup that fails counts as not found
                }
                if (!exists) {
                    if (!server->tableExists(current))
                        throw AppError(ErrNo::ObjectNotFound, QStringLiteral("dataBookCtler"),
                                       QStringLiteral("服务器账套中找不到表“") + current +
                                           QStringLiteral("”。"));
                    LinkCatalogue::Add(linkFile, current, dataSource, current, provider);
                    ++count;
                }
            } catch (const AppError& e) {
                if (!isItemNotFound(e)) throw;
            }
            if (CreatingLinkTable) CreatingLinkTable(current, count);
        }
        return true;
    } catch (const AppError& e) {
        MsgBox(QStringLiteral("链接到服务器账套读取账套信息时出错。\r\n\r\n") + e.description(),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("错误"));
        return false;
    }
}

}  // namespace ds
