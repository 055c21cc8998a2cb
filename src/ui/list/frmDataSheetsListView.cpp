// The list of the list window: the selection, the item icons, and the choice between the list
// and the two large create buttons.
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>

#include "app/AppState.h"
#include "app/modGlobal.h"
#include "databook/DataBook.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "ui/dialogs/MarkupButton.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/DataSheetListModel.h"
#include "ui/list/ListIcons.h"
#include "ui/list/ListStatus.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::ui {
namespace {

// The pieces of the large buttons' caption; {0} image id, {1} title, {2} description.
QString CaptionTemplate() {
    return QStringLiteral("<StackPanel TextBlock.FontFamily='Tahoma'>") +
           QStringLiteral("   <StackPanel Margin='1, 7, 0, 3' Orientation='Horizontal'>") +
           QStringLiteral(
               "       <Image Source='{0}' /><TextBlock Margin='3, 0, 0, 0' TextAlignment='Left' "
               "VerticalAlignment='Center' FontWeight='Bold'><Run Foreground='Navy'>{1}</Run>"
               "</TextBlock>") +
           QStringLiteral("   </StackPanel>") +
           QStringLiteral("   <Border Height='1'  Background='#9ebbdd' />") +
           QStringLiteral("   <Border Height='1' Background='White' />") +
           QStringLiteral(
               "   <TextBlock  TextAlignment='Left'  Padding='9, 6, 3, 7' TextWrapping='Wrap'>{2}"
               "</TextBlock>") +
           QStringLiteral("</StackPanel>");
}

QString fillTemplate(QString t, const QString& image, const QString& title, const QString& text) {
    return t.replace(QStringLiteral("{0}"), image)
        .replace(QStringLiteral("{1}"), title)
        .replace(QStringLiteral("{2}"), text);
}

}  // namespace

void frmDataSheetsList::ArrangeView(bool forceList) {
    lstDataSheets->move(twips(30), twips(1080));
    if (IsClientInstallation()) ShowClientTitles();
    if (m_model->rowCount() > 0 || forceList) {
        // A list that was hidden behind the create buttons had no room to fit its columns in:
        // they are fitted now that it has.
        const bool wasHidden = lstDataSheets->isHidden();
        lstDataSheets->show();
        if (wasHidden) FitColumns();
        btnNewCreate->hide();
        btnSampleCreate->hide();
        return;
    }
    InitButtons();
    lstDataSheets->hide();
    btnNewCreate->show();
    if (IsClientInstallation()) {
        btnNewCreate->move(btnNewCreate->x(), twips(1680));
        btnSampleCreate->hide();
    } else {
        btnSampleCreate->show();
    }
}

void frmDataSheetsList::InitButtons() {
    try {
        const char* files[] = {"/Icons/DataSheetNew.png", "/Icons/DataSheetSample.png",
                               "/Icons/DataSheetImport.png", "/Icons/DataSheetRestore.png"};
        for (int id = 1; id <= 4; ++id) {
            QPixmap pm(programFolder() + QString::fromLatin1(files[id - 1]));
            IconStore::add(id, pm.isNull() ? CreateButtonPicture(id) : pm);
        }
        const QString t = CaptionTemplate();
        btnNewCreate->setMarkupEnabled(true);
        btnSampleCreate->setMarkupEnabled(true);
        if (IsClientInstallation())
            btnNewCreate->setCaption(fillTemplate(t, QStringLiteral("1"),
                                                  QStringLiteral("1.创建链接账套"),
                                                  QStringLiteral("链接到服务器计算机账套")));
        else
            btnNewCreate->setCaption(
                fillTemplate(t, QStringLiteral("1"), QStringLiteral("1.创建空白账套"),
                             QStringLiteral("创建一个没有任何数据的空白账套")));
        btnSampleCreate->setCaption(
            fillTemplate(t, QStringLiteral("2"), QStringLiteral("2.创建学习账套"),
                         QStringLiteral("创建带有演示数据的学习型示例账套")));
        btnNewCreate->setProperty("appearance", 6);
        btnSampleCreate->setProperty("appearance", 6);
    } catch (const AppError& e) {
        ReportError(e, QStringLiteral("frmDataSheetsList"), QStringLiteral("InitButtons"));
    }
}

void frmDataSheetsList::SetDataSheetIcon(int32_t code) {
    const QString key = selectedKey();
    if (key.isEmpty()) return;
    const int row = m_model->rowOf(key);
    if (code == DataSheetStatus::FileMissing) {
        m_model->setStatus(row, {ListIcon::FileMissing, ListStatusText::FileMissing});
    } else if (code == DataSheetStatus::InvalidFile) {
        m_damaged.insert(key.toUpper());
        m_model->setStatus(row, {ListIcon::InvalidFormat, ListStatusText::Damaged});
    } else if (code == DataSheetStatus::Unreachable) {
        if (const auto sheet = SelectedSheet())
            m_model->setStatus(row, ListEntryStatus(*sheet, sheet->FileState(), false));
    } else if (code == DataSheetStatus::ServerUnavailable) {
        m_model->setStatus(row,
                           {ListIcon::ServerUnavailable, LinkStatus::ServerUnavailableTitle()});
        ShowClientLinkStatusLine(true);
    }
}

std::shared_ptr<DataSheet> frmDataSheetsList::SelectedSheet() const {
    const QString key = selectedKey();
    if (key.isEmpty() || !gDataBook) return nullptr;
    return gDataBook->item(key);
}

bool frmDataSheetsList::IsSelLisItemIsRecycler() {
    try {
        const auto sheet = SelectedSheet();
        return sheet && sheet->IsRecycler();
    } catch (const AppError& e) {
        ReportError(e, QStringLiteral("frmDataSheetsList"),
                    QStringLiteral("IsSelLisItemIsRecycler"));
        return false;
    }
}

void frmDataSheetsList::RefreshUndoDelTool() {
    // Only the kinds that keep a recycler of their own show the tool by the item.
    if (gMainProKind == 1 || gMainProKind == 2 || gMainProKind == 4)
        tool(ListTool::UndoDel)->setVisible(IsSelLisItemIsRecycler());
}

void frmDataSheetsList::lstDataSheets_ItemClick() { RefreshUndoDelTool(); }

void frmDataSheetsList::ShowSearchResultNote() {
    if (!lblNoMatch) {
        lblNoMatch = new QLabel(lstDataSheets->viewport());
        lblNoMatch->setObjectName(QStringLiteral("lblNoMatch"));
        lblNoMatch->setAlignment(Qt::AlignCenter);
        lblNoMatch->setWordWrap(true);
        lblNoMatch->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const QString words = txtSearch->text().trimmed();
    const bool none = !words.isEmpty() && m_model->rowCount() > 0 && m_filter->rowCount() == 0;
    if (none) {
        lblNoMatch->setText(QStringLiteral("没有与“") + words +
                            QStringLiteral("”相符的账套。\n按 Esc 清除搜索，显示全部 ") +
                            QString::number(m_model->rowCount()) + QStringLiteral(" 个账套。"));
        lblNoMatch->setGeometry(12, 12, lstDataSheets->viewport()->width() - 24, 60);
    }
    lblNoMatch->setVisible(none);
}

void frmDataSheetsList::ToggleShowHidden() {
    try {
        LoadDataSheets(QString(), !m_showHidden);
        ArrangeView(false);
        update();
    } catch (const AppError& e) {
        ReportError(e, QStringLiteral("frmDataSheetsList"), QStringLiteral("Form_KeyDown"));
    }
}

}  // namespace ds::ui
