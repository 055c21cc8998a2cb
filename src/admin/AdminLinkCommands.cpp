// The client installation on the command line: which commands a client has, its links and their
// server files in list and verify, and link / relink for scripts that set up client computers.
#include <QFileInfo>
#include <QJsonObject>

#include "admin/AdminCommands.h"
#include "admin/AdminExit.h"
#include "app/AppState.h"
#include "app/InstallationMode.h"
#include "app/modGlobal.h"
#include "creation/DataSheetCreator.h"
#include "databook/links/LinkRelink.h"
#include "databook/links/LinkStatus.h"
#include "databook/store/SheetStore.h"
#include "platform/db/Connection.h"

namespace ds::admin {
namespace {

bool isClient() { return gMainProKind == ClientMainProKind; }

QString stateWord(FileState s) {
    switch (s) {
        case FileState::Ok:
            return QStringLiteral("正常");
        case FileState::Missing:
            return QStringLiteral("丢失");
        case FileState::Damaged:
            return QStringLiteral("损坏");
        case FileState::Unreachable:
            return QStringLiteral("无法连接");
    }
    return QString();
}

QString stateKey(FileState s) {
    switch (s) {
        case FileState::Ok:
            return QStringLiteral("ok");
        case FileState::Missing:
            return QStringLiteral("missing");
        case FileState::Damaged:
            return QStringLiteral("damaged");
        case FileState::Unreachable:
            return QStringLiteral("unreachable");
    }
    return QString();
}

// A link file: the client extension, or a file that carries a link catalogue.
bool isLinkFile(const QString& path) {
    if (QLatin1Char('.') + QFileInfo(path).suffix().toLower() ==
        dataBookCtler::DataLinkSheetFileExtend())
        return true;
    try {
        auto c = db::Connection::openUnchecked(path, false, true);
        return c->tableExists(QStringLiteral("usysLinkedTables"));
    } catch (const AppError&) {
        return false;
    }
}

}  // namespace

int checkInstallationMode(const QString& command, AdminHost& host) {
    static const QStringList clientOnly = {QStringLiteral("link"), QStringLiteral("relink")};
    // A client keeps links only: it creates, restores and backs up no data sheets of its own.
    static const QStringList notOnClient = {
        QStringLiteral("create"), QStringLiteral("edit"),         QStringLiteral("undo"),
        QStringLiteral("backup"), QStringLiteral("restore"),      QStringLiteral("schedule"),
        QStringLiteral("drill"),  QStringLiteral("backup-report")};
    if (clientOnly.contains(command) && !isClient()) {
        host.note(
            QStringLiteral("命令 ") + command +
            QStringLiteral(" 只用于客户端安装（DataBook/installation.ini 中 Mode=client）。"));
        return ExitRefused;
    }
    if (notOnClient.contains(command) && isClient()) {
        host.note(QStringLiteral("这是客户端安装，只保存到服务器账套的链接，没有命令 ") + command +
                  QStringLiteral("：请用 link 创建链接，relink 重新链接。"));
        return ExitRefused;
    }
    return ExitOk;
}

// ---------------------------------------------------------------- list and verify

QStringList AdminCommands::linkCells(const DataSheet& link) {
    const LinkCheck c = LinkStatus::Check(link.Path());
    return {c.serverPath, c.linkOk() ? stateWord(c.server) : QString()};
}

ListJsonWriter::LinkFields AdminCommands::linkFields(const DataSheet& link) {
    const LinkCheck c = LinkStatus::Check(link.Path());
    return {c.serverPath, c.linkOk() ? stateKey(c.server) : QString()};
}

bool AdminCommands::verifiesAsLink(const QString& path) { return isLinkFile(path); }

// Two lines: the link file, then its server file, each with its own state. A sound link file
// with a server file that is gone exits 11, never 6: the link is worth keeping.
int AdminCommands::verifyLink(const QString& path, const QString& label) {
    m_host.mark();
    const LinkCheck c = LinkStatus::Check(path, true);
    QString line = stateWord(c.link) + QStringLiteral("\t") + path + QStringLiteral("\t") + label;
    if (!c.linkOk()) {
        if (c.link == FileState::Damaged) line += QStringLiteral("\t") + c.linkReason;
        print(line);
        return c.link == FileState::Missing ? ExitNotFound : ExitDamaged;
    }
    print(line);
    QString server = stateWord(c.server) + QStringLiteral("\t") + c.serverPath +
                     QStringLiteral("\t") + label + QStringLiteral("（服务器账套）");
    if (!c.serverOk()) server += QStringLiteral("\t") + c.serverReason;
    print(server);
    return c.serverOk() ? ExitOk : ExitUnreachable;
}

// ---------------------------------------------------------------- link and relink

namespace {

// A server sheet named on the command line: a database's address as it stands (linked with the
// installation's own login, as the window links it), a file made absolute.
QString serverLocation(const QString& given) {
    const QString s = given.trimmed();
    return SheetStore::of(s).absolute(s);
}

}  // namespace

int AdminCommands::link(const Invocation& inv) {
    if (inv.positional.size() != 1) {
        m_host.note(QStringLiteral("link 需要一个服务器账套文件。"));
        return ExitUsage;
    }
    const QString server = serverLocation(inv.positional.first());
    m_host.mark();
    // The checks of the link command and its wizard, with their messages.
    QString why;
    const FileState state = LinkStatus::CheckServerFile(server, why);
    if (state == FileState::Missing) {
        MsgBox(LinkStatus::ServerFileRefusedText(server, why), MsgIcon::Exclamation, MsgButtons::Ok,
               LinkStatus::ServerUnavailableTitle());
        return ExitNotFound;
    }
    if (state == FileState::Damaged) {
        MsgBox(LinkStatus::ServerFileRefusedText(server, why), MsgIcon::Critical, MsgButtons::Ok,
               AppTitle());
        return ExitDamaged;
    }
    if (const auto existing = LinkStatus::FindLinkToServer(server)) {
        m_host.note(QStringLiteral("服务器账套“") + server + QStringLiteral("”已经链接为“") +
                    existing->Name() + QStringLiteral("”（GUID ") + existing->DataSheetGUID() +
                    QStringLiteral("，链接文件 ") + existing->Path() + QStringLiteral("）。"));
        return ExitRefused;
    }
    const std::shared_ptr<DataSheet> record = gDataBook->CreateServerDataSheet(server);
    if (!record) return classifyFailure(server);

    // As the link wizard fills it: the server's registration, read-only.
    auto sheet = std::make_shared<DataSheet>();
    sheet->setName(record->Name());
    sheet->setCode(record->Code());
    sheet->setRemark(record->Remark());
    sheet->setSheetType(record->SheetType());
    sheet->setIsPublic(record->IsPublic());
    sheet->setOwnerBiz(record->OwnerBizPtr());
    DataSheetCreator creator;
    creator.setDataSheet(sheet);
    creator.setSavePath(inv.given(QStringLiteral("folder")) ? inv.value(QStringLiteral("folder"))
                                                            : gDataBook->Ctler().DBFilesFolder());
    QString noGuid;
    const int32_t result = creator.SaveDataSheet(noGuid, server);
    if (result != 0) return classifyFailure(QString(), exitForCreateResult(result));
    print(sheet->DataSheetGUID());
    m_host.note(QStringLiteral("完成账套链接：") + sheet->Path() + QStringLiteral(" → ") + server);
    return ExitOk;
}

int AdminCommands::relink(const Invocation& inv) {
    if (inv.positional.size() != 2) {
        m_host.note(QStringLiteral("relink 需要账套链接的 GUID 和一个服务器账套文件。"));
        return ExitUsage;
    }
    const auto sheet = findSheet(inv.positional.first());
    if (!sheet) return ExitNotFound;
    const QString server = serverLocation(inv.positional.at(1));
    m_host.mark();
    switch (RelinkDataSheet(*sheet, server)) {
        case RelinkResult::Done:
            m_host.note(QStringLiteral("已重新链接：") + sheet->Path() + QStringLiteral(" → ") +
                        server);
            return ExitOk;
        case RelinkResult::LinkMissing:
        case RelinkResult::ServerMissing:
            return ExitNotFound;
        case RelinkResult::LinkDamaged:
        case RelinkResult::ServerRefused:
            return ExitDamaged;
        case RelinkResult::InUse:
            return ExitInUse;
        case RelinkResult::Declined:
            return ExitDeclined;
    }
    return ExitFailed;
}

}  // namespace ds::admin
