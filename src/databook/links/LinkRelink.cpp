#include "databook/links/LinkRelink.h"

#include <QFileInfo>

#include "app/modGlobal.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "databook/links/LinkStatus.h"
#include "databook/links/LinkTables.h"
#include "platform/db/Connection.h"
#include "platform/fs/InUseLock.h"

namespace ds {
namespace {

const QString kRefusedTitle = QStringLiteral("无法重新链接");

QString quoted(const QString& text) { return QStringLiteral("“") + text + QStringLiteral("”"); }

// The tables the link file links, read from the link file alone; none after a message when the
// link file is not usable.
bool linkedTables(const QString& linkPath, QStringList& tables) {
    try {
        auto c = LinkCatalogue::OpenUnattached(linkPath, true);
        for (const auto& r : c->query(
                 QStringLiteral("SELECT lnkTableName FROM  usysLinkTable ORDER BY lnkTableName")))
            tables << r.text(QStringLiteral("lnkTableName"));
        return true;
    } catch (const AppError& e) {
        MsgBox(LinkStatus::LinkDamagedText(linkPath, e.description()), MsgIcon::Critical,
               MsgButtons::Ok, QStringLiteral("文件格式错误"));
        return false;
    }
}

// The registration of the server data sheet; none after a message.
std::unique_ptr<DataSheet> serverRecord(const QString& serverPath) {
    try {
        dataBookCtler ctl;
        auto conn = ctl.OpenDataSheet(serverPath);
        if (!conn) return nullptr;
        int32_t status = 0;
        return DataSheet::GetDataHlp(conn, status);  // says so when it holds no registration
    } catch (const AppError& e) {
        MsgBox(LinkStatus::ServerFileRefusedText(serverPath, e.description()), MsgIcon::Critical,
               MsgButtons::Ok, kRefusedTitle);
        return nullptr;
    }
}

bool confirmOtherSheet(const DataSheet& link, const DataSheet& server) {
    if (server.Name() == link.Name() && server.Code() == link.Code()) return true;
    const QString text =
        QStringLiteral("所选的服务器账套") + quoted(server.Name()) + QStringLiteral("（代号 ") +
        server.Code() + QStringLiteral("）与账套链接") + quoted(link.Name()) +
        QStringLiteral("（代号 ") + link.Code() +
        QStringLiteral(
            "）原来链接的不是同一个账套。\r\n\r\n重新链接后，本机通过这个链接读写的将"
            "是所选账套中的数据。\r\n\r\n确定要重新链接吗？");
    return MsgBox(text, MsgIcon::Question, MsgButtons::YesNo, QStringLiteral("确认重新链接")) ==
           MsgAnswer::Yes;
}

}  // namespace

RelinkResult RelinkDataSheet(DataSheet& link, const QString& serverPathGiven) {
    const QString linkPath = link.Path();
    const QString serverPath = serverPathGiven.trimmed().isEmpty()
                                   ? QString()
                                   : QFileInfo(serverPathGiven.trimmed()).absoluteFilePath();
    if (!QFileInfo(linkPath).isFile()) {
        MsgBox(QStringLiteral("账套链接文件") + quoted(linkPath) +
                   QStringLiteral("不存在，无法重新链接。请用“创建链接账套”重新创建链接。"),
               MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("账套丢失"));
        return RelinkResult::LinkMissing;
    }
    QStringList tables;
    if (!linkedTables(linkPath, tables)) return RelinkResult::LinkDamaged;

    QString why;
    const FileState state = LinkStatus::CheckServerFile(serverPath, why, false, tables);
    if (state == FileState::Missing) {
        MsgBox(QStringLiteral("服务器账套文件") + quoted(serverPath) +
                   QStringLiteral("不存在。\r\n\r\n请确认服务器计算机已开机，共享文件夹已挂载并"
                                  "可以访问。"),
               MsgIcon::Exclamation, MsgButtons::Ok, LinkStatus::ServerUnavailableTitle());
        return RelinkResult::ServerMissing;
    }
    if (state == FileState::Damaged) {
        MsgBox(LinkStatus::ServerFileRefusedText(serverPath, why), MsgIcon::Critical,
               MsgButtons::Ok, kRefusedTitle);
        return RelinkResult::ServerRefused;
    }
    const std::unique_ptr<DataSheet> server = serverRecord(serverPath);
    if (!server) return RelinkResult::ServerRefused;
    if (!confirmOtherSheet(link, *server)) return RelinkResult::Declined;
    if (InUseLock::isInUse(linkPath)) {
        MsgBox(QStringLiteral("无法重新链接 ") + link.Name() +
                   QStringLiteral(": 文件正在使用中。\r\n\r\n关闭使用这个文件的岱衡程序，重新试一"
                                  "次。"),
               MsgIcon::Exclamation, MsgButtons::Ok, kRefusedTitle);
        return RelinkResult::InUse;
    }

    dataBookCtler ctl;
    try {
        // One transaction on the link file: the old links go and the new ones come together, or
        // (when the server file is refused half-way) the old ones stay.
        auto c = LinkCatalogue::OpenUnattached(linkPath, false);
        db::Transaction trans(*c);
        LinkCatalogue::RemoveAll(*c);
        if (!ctl.CreateLinkTable(*c, serverPath, tables.join(QLatin1Char(','))))
            return RelinkResult::ServerRefused;  // it has said why
        c->execute(
            QStringLiteral("UPDATE usysCreateLinkTableFlag SET isCtreateOver=true  WHERE ID=1"));
        trans.commit();
    } catch (const AppError& e) {
        MsgBox(QStringLiteral("重新链接账套") + quoted(link.Name()) +
                   QStringLiteral("时出错，链接保持原样。\r\n\r\n") + e.description(),
               MsgIcon::Critical, MsgButtons::Ok, kRefusedTitle);
        const bool busy =
            e.number() == ErrNo::PermissionDenied || e.number() == ErrNo::ExclusivelyLocked;
        return busy ? RelinkResult::InUse : RelinkResult::LinkDamaged;
    }

    // The link now stands for the server's data sheet: a sample stays a sample.
    try {
        if (auto book = ctl.OpenDataBook())
            book->execute(QStringLiteral("UPDATE System_DataSheet SET SheetType=? WHERE [GUID]=?"),
                          {server->SheetType(), link.DataSheetGUID()});
        link.setSheetType(server->SheetType());
    } catch (const AppError& e) {
        MsgBox(QStringLiteral("链接已指向新的服务器账套，但账套库中的账套类型未能更新。\r\n\r\n") +
                   e.description(),
               MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("系统警告"));
    }
    return RelinkResult::Done;
}

}  // namespace ds
