// Building the list window: controls, command bar, columns, the client variant, the common look,
// the keyboard switches and the close-down.
#include "ui/list/frmDataSheetsList.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <optional>

#include "app/AppState.h"
#include "app/modGlobal.h"
#include "ui/dialogs/MarkupButton.h"
#include "ui/dialogs/frmVBError.h"
#include "ui/host/ScreenFit.h"
#include "ui/host/UIViewUtily.h"
#include "ui/host/modCommon.h"
#include "ui/list/DataSheetListModel.h"
#include "ui/list/ListIcons.h"
#include "ui/list/RunAlertBanner.h"
#include "ui/wizard/DataSheetWizard.h"

namespace ds::ui {
namespace {

// The first size of the window; it can be resized and maximised, and remembers its geometry.
constexpr int DefaultWidth = 960;
constexpr int DefaultHeight = 560;
constexpr int MinimumWidth = 640;
constexpr int MinimumHeight = 440;
constexpr int BottomHeight = 52;
constexpr int SearchWidth = 260;
constexpr int SmallestSearchWidth = 160;

}  // namespace

bool IsClientInstallation() { return gMainProKind == 3; }

frmDataSheetsList::frmDataSheetsList(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmDataSheetsList"));
    BuildControls();
    BuildCommandBar();
    try {
        Form_Load();
    } catch (const AppError& e) {
        MsgBox(QStringLiteral("程序发生异常\r\n\r\n") + e.description(), MsgIcon::Critical,
               MsgButtons::Ok, QStringLiteral("系统提示"));
    }
}

frmDataSheetsList::~frmDataSheetsList() {
    if (m_wizardWindow) delete m_wizardWindow.data();
    // A look still running is bounded by its deadline; it reports to nobody now.
    if (m_looking) m_looking->wait();
}

void frmDataSheetsList::BuildControls() {
    setWindowTitle(QStringLiteral("岱衡账套管理器"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(DefaultWidth, DefaultHeight);
    FollowScreen();
    setSizeGripEnabled(true);

    lblTitle = new QLabel(QStringLiteral("请选择账套"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont tf = lblTitle->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.4);
    lblTitle->setFont(tf);
    lblSmlTitle =
        new QLabel(QStringLiteral("我们提供多账套的管理支持。您可以在不同的账套间任意切换"), this);
    lblSmlTitle->setObjectName(QStringLiteral("lblSmlTitle"));
    lblSmlTitle->setWordWrap(true);

    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setPlaceholderText(QStringLiteral("搜索名称、代号、公司或路径 (Ctrl+F)"));
    txtSearch->setClearButtonEnabled(true);
    connect(txtSearch, &QLineEdit::textChanged, this, [this] { txtSearch_Change(); });

    m_model = new DataSheetListModel(StandardListColumns(), this);
    m_filter = new DataSheetListFilter(this);
    m_filter->setSourceModel(m_model);
    m_filter->setSortRole(DataSheetListModel::SortRole);
    m_filter->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_filter->setSortLocaleAware(true);

    lstDataSheets = new QTreeView(this);
    lstDataSheets->setObjectName(QStringLiteral("lstDataSheets"));
    lstDataSheets->setModel(m_filter);
    lstDataSheets->setRootIsDecorated(false);
    lstDataSheets->setItemsExpandable(false);
    lstDataSheets->setUniformRowHeights(true);
    lstDataSheets->setSelectionMode(QAbstractItemView::SingleSelection);
    lstDataSheets->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstDataSheets->setAllColumnsShowFocus(true);
    lstDataSheets->setTextElideMode(Qt::ElideMiddle);
    lstDataSheets->setContextMenuPolicy(Qt::CustomContextMenu);
    // The data book's own order until a header is clicked.
    lstDataSheets->header()->setSortIndicator(-1, Qt::AscendingOrder);
    lstDataSheets->setSortingEnabled(true);
    connect(lstDataSheets, &QTreeView::clicked, this, [this] { lstDataSheets_ItemClick(); });
    connect(lstDataSheets, &QTreeView::doubleClicked, this, [this] { lstDataSheets_DblClick(); });
    connect(lstDataSheets, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        ShowBandCaptions(popRightMenu);
        popRightMenu->popup(lstDataSheets->viewport()->mapToGlobal(pos));
    });

    btnNewCreate = new MarkupButton(this);
    btnNewCreate->setObjectName(QStringLiteral("btnNewCreate"));
    btnSampleCreate = new MarkupButton(this);
    btnSampleCreate->setObjectName(QStringLiteral("btnSampleCreate"));
    btnNewCreate->setGeometry(40, twips(1080), DefaultWidth - 80, 100);
    btnSampleCreate->setGeometry(40, twips(1080) + 112, DefaultWidth - 80, 100);
    btnNewCreate->hide();
    btnSampleCreate->hide();
    connect(btnNewCreate, &QPushButton::clicked, this, [this] { btnNewCreate_Click(); });
    connect(btnSampleCreate, &QPushButton::clicked, this, [this] { btnSampleCreate_Click(); });

    picBottom = new QWidget(this);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    btnHelp = new QPushButton(QStringLiteral("帮助"), picBottom);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnSheetCreate = new QPushButton(QStringLiteral("账套操作"), picBottom);
    btnSheetCreate->setObjectName(QStringLiteral("btnSheetCreate"));
    btnOk = new QPushButton(QStringLiteral("确定"), picBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), picBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOk_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelp_Click(); });
    connect(btnSheetCreate, &QPushButton::clicked, this, [this] { btnSheetCreate_Click(); });

    // Its tick does nothing; kept for the client link manager.
    tmClient = new QTimer(this);
    tmClient->setObjectName(QStringLiteral("tmClient"));
    lstDataSheets->move(twips(30), twips(1080));
    LayoutControls();
}

// The smallest and the first size follow the screen: on a small screen or at a large scale the
// whole window fits on it, its buttons included.
void frmDataSheetsList::FollowScreen() {
    setMinimumSize(MinimumWidth, MinimumHeight);
    FitToScreen(*this);
}

// Everything follows the window's size: the titles and the search box at the top, the list (or
// the large buttons) in the middle, the buttons along the bottom.
void frmDataSheetsList::LayoutControls() {
    const int w = width(), h = height();
    const int searchWidth = std::clamp(w * 2 / 5, SmallestSearchWidth, SearchWidth);
    lblTitle->setGeometry(20, 10, w - 60 - searchWidth, 26);
    txtSearch->setGeometry(w - 20 - searchWidth, 10, searchWidth, 26);
    lblSmlTitle->setGeometry(20, 38, w - 40, 32);
    if (alertBanner) alertBanner->setGeometry(16, 38, w - 32, 30);
    lstDataSheets->setGeometry(lstDataSheets->x(), lstDataSheets->y(), w - 2 * twips(30),
                               h - BottomHeight - lstDataSheets->y() - 6);
    if (lblServerFile) {
        // A client's status line (the selected link's server file) sits under the list.
        constexpr int lineHeight = 20;
        lstDataSheets->resize(lstDataSheets->width(), lstDataSheets->height() - lineHeight - 2);
        lblServerFile->setGeometry(lstDataSheets->x(), lstDataSheets->geometry().bottom() + 3,
                                   lstDataSheets->width(), lineHeight);
    }
    btnNewCreate->resize(w - 80, btnNewCreate->height());
    btnSampleCreate->resize(w - 80, btnSampleCreate->height());
    picBottom->setGeometry(0, h - BottomHeight, w, BottomHeight);
    const int bw = twips(StandardButtonWidth), bh = twips(StandardButtonHeight);
    const int by = (BottomHeight - bh) / 2;
    btnHelp->setGeometry(12, by, 70, bh);
    btnSheetCreate->setGeometry(90, by, bw + 10, bh);
    btnCancel->setGeometry(w - 12 - bw, by, bw, bh);
    btnOk->setGeometry(w - 20 - 2 * bw, by, bw, bh);
}

void frmDataSheetsList::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls();
    FitColumns();
    ShowSearchResultNote();
}

