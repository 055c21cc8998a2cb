// DBTool::AttachDSNLessTable: links the tables of a client link file to a database on a database
// server, reached through ODBC. The links go into the link catalogue of the file.
#include <QStringList>

#include "app/modGlobal.h"
#include "databook/LinkTables.h"
#include "databook/dataBookCtler.h"
#include "dbtools/DBTool.h"
#include "platform/UserHost.h"

namespace ds {

namespace {

constexpr int32_t kOdbcConnectFailed = 3151;
const QString kDriver = QStringLiteral("SQL Server");

// Without an ODBC driver manager the server cannot be reached at all.
bool noOdbcDriver(const QString&, const QString& server, const QString& database, const QString&) {
    throw AppError(kOdbcConnectFailed, QStringLiteral("ODBC"),
                   QStringLiteral("无法连接到服务器“") + server + QStringLiteral("”上的数据库“") +
                       database + QStringLiteral("”：本计算机没有安装 ODBC 驱动程序“") + kDriver +
                       QStringLiteral("”，无法链接服务器数据库中的表。"));
}

DBTool::OdbcTableProbe& probe() {
    static DBTool::OdbcTableProbe p = noOdbcDriver;
    return p;
}

// One value of a connect string. Values with a separator or a brace are enclosed in braces
// (a closing brace doubled), so a value can never add attributes of its own.
QString odbcValue(const QString& v) {
    if (!v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('{')) &&
        !v.contains(QLatin1Char('}')))
        return v;
    QString escaped = v;
    escaped.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

// The connect string kept with each link: without the password, as the engine keeps links
// whose password is not to be saved.
QString storedConnectString(const QString& server, const QString& database, const QString& user) {
    QString s = QStringLiteral("ODBC;DRIVER=") + kDriver + QStringLiteral(";SERVER=") +
                odbcValue(server) + QStringLiteral(";DATABASE=") + odbcValue(database);
    return user.isEmpty() ? s + QStringLiteral(";Trusted_Connection=Yes")
                          : s + QStringLiteral(";UID=") + odbcValue(user);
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

void DBTool::setOdbcTableProbe(OdbcTableProbe p) {
    probe() = p ? std::move(p) : OdbcTableProbe(noOdbcDriver);
}

QString DBTool::DSNLessConnectString(const QString& server, const QString& database,
                                     const QString& user, const QString& password) {
    const QString head = QStringLiteral("ODBC;DRIVER=") + kDriver + QStringLiteral(";SERVER=") +
                         odbcValue(server) + QStringLiteral(";DATABASE=") + odbcValue(database);
    if (user.isEmpty()) return head + QStringLiteral(";Trusted_Connection=Yes");
    return head + QStringLiteral(";UID=") + odbcValue(user) + QStringLiteral(";PWD=") +
           odbcValue(password);
}

bool DBTool::AttachDSNLessTable(const QString& linkFilePath, const QString& server,
                                const QString& database, const QString& user,
                                const QString& password,
                                const std::function<void(const QString&)>& progress) {
    try {
        BusyCursor busy;
        dataBookCtler ctl;

        // 1. The names to link, in name order.
        QStringList names;
        {
            auto listing = ctl.OpenLinkDataSheet(linkFilePath);
            if (!listing) return false;  // the open has told the user
            for (const auto& r : listing->query(QStringLiteral(
                     "SELECT lnkTableName FROM  usysLinkTable ORDER BY lnkTableName")))
                names << r.text(QStringLiteral("lnkTableName"));
        }
        report(progress, QStringLiteral("初始化"));
        RaiseBeforeCreateLinkTable(static_cast<int>(names.size()));

        // 2. The link file, with the data-sheet account, in one transaction.
        report(progress, QStringLiteral("打开账套"));
        auto file = ctl.OpenDataSheet(linkFilePath);
        if (!file) return false;
        db::Transaction trans(*file);

        // 3. Links made before go.
        report(progress, QStringLiteral("清理"));
        LinkCatalogue::RemoveAll(*file);

        // 4, 5. One link per name; names the server database lacks are collected.
        const QString connect = DSNLessConnectString(server, database, user, password);
        const QString stored = storedConnectString(server, database, user);
        QStringList missing;
        for (int i = 0; i < names.size(); ++i) {
            const QString& name = names[i];
            report(progress, QStringLiteral("加载表“") + name + QStringLiteral("”"));
            // A table of the link file itself is not replaced by a link.
            if (!LinkCatalogue::NameExists(*file, name)) {
                if (probe()(connect, server, database, name))
                    LinkCatalogue::Add(*file, name, stored, name, QStringLiteral("ODBC"));
                else
                    missing << name;
            }
            RaiseCreatingLinkTable(name, i + 1);
        }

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
