// Building the list window: controls, command bar, columns, the client variant, the common look,
// the keyboard switches and the close-down.
#include "ui/frmDataSheetsList.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "app/AppState.h"
#include "app/modGlobal.h"
#include "ui/DataSheetWizard.h"
#include "ui/ListIcons.h"
#include "ui/MarkupButton.h"
#include "ui/UIViewUtily.h"
#include "ui/frmVBError.h"
#include "ui/modCommon.h"

namespace ds::ui {
namespace {

constexpr int WindowWidth = 640;
constexpr int WindowHeight = 440;
constexpr int BottomHeight = 52;

struct Column {
    const char* header;
    double widthFactor;
};
constexpr Column kColumns[] = {
    {"账套代号", 0.15}, {"账套名称", 0.25}, {"大小", 0.25},    {"修改日期", 0.3},
    {"创建日期", 0.3},  {"存储路径", 0.7},  {"账套标识", 0.5},
};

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
}

void frmDataSheetsList::BuildControls() {
    setWindowTitle(QStringLiteral("岱衡账套管理器"));
    setFixedSize(WindowWidth, WindowHeight);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(false);

    lblTitle = new QLabel(QStringLiteral("请选择账套"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont tf = lblTitle->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.4);
    lblTitle->setFont(tf);
    lblTitle->setGeometry(20, 10, WindowWidth - 40, 26);
    lblSmlTitle =
        new QLabel(QStringLiteral("我们提供多账套的管理支持。您可以在不同的账套间任意切换"), this);
    lblSmlTitle->setObjectName(QStringLiteral("lblSmlTitle"));
    lblSmlTitle->setWordWrap(true);
    lblSmlTitle->setGeometry(20, 38, WindowWidth - 40, 32);

    lstDataSheets = new QTreeWidget(this);
    lstDataSheets->setObjectName(QStringLiteral("lstDataSheets"));
    lstDataSheets->setRootIsDecorated(false);
    lstDataSheets->setUniformRowHeights(true);
    lstDataSheets->setSelectionMode(QAbstractItemView::SingleSelection);
    lstDataSheets->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstDataSheets->setAllColumnsShowFocus(true);
    lstDataSheets->setContextMenuPolicy(Qt::CustomContextMenu);
    lstDataSheets->setGeometry(twips(30), twips(1080), WindowWidth - 2 * twips(30),
                               WindowHeight - BottomHeight - twips(1080) - 6);
    connect(lstDataSheets, &QTreeWidget::itemClicked, this, [this] { lstDataSheets_ItemClick(); });
    connect(lstDataSheets, &QTreeWidget::itemDoubleClicked, this,
            [this] { lstDataSheets_DblClick(); });
    connect(lstDataSheets, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        ShowBandCaptions(popRightMenu);
        popRightMenu->popup(lstDataSheets->viewport()->mapToGlobal(pos));
    });

    btnNewCreate = new MarkupButton(this);
    btnNewCreate->setObjectName(QStringLiteral("btnNewCreate"));
    btnNewCreate->setGeometry(40, twips(1080), WindowWidth - 80, 100);
    btnSampleCreate = new MarkupButton(this);
    btnSampleCreate->setObjectName(QStringLiteral("btnSampleCreate"));
    btnSampleCreate->setGeometry(40, twips(1080) + 112, WindowWidth - 80, 100);
    btnNewCreate->hide();
    btnSampleCreate->hide();
    connect(btnNewCreate, &QPushButton::clicked, this, [this] { btnNewCreate_Click(); });
    connect(btnSampleCreate, &QPushButton::clicked, this, [this] { btnSampleCreate_Click(); });

    picBottom = new QWidget(this);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    picBottom->setGeometry(0, WindowHeight - BottomHeight, WindowWidth, BottomHeight);
    btnHelp = new QPushButton(QStringLiteral("帮助"), picBottom);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnSheetCreate = new QPushButton(QStringLiteral("账套操作"), picBottom);
    btnSheetCreate->setObjectName(QStringLiteral("btnSheetCreate"));
    btnOk = new QPushButton(QStringLiteral("确定"), picBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), picBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    const int bw = twips(StandardButtonWidth), bh = twips(StandardButtonHeight);
    const int by = (BottomHeight - bh) / 2;
    btnHelp->setGeometry(12, by, 70, bh);
    btnSheetCreate->setGeometry(90, by, bw + 10, bh);
    btnCancel->setGeometry(WindowWidth - 12 - bw, by, bw, bh);
    btnOk->setGeometry(WindowWidth - 20 - 2 * bw, by, bw, bh);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOk_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelp_Click(); });
    connect(btnSheetCreate, &QPushButton::clicked, this, [this] { btnSheetCreate_Click(); });

    // Its tick does nothing; kept for the client link manager.
    tmClient = new QTimer(this);
    tmClient->setObjectName(QStringLiteral("tmClient"));
}

QAction* frmDataSheetsList::AddTool(const QString& name, const QString& caption) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    m_tools.insert(name, a);
    connect(a, &QAction::triggered, this, [this, a, name] {
        // The menu already flipped a check item; the command does the flipping itself.
        if (a->isCheckable()) a->setChecked(!a->isChecked());
        ActiveBar21_ToolClick(name);
    });
    return a;
}