QAction* frmDataSheetsList::AddTool(ListTool tool, const QString& caption) {
    auto* a = new QAction(caption, this);
    a->setObjectName(toolName(tool));
    m_tools.insert(tool, a);
    connect(a, &QAction::triggered, this, [this, a, tool] {
        // The menu already flipped a check item; the command does the flipping itself.
        if (a->isCheckable()) a->setChecked(!a->isChecked());
        ActiveBar21_ToolClick(tool);
    });
    return a;
}

void frmDataSheetsList::BuildCommandBar() {
    AddTool(ListTool::Blank, QStringLiteral("创建空白账套"));
    AddTool(ListTool::Demo, QStringLiteral("创建学习账套"));
    AddTool(ListTool::Backup, QStringLiteral("备份账套"));
    AddTool(ListTool::Restore, QStringLiteral("备份恢复..."));
    AddTool(ListTool::BackupHistory, QStringLiteral("备份历史..."));
    AddTool(ListTool::Detail, QStringLiteral("编辑..."));
    AddTool(ListTool::Repair, QStringLiteral("修复"));
    AddTool(ListTool::ZipDt, QStringLiteral("压缩"));
    AddTool(ListTool::Del, QStringLiteral("删除"));
    AddTool(ListTool::OpenFolder, QStringLiteral("定位文件"));
    AddTool(ListTool::UndoDel, QStringLiteral("撤消删除"));
    AddTool(ListTool::Others, QStringLiteral("其他操作"));
    AddTool(ListTool::Clear, QStringLiteral("清空数据..."));
    AddTool(ListTool::IncludeRecycel, QStringLiteral("显示回收站账套"))->setCheckable(true);
    AddTool(ListTool::OpenRecycler, QStringLiteral("打开回收站"));
    AddTool(ListTool::Options, QStringLiteral("选项..."));
    AddTool(ListTool::OperationLog, QStringLiteral("操作日志..."));
    AddTool(ListTool::Refresh, QStringLiteral("刷新"))->setShortcut(QKeySequence(Qt::Key_F5));

    // A band's tools in order; std::nullopt is a separator.
    auto add = [this](QMenu* band, std::initializer_list<std::optional<ListTool>> tools) {
        for (const auto& t : tools) {
            if (!t)
                band->addSeparator();
            else
                band->addAction(m_tools.value(*t));
        }
    };
    popOthers = new QMenu(this);
    popOthers->setObjectName(QStringLiteral("popOthers"));
    add(popOthers, {ListTool::Clear, std::nullopt, ListTool::IncludeRecycel, ListTool::OpenRecycler,
                    std::nullopt, ListTool::Refresh, ListTool::Options, ListTool::OperationLog});
    m_tools.value(ListTool::Others)->setMenu(popOthers);

    bndDtOp = new QMenu(this);
    bndDtOp->setObjectName(QStringLiteral("bndDtOp"));
    add(bndDtOp,
        {ListTool::Blank, ListTool::Demo, ListTool::Backup, ListTool::Restore,
         ListTool::BackupHistory, std::nullopt, ListTool::Detail, ListTool::Repair, ListTool::ZipDt,
         ListTool::Del, ListTool::OpenFolder, ListTool::UndoDel, std::nullopt, ListTool::Others});

    popRightMenu = new QMenu(this);
    popRightMenu->setObjectName(QStringLiteral("popRightMenu"));
    add(popRightMenu, {ListTool::Detail, ListTool::Repair, ListTool::Del, ListTool::Backup,
                       ListTool::BackupHistory, ListTool::OpenFolder, std::nullopt,
                       ListTool::UndoDel, std::nullopt, ListTool::Refresh});

    // One tool, one action: only these captions differ between the bands.
    for (auto it = m_tools.cbegin(); it != m_tools.cend(); ++it)
        m_bandCaptions[bndDtOp].insert(it.key(), it.value()->text());
    m_bandCaptions[popRightMenu] = {
        {ListTool::Detail, QStringLiteral("编辑账套...")},
        {ListTool::Repair, QStringLiteral("修复账套")},
        {ListTool::Del, QStringLiteral("删除账套")},
        {ListTool::Backup, QStringLiteral("备份")},
        {ListTool::OpenFolder, QStringLiteral("定位文件")},
        {ListTool::UndoDel, QStringLiteral("撤消删除")},
        {ListTool::Refresh, QStringLiteral("刷新")},
    };
    connect(bndDtOp, &QMenu::aboutToShow, this, [this] { ShowBandCaptions(bndDtOp); });
    connect(popRightMenu, &QMenu::aboutToShow, this, [this] { ShowBandCaptions(popRightMenu); });
    SetUpMigrateTools();
}

