// The registration a client links to, read from a server data sheet.
#include <QFileInfo>

#include "app/AppState.h"
#include "app/modGlobal.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "databook/links/LinkStatus.h"
#include "databook/store/ServerSheets.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerAddress.h"

namespace ds {

std::unique_ptr<DataSheet> dataBookCtler::ReadServerDataSheet(const QString& serverPath) {
    const QString tmplShown = DBTemplateFilesFolder() + QStringLiteral("/client_blank.ztt");
    try {
        const QString tmpl = DBClientBlankTmplFilePath();
        if (tmpl.isEmpty()) {
            MsgBox(QStringLiteral("未在指定路径 “") + tmplShown +
                       QStringLiteral("” 发现客户端链接账套模板文件。操作将被终止"),
                   MsgIcon::None, MsgButtons::Ok, AppTitle());
            return nullptr;
        }
        if (!IsEftClientDataSheetFile(tmpl)) {
            MsgBox(QStringLiteral("无效客户端链接账套模板文件: ") + tmplShown +
                       QStringLiteral(" 。操作将被终止"),
                   MsgIcon::None, MsgButtons::Ok, AppTitle());
            return nullptr;
        }
        // A data sheet on a database server, named by its address.
        const bool onServer = db::ServerAddress::isServerAddress(serverPath);
        // Said here, naming the file or database: a share or database that is gone, another
        // program's file or database, or a link file offered in place of the server's sheet.
        QString why;
        if (LinkStatus::CheckServerFile(serverPath, why) != FileState::Ok) {
            MsgBox(LinkStatus::ServerFileRefusedText(serverPath, why), MsgIcon::Critical,
                   MsgButtons::Ok, AppTitle());
            return nullptr;
        }
        std::unique_ptr<db::Connection> conn;
        if (onServer) {
            const db::ServerLink link = ServerLinkOf(serverPath);
            conn = db::Connection::openServer(link.address.toString(), link.login);
        } else {
            conn = OpenDataSheet(serverPath);
        }
        if (!conn) return nullptr;
        std::unique_ptr<DataSheet> sheet;
        if (onServer ? conn->tableExists(QStringLiteral("s_QryClassConfig"))
                     : IsEftDataSheetFile(serverPath)) {
            const auto row = conn->queryOne(
                QStringLiteral("SELECT TOP 1 * FROM System_DataSheet  ORDER BY DataSheetID"));
            if (!row) {
                MsgBox(QStringLiteral("指定的服务器账套未经初始化，链接操作将被终止。"),
                       MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("提示"));
                return nullptr;
            }
            sheet = DataSheet::CopyDataSheetFromRecord(*row);
            sheet->OwnerBiz().setDataSheetGUID(sheet->DataSheetGUID());
            sheet->OwnerBiz().GetData(*conn);
            sheet->setOptions(sheet->GetOptionHelp(conn.get()));
        }
        return sheet;
    } catch (const AppError& e) {
        MsgBox(QStringLiteral("链接到服务器账套读取账套信息时出错。\r\n\r\n") +
                   LinkStatus::ServerFileRefusedText(serverPath, e.description()),
               MsgIcon::None, MsgButtons::Ok, AppTitle());
        return nullptr;
    }
}

}  // namespace ds