void frmDataSheetsList::BuildCommandBar() {
    AddTool(QStringLiteral("toolBlank"), QStringLiteral("创建空白账套"));
    AddTool(QStringLiteral("toolDemo"), QStringLiteral("创建建学习账套"));
    AddTool(QStringLiteral("toolBackup"), QStringLiteral("备份账套"));
    AddTool(QStringLiteral("toolRestore"), QStringLiteral("备份恢复..."));
    AddTool(QStringLiteral("toolBackupHistory"), QStringLiteral("备份历史..."));
    AddTool(QStringLiteral("toolDetail"), QStringLiteral("编辑..."));
    AddTool(QStringLiteral("toolRepair"), QStringLiteral("修复"));
    AddTool(QStringLiteral("toolZipDt"), QStringLiteral("压缩"));
    AddTool(QStringLiteral("toolDel"), QStringLiteral("删除"));
    AddTool(QStringLiteral("toolOpenFolder"), QStringLiteral("定位文件"));
    AddTool(QStringLiteral("toolUndoDel"), QStringLiteral("撤消删除"));
    AddTool(QStringLiteral("toolOthers"), QStringLiteral("其他操作"));
    AddTool(QStringLiteral("toolClear"), QStringLiteral("清空数据..."));
    AddTool(QStringLiteral("toolIncludeRecycel"), QStringLiteral("显示回收站账套"))
        ->setCheckable(true);
    AddTool(QStringLiteral("toolOpenRecycler"), QStringLiteral("打开回收站"));
    AddTool(QStringLiteral("toolOptions"), QStringLiteral("选项..."));

    auto add = [this](QMenu* band, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!*n)
                band->addSeparator();
            else
                band->addAction(m_tools.value(QString::fromLatin1(n)));
        }
    };
    popOthers = new QMenu(this);
    popOthers->setObjectName(QStringLiteral("popOthers"));
    add(popOthers, {"toolClear", "", "toolIncludeRecycel", "toolOpenRecycler", "", "toolOptions"});
    m_tools.value(QStringLiteral("toolOthers"))->setMenu(popOthers);

    bndDtOp = new QMenu(this);
    bndDtOp->setObjectName(QStringLiteral("bndDtOp"));
    add(bndDtOp, {"toolBlank", "toolDemo", "toolBackup", "toolRestore", "toolBackupHistory", "",
                  "toolDetail", "toolRepair", "toolZipDt", "toolDel", "toolOpenFolder",
                  "toolUndoDel", "", "toolOthers"});

    popRightMenu = new QMenu(this);
    popRightMenu->setObjectName(QStringLiteral("popRightMenu"));
    add(popRightMenu, {"toolDetail", "toolRepair", "toolDel", "toolBackup", "toolBackupHistory",
                       "toolOpenFolder", "", "toolUndoDel"});

    // One tool, one action: only these captions differ between the bands.
    for (QAction* a : std::as_const(m_tools))
        m_bandCaptions[bndDtOp].insert(a->objectName(), a->text());
    m_bandCaptions[popRightMenu] = {
        {QStringLiteral("toolDetail"), QStringLiteral("编辑账套...")},
        {QStringLiteral("toolRepair"), QStringLiteral("修复账套")},
        {QStringLiteral("toolDel"), QStringLiteral("删除账套")},
        {QStringLiteral("toolBackup"), QStringLiteral("备份")},
        {QStringLiteral("toolOpenFolder"), QStringLiteral("定位文件")},
        {QStringLiteral("toolUndoDel"), QStringLiteral("撤消删除")},
    };
    connect(bndDtOp, &QMenu::aboutToShow, this, [this] { ShowBandCaptions(bndDtOp); });
    connect(popRightMenu, &QMenu::aboutToShow, this, [this] { ShowBandCaptions(popRightMenu); });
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
    LoadDataSheets(QString(), false);
    if (IsClientInstallation()) ApplyClientInstallation();
    ArrangeView(false);
    m_ctler = std::make_unique<dataBookCtler>();

    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void frmDataSheetsList::InitListColumns() {
    QStringList headers;
    for (const auto& c : kColumns) headers << QString::fromUtf8(c.header);
    lstDataSheets->setColumnCount(static_cast<int>(headers.size()));
    lstDataSheets->setHeaderLabels(headers);
    lstDataSheets->header()->setStretchLastSection(false);
    const int width = lstDataSheets->width();
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        lstDataSheets->setColumnWidth(i, static_cast<int>(width * kColumns[i].widthFactor));
}

void frmDataSheetsList::ApplyClientInstallation() {
    for (const char* n : {"toolDemo", "toolBackup", "toolRestore", "toolUndoDel", "toolOthers",
                          "toolDetail", "toolBackupHistory"})
        m_tools.value(QString::fromLatin1(n))->setVisible(false);
    m_bandCaptions[bndDtOp].insert(QStringLiteral("toolBlank"), QStringLiteral("创建链接账套"));
    m_tools.value(QStringLiteral("toolBlank"))->setText(QStringLiteral("创建链接账套"));
    setWindowTitle(QStringLiteral("岱衡客户端账套链接器"));
    ShowClientTitles();
}

// The titles follow the list: they ask for a first link while there is none, and change as soon
// as a reload finds one (or finds the last one gone), not only when the window is reopened.
void frmDataSheetsList::ShowClientTitles() {
    if (lstDataSheets->topLevelItemCount() == 0) {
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
    Q_EMIT Closed();
    UnloadAllForms();
    EndProgram(0);
}

}  // namespace ds::ui
