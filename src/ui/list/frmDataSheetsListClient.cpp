// The client link manager's own part of the list window: each link's state (its link file and its
// server data sheet, checked apart), the status line naming the selected link's server file, the
// re-link command, and the offer to open a link that already points at a chosen server sheet.
#include <QAction>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QTreeView>

#include "app/AppState.h"
#include "app/modGlobal.h"
#include "databook/DataBook.h"
#include "databook/links/LinkRelink.h"
#include "platform/Settings.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::ui {
namespace {

QString quoted(const QString& text) { return QStringLiteral("“") + text + QStringLiteral("”"); }

}  // namespace

void frmDataSheetsList::SetUpClientLinkManager() {
    // The status line sits under the list, which gives up the room for it.
    if (!lblServerFile) {
        lblServerFile = new QLabel(this);
        lblServerFile->setObjectName(QStringLiteral("lblServerFile"));
        lblServerFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lblServerFile->show();
        LayoutControls();
        connect(lstDataSheets->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { ShowClientLinkStatusLine(); });
    }
    if (!tool(ListTool::Relink)) {
        QAction* relink = AddTool(ListTool::Relink, QStringLiteral("重新链接..."));
        bndDtOp->insertAction(tool(ListTool::OpenFolder), relink);
        popRightMenu->insertAction(tool(ListTool::OpenFolder), relink);
        m_bandCaptions[bndDtOp].insert(ListTool::Relink, relink->text());
        m_bandCaptions[popRightMenu].insert(ListTool::Relink, relink->text());
    }
    ShowClientLinkStatusLine();
}

// ---------------------------------------------------------------- state of each link

const LinkCheck& frmDataSheetsList::ClientLinkCheck(const DataSheet& link) {
    auto it = m_linkChecks.find(link.Path());
    if (it == m_linkChecks.end())
        it = m_linkChecks.insert(link.Path(), LinkStatus::Check(link.Path()));
    return it.value();
}

// The icon of a link: the link file's own state first, then its server data sheet's.
int frmDataSheetsList::ClientLinkIcon(const DataSheet& link) {
    if (link.IsRecycler()) return ListIcon::Recycler;
    if (!link.isFileExists()) return ListIcon::FileMissing;
    const LinkCheck& c = ClientLinkCheck(link);
    if (c.link == FileState::Damaged) return ListIcon::InvalidFormat;
    if (!c.serverOk()) return ListIcon::ServerUnavailable;
    if (link.SheetType() == DataSheet::GetCreateSheetType(2)) return ListIcon::Sample;
    return ListIcon::ClientLink;
}

QString frmDataSheetsList::ClientLinkStatusText(const DataSheet& link) {
    if (link.IsRecycler()) return QStringLiteral("回收站");
    if (!link.isFileExists()) return QStringLiteral("链接文件丢失");
    const LinkCheck& c = ClientLinkCheck(link);
    if (c.link == FileState::Damaged) return QStringLiteral("链接文件损坏");
    if (!c.serverOk()) return LinkStatus::ServerUnavailableTitle();
    return QStringLiteral("正常");
}

void frmDataSheetsList::ShowClientLinkStatusLine(bool recheck) {
    if (!lblServerFile) return;
    const auto sheet = SelectedSheet();
    if (!sheet) {
        lblServerFile->clear();
        return;
    }
    if (recheck) m_linkChecks.remove(sheet->Path());
    const LinkCheck& c = ClientLinkCheck(*sheet);
    QString text =
        QStringLiteral("服务器账套：") +
        (c.serverPath.isEmpty() ? QStringLiteral("（无法从链接文件读出）") : c.serverPath);
    const bool trouble = !sheet->isFileExists() || !c.linkOk() || !c.serverOk();
    if (trouble) {
        const QString why = !c.linkOk() ? c.linkReason : c.serverReason;
        text += QStringLiteral("　【") + ClientLinkStatusText(*sheet) +
                (why.isEmpty() ? QString() : QStringLiteral("：") + why) + QStringLiteral("】");
    }
    lblServerFile->setText(text);
    lblServerFile->setToolTip(text);
    QPalette p = lblServerFile->palette();
    p.setColor(QPalette::WindowText,
               trouble ? QColor(0xc0, 0x10, 0x10) : palette().color(QPalette::WindowText));
    lblServerFile->setPalette(p);
}

// ---------------------------------------------------------------- a server sheet linked already

bool frmDataSheetsList::OfferExistingLink(const QString& serverFile) {
    const auto existing = LinkStatus::FindLinkToServer(serverFile);
    if (!existing) return false;
    const MsgAnswer a =
        MsgBox(LinkStatus::AlreadyLinkedQuestion(serverFile, *existing), MsgIcon::Question,
               MsgButtons::YesNoCancel, QStringLiteral("服务器账套已经链接"));
    if (a == MsgAnswer::No) return false;  // a second link all the same
    if (a == MsgAnswer::Yes) OpenExistingLink(existing);
    return true;
}

void frmDataSheetsList::OpenExistingLink(std::shared_ptr<DataSheet> link) {
    const QString key = link->DataSheetGUID();
    Settings::set(QStringLiteral("DataSheetOptions"), QStringLiteral("SelDataSheet"), key);
    LoadDataSheets(key, m_showHidden);
    ArrangeView(false);
    if (const auto listed = gDataBook->item(key)) link = listed;
    const int32_t result = link->OpenDataSheet(this);
    if (result == DataSheetStatus::Success)
        close();
    else if (selectedKey().compare(key, Qt::CaseInsensitive) == 0)
        SetDataSheetIcon(result);
}

// ---------------------------------------------------------------- re-linking

void frmDataSheetsList::MnuClick_Relink() {
    try {
        const QString key = selectedKey();
        const auto sheet = SelectedSheet();
        if (!sheet || !sheet->IsLinkSheet()) return;
        // Start where the server file was, when that folder is still there.
        QString start = QFileInfo(LinkStatus::ServerPathOf(sheet->Path())).absolutePath();
        if (start.isEmpty() || !QFileInfo(start).isDir()) start.clear();
        QString filter = QStringLiteral("岱衡服务器账套(*{1})|*{1}");
        filter.replace(QStringLiteral("{1}"), dataBookCtler::DataSheetFileExtend());
        const QString file = host().chooseOpenFile(
            QStringLiteral("重新链接到服务器共享账套 (请在已挂载的网络共享文件夹中查找)"), filter,
            start);
        if (file.isEmpty()) return;
        const RelinkResult result = RelinkDataSheet(*sheet, file);
        LoadDataSheets(key, false);
        ArrangeView(false);
        if (result != RelinkResult::Done) return;
        MsgBox(QStringLiteral("账套链接") + quoted(sheet->Name()) +
                   QStringLiteral("已重新链接到服务器账套：\r\n\r\n") +
                   LinkStatus::ServerPathOf(sheet->Path()) +
                   QStringLiteral("\r\n\r\n本机通过这个链接读写的是该服务器账套中的数据。"),
               MsgIcon::Information, MsgButtons::Ok, QStringLiteral("系统提示"));
    }
    DS_RETHROW("frmDataSheetsList", "MnuClick_Relink")
}

}  // namespace ds::ui