void frmDataSheetsList::ShowBandCaptions(QMenu* band) {
    const auto captions = m_bandCaptions.value(band);
    for (auto it = captions.cbegin(); it != captions.cend(); ++it)
        if (QAction* a = m_tools.value(it.key())) a->setText(it.value());
}

void frmDataSheetsList::Form_Load() {
    m_mainPro = std::make_unique<MainPro>();
    CreateHelpButton(btnHelp);
    InitListColumns();
    RestoreGeometry();
    LoadDataSheets(QString(), false);
    if (IsClientInstallation()) {
        ApplyClientInstallation();
    } else {
        // A scheduled run that failed since the last start is told until acknowledged.
        alertBanner = new RunAlertBanner(this);
        alertBanner->setGeometry(16, 38, width() - 32, 30);
        alertBanner->LoadPending();
    }
    ArrangeView(false);
    m_ctler = std::make_unique<dataBookCtler>();
    WatchDataBook();

    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void frmDataSheetsList::InitListColumns() {
    QHeaderView* header = lstDataSheets->header();
    header->setStretchLastSection(true);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(40);
    // A column sized by hand stays as the user left it; until then they follow the window.
    connect(header, &QHeaderView::sectionResized, this, [this, header](int section) {
        // The last column stretches with the window by itself.
        if (section == header->count() - 1) return;
        if (!m_fittingColumns && lstDataSheets->isVisible()) m_columnsFollowWindow = false;
    });
    FitColumns();
}

void frmDataSheetsList::ApplyClientInstallation() {
    for (ListTool t : {ListTool::Demo, ListTool::UndoDel, ListTool::Others, ListTool::Detail})
        m_tools.value(t)->setVisible(false);
    for (ListTool t : kFileOnlyTools) m_tools.value(t)->setVisible(false);
    m_bandCaptions[bndDtOp].insert(ListTool::Blank, QStringLiteral("创建链接账套"));
    m_tools.value(ListTool::Blank)->setText(QStringLiteral("创建链接账套"));
    setWindowTitle(QStringLiteral("岱衡客户端账套链接器"));
    ShowClientTitles();
    SetUpClientLinkManager();
}

// The titles follow the list: they ask for a first link while there is none, and change as soon
// as a reload finds one (or finds the last one gone), not only when the window is reopened.
void frmDataSheetsList::ShowClientTitles() {
    if (m_model->rowCount() == 0) {
        lblTitle->setText(QStringLiteral("请创建一个到服务器共享账套的链接"));
        lblSmlTitle->setText(
            QStringLiteral("未发现可用的账套链接！您必须至少创建一个到服务器共享账套的链接。点击左"
                           "下角的帮助，以获取更多指导..."));
    } else {
        lblTitle->setText(QStringLiteral("请选择账套链接"));
        lblSmlTitle->setText(
            QStringLiteral("客户端计算机不存储业务数据，因此你必须链接到服务器账套。"));
    }
}

void frmDataSheetsList::ViewUpdate() {
    if (!gUIViewUtily) return;
    gUIViewUtily->SetBuutonLayout({nullptr, btnOk, btnCancel});
    gUIViewUtily->UIViewUpdate(this);
    gUIViewUtily->SetAppearance(btnNewCreate, 6);
    gUIViewUtily->SetAppearance(btnSampleCreate, 6);
}

bool frmDataSheetsList::eventFilter(QObject* watched, QEvent* event) {
    if (IsFourKeyChord(event, Qt::Key_M)) {
        ToggleShowHidden();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
            ActiveBar21_ToolClick(ListTool::Refresh);
            return true;
        }
        if (key->matches(QKeySequence::Find)) {
            txtSearch->setFocus();
            txtSearch->selectAll();
            return true;
        }
        // Esc in a search box with text clears the search; otherwise it closes the window.
        if (watched == txtSearch && key->key() == Qt::Key_Escape && !txtSearch->text().isEmpty()) {
            txtSearch->clear();
            return true;
        }
        // Down from the search box goes to the list, so a search can be opened by keyboard.
        if (watched == txtSearch && key->key() == Qt::Key_Down) {
            lstDataSheets->setFocus();
            return true;
        }
    }
    if (watched == lstDataSheets && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Deleting from the keyboard is offered only by the client link manager.
        if (IsClientInstallation()) {
            try {
                MnuClick_Del();
            } catch (const AppError& e) {
                ReportError(e, QStringLiteral("frmDataSheetsList"),
                            QStringLiteral("lstDataSheets_KeyDown"));
            }
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmDataSheetsList::closeEvent(QCloseEvent* event) {
    // Not QDialog's handler: it would turn the close into a reject, which closes again.
    event->accept();
    SaveGeometry();
    Q_EMIT Closed();
    UnloadAllForms();
    EndProgram(0);
}

}  // namespace ds::ui
