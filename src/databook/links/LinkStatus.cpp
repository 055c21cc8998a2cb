#include "databook/links/LinkStatus.h"

#include <QDir>
#include <QFileInfo>

#include "app/modGlobal.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "databook/links/LinkTables.h"
#include "databook/store/ServerSheets.h"
#include "databook/store/SheetStore.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "platform/db/ServerAddress.h"
#include "platform/db/ServerLink.h"

namespace ds::LinkStatus {
namespace {

// Paths name the same file when they resolve to it; a file that is gone compares by its clean
// absolute path. Case counts, as it does in Linux file names.
QString comparable(const QString& path) {
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

// The GUID a data-sheet file registers itself under, or empty when it cannot be read.
QString sheetGuidOf(const QString& path) {
    if (!QFileInfo(path).isFile()) return QString();
    try {
        auto c = db::Connection::openUnchecked(path, false, true);
        if (!c->tableExists(QStringLiteral("System_DataSheet"))) return QString();
        return c
            ->scalar(QStringLiteral("SELECT TOP 1 [GUID] FROM System_DataSheet ORDER BY "
                                    "DataSheetID"))
            .toString()
            .trimmed();
    } catch (const AppError&) {
        return QString();
    }
}

QString quoted(const QString& text) { return QStringLiteral("“") + text + QStringLiteral("”"); }

// Where a link's tables live: its data sources in the order of the catalogue, each once. The
// data-sheet files when there are any, otherwise the databases on a server.
QStringList sourcesOf(const std::vector<LinkCatalogue::Link>& links) {
    QStringList sources = LinkCatalogue::FileSources(links);
    if (!sources.isEmpty()) return sources;
    for (const auto& l : links)
        if (db::ServerLink::parse(l.dataSource) && !sources.contains(l.dataSource))
            sources << l.dataSource;
    return sources;
}

FileState fileState(SheetState s) {
    switch (s) {
        case SheetState::Available:
            return FileState::Ok;
        case SheetState::Missing:
            return FileState::Missing;
        case SheetState::Unreachable:
            return FileState::Unreachable;
        default:
            return FileState::Damaged;
    }
}

// What the store of `source` finds there: a data sheet holding the tables every link needs and
// `tables`.
FileState checkSource(const QString& source, const QStringList& tables, bool thorough,
                      QString& reason) {
    QStringList required = {QStringLiteral("System_DataSheet"), QStringLiteral("s_QryClassConfig")};
    required << tables;
    return fileState(
        SheetStore::ofLinkSource(source).checkLinked(source, required, thorough, reason));
}

}  // namespace

FileState CheckServerFile(const QString& serverPath, QString& reason, bool thorough,
                          const QStringList& tables) {
    // A database named by its address is checked as its link will log in: with the
    // installation's login.
    const QString source = db::ServerAddress::isServerAddress(serverPath)
                               ? ServerLinkOf(serverPath).connectString()
                               : serverPath;
    return checkSource(source, tables, thorough, reason);
}

LinkCheck Check(const QString& linkPath, bool thorough) {
    LinkCheck r;
    if (linkPath.trimmed().isEmpty() || !QFileInfo(linkPath).isFile()) {
        r.link = FileState::Missing;
        r.linkReason = QStringLiteral("文件不存在");
        return r;
    }
    if (thorough) {
        const QString check = db::integrityCheck(linkPath);
        if (check != QLatin1String("ok")) {
            r.link = FileState::Damaged;
            r.linkReason = QStringLiteral("完整性检查未通过：") +
                           QString(check).replace(QLatin1Char('\n'), QStringLiteral("; "));
            return r;
        }
    }
    std::vector<LinkCatalogue::Link> links;
    try {
        links = LinkCatalogue::Read(linkPath);
    } catch (const AppError& e) {
        r.link = FileState::Damaged;
        r.linkReason = e.description();
        return r;
    }
    const QStringList sources = sourcesOf(links);
    if (sources.isEmpty()) {
        r.link = FileState::Damaged;
        r.linkReason = QStringLiteral("链接文件中没有到服务器账套文件的链接");
        return r;
    }
    r.serverPath = SheetStore::ofLinkSource(sources.first()).linkedLocation(sources.first());
    for (const QString& source : sources) {
        QStringList tables;
        for (const auto& l : links)
            if (l.dataSource == source) tables << l.remoteTable;
        QString why;
        const FileState s = checkSource(source, tables, thorough, why);
        if (s != FileState::Ok) {
            r.serverPath = SheetStore::ofLinkSource(source).linkedLocation(source);
            r.server = s;
            r.serverReason = why;
            break;
        }
    }
    return r;
}

QString ServerPathOf(const QString& linkPath) {
    try {
        const QStringList sources = sourcesOf(LinkCatalogue::Read(linkPath));
        if (sources.isEmpty()) return QString();
        return SheetStore::ofLinkSource(sources.first()).linkedLocation(sources.first());
    } catch (const AppError&) {
        return QString();
    }
}

int32_t CheckBeforeOpen(const DataSheet& link) {
    const QString path = link.Path();
    const LinkCheck c = Check(path);
    if (c.link == FileState::Missing) {
        MsgBox(QStringLiteral("指定的账套文件丢失，无法打开此文件"), MsgIcon::Critical,
               MsgButtons::Ok, QStringLiteral("账套丢失"));
        return DataSheetStatus::FileMissing;
    }
    if (c.link == FileState::Damaged) {
        MsgBox(LinkDamagedText(path, c.linkReason), MsgIcon::Critical, MsgButtons::Ok,
               QStringLiteral("文件格式错误"));
        return DataSheetStatus::InvalidFile;
    }
    if (!c.serverOk()) {
        MsgBox(ServerUnavailableText(link.Name(), c), MsgIcon::Exclamation, MsgButtons::Ok,
               ServerUnavailableTitle());
        return DataSheetStatus::ServerUnavailable;
    }
    // Both files look sound: open the link as the main program will, through its links.
    try {
        dataBookCtler ctl;
        auto conn = ctl.OpenLinkDataSheet(path);
        if (!conn) return DataSheetStatus::LaunchFailed;  // the open has told the user
        conn->query(QStringLiteral("SELECT TOP 1 QryClassConfigID FROM s_QryClassConfig "));
        return DataSheetStatus::Success;
    } catch (const AppError& e) {
        MsgBox(QStringLiteral("无法打开账套链接") + quoted(link.Name()) + QStringLiteral("（") +
                   path + QStringLiteral("）。\r\n\r\n原因：") + e.description(),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("打开账套链接出错"));
        return DataSheetStatus::LaunchFailed;
    }
}

std::shared_ptr<DataSheet> FindLinkToServer(const QString& serverPath, const QString& exceptGuid) {
    try {
        dataBookCtler ctl;
        auto book = ctl.OpenDataBook();
        if (!book) return nullptr;
        const auto rows = book->query(QStringLiteral(
            "SELECT * FROM System_DataSheet WHERE IsRecycler=FALSE AND ([ClientSheetVersion] IS "
            "NOT NULL AND [ClientSheetVersion]<>'') ORDER BY DataSheetID"));
        book.reset();
        const QString wanted = comparable(serverPath);
        QString wantedGuid;  // read only when no path matches
        bool guidRead = false;
        for (const auto& row : rows) {
            std::shared_ptr<DataSheet> link = DataSheet::CopyDataSheetFromRecord(row);
            if (!exceptGuid.isEmpty() &&
                link->DataSheetGUID().compare(exceptGuid, Qt::CaseInsensitive) == 0)
                continue;
            const QString source = ServerPathOf(link->Path());
            if (source.isEmpty()) continue;
            if (comparable(source) == wanted) return link;
            // The same share mounted under another path: the same data sheet behind it.
            if (!guidRead) {
                wantedGuid = sheetGuidOf(serverPath);
                guidRead = true;
            }
            if (!wantedGuid.isEmpty() &&
                sheetGuidOf(source).compare(wantedGuid, Qt::CaseInsensitive) == 0)
                return link;
        }
        return nullptr;
    }
    DS_RETHROW(QStringLiteral("LinkStatus"), QStringLiteral("FindLinkToServer"))
}

// ---------------------------------------------------------------- texts

QString ServerUnavailableTitle() { return QStringLiteral("服务器账套不可用"); }

QString ServerUnavailableText(const QString& linkName, const LinkCheck& check) {
    if (db::ServerAddress::isServerAddress(check.serverPath))
        return ServerSheetUnavailableText(linkName, check);
    const bool missing = check.server == FileState::Missing;
    QString text = QStringLiteral("账套链接") + quoted(linkName) +
                   (missing ? QStringLiteral("所链接的服务器账套文件不存在或已被移动：")
                            : QStringLiteral("所链接的服务器账套文件不可用：")) +
                   QStringLiteral("\r\n\r\n") + check.serverPath + QStringLiteral("\r\n\r\n");
    if (missing)
        text += QStringLiteral(
            "请确认服务器计算机已开机，共享文件夹已挂载并可以访问。如果服务器上的账套已移到别处，"
            "请选中该链接，点击“账套操作”>“重新链接...”，指向新的位置。");
    else
        text += QStringLiteral("原因：") + check.serverReason +
                QStringLiteral(
                    "。\r\n\r\n请在服务器计算机上检查该账套。如果它已换成别的文件，请选中该链接，"
                    "点击“账套操作”>“重新链接...”，指向正确的账套文件。");
    return text + QStringLiteral("\r\n\r\n本机的链接文件完好，不必删除。");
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

QString ServerFileRefusedText(const QString& serverPath, const QString& reason) {
    return QStringLiteral("服务器账套文件") + quoted(serverPath) +
           QStringLiteral("不可用，无法链接。\r\n\r\n原因：") + reason + QStringLiteral("。");
}

QString LinkDamagedText(const QString& linkPath, const QString& reason) {
    return QStringLiteral("账套链接文件") + quoted(linkPath) +
           QStringLiteral("已经损坏，无法打开。\r\n\r\n原因：") + reason +
           QStringLiteral(
               "\r\n\r\n服务器上的账套不受影响。请删除这个链接，再用“创建链接账套”重新链接到"
               "服务器账套。");
}

QString DeleteLinkQuestion(const DataSheet& link) {
    const QString server = ServerPathOf(link.Path());
    return QStringLiteral("确定要删除账套链接 ") + quoted(link.Name()) +
           QStringLiteral(" 吗？\r\n\r\n删除的只是本机的链接文件：\r\n") + link.Path() +
           QStringLiteral("\r\n\r\n服务器计算机上的账套及其中的全部业务数据不受影响") +
           (server.isEmpty() ? QStringLiteral("。") : QStringLiteral("：\r\n") + server) +
           QStringLiteral(
               "\r\n\r\n链接文件不放入回收站；以后需要时，可随时用“创建链接账套”重新链接到该服务器"
               "账套。");
}

QString LinkDeletedText(const QString& linkName) {
    return QStringLiteral("删除账套链接") + quoted(linkName) +
           QStringLiteral(
               "顺利完成。\r\n\r\n服务器账套中的数据未受影响。如需再次使用，请点击左下角“账套操作"
               "”按钮中的“创建链接账套”，重新链接到服务器账套。");
}

QString AlreadyLinkedQuestion(const QString& serverPath, const DataSheet& existing) {
    return QStringLiteral("所选的服务器账套已经链接到本机：\r\n\r\n服务器账套：") + serverPath +
           QStringLiteral("\r\n已有的链接：") + quoted(existing.Name()) + QStringLiteral("（") +
           existing.Path() +
           QStringLiteral(
               "）\r\n\r\n点击“是”打开这个已有的链接；点击“否”仍然创建一个新的链接；"
               "点击“取消”不做任何操作。");
}

}  // namespace ds::LinkStatus
