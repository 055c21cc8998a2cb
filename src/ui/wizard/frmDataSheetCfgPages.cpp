// The wizard's window: header, the seven pages in a tab control with hidden tabs, and the
// buttons below. Page captions live in the tab texts, descriptions beside them.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/host/modCommon.h"
#include "ui/wizard/frmDataSheetCfg.h"

namespace ds::ui {
namespace {

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

QLineEdit* field(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QCheckBox* check(const QString& name, const QString& caption, QWidget* parent) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

QComboBox* digits(const QString& name, const QString& optionCode, int highest, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (int i = 0; i <= highest; ++i) c->addItem(QString::number(i));
    c->setProperty("optionCode", optionCode);
    return c;
}

}  // namespace

void frmDataSheetCfg::SetPage(int page, const QString& caption, const QString& description) {
    m_ui.tbStep->setTabText(page, caption);
    m_pageDesc[page] = description;
}

void frmDataSheetCfg::BuildControls() {
    setObjectName(QStringLiteral("frmDataSheetCfg"));
    resize(560, 470);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("picHeader"));
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, Qt::white);
    header->setPalette(hp);
    auto* hl = new QVBoxLayout(header);
    hl->setContentsMargins(16, 10, 16, 10);
    m_ui.lblTitle = new QLabel(header);
    m_ui.lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont tf = m_ui.lblTitle->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.15);
    m_ui.lblTitle->setFont(tf);
    m_ui.lblSmlTitle = wrapped(QString(), header);
    m_ui.lblSmlTitle->setObjectName(QStringLiteral("lblSmlTitle"));
    m_ui.lblSmlTitle->setContentsMargins(14, 0, 0, 0);
    hl->addWidget(m_ui.lblTitle);
    hl->addWidget(m_ui.lblSmlTitle);
    root->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    root->addWidget(line);

    m_ui.tbStep = new QTabWidget(this);
    m_ui.tbStep->setObjectName(QStringLiteral("tbStep"));
    m_ui.tbStep->setDocumentMode(true);
    for (int i = 0; i < WizardPage::Count; ++i) m_pageDesc << QString();
    m_ui.tbStep->addTab(BuildTemplatePage(), QString());
    m_ui.tbStep->addTab(BuildSheetPage(), QString());
    m_ui.tbStep->addTab(BuildOptionsPage(), QString());
    m_ui.tbStep->addTab(BuildImportPage(), QString());
    m_ui.tbStep->addTab(BuildFolderPage(), QString());
    m_ui.tbStep->addTab(BuildSummaryPage(), QString());
    m_ui.tbStep->addTab(BuildDonePage(), QString());
    SetPage(0, QStringLiteral("指定账套模板文件"),
            QStringLiteral("您将基于指定的账套模板来创建空白账套"));
    SetPage(1, QStringLiteral("配置账套与企业的相关信息"),
            QStringLiteral("根据需要填写相关信息，企业所有的经营数据全部存储于账套中。"));
    SetPage(2, QStringLiteral("配置账套选项"),
            QStringLiteral(
                "设置账套的默认参数。这些参数以后还可以在程序中通过“系统选项”重新进行设置。"));
    SetPage(
        3, QStringLiteral("需要导入数据吗？"),
        QStringLiteral("您可以从已有的岱衡数据账套中导入包括产品资料、客户资料，以及库存数据等。"));
    SetPage(4, QStringLiteral("修改账套存储路径"),
            QStringLiteral(
                "您可以更改账套的默认存储位置。默认情况下，账套保存在安装路径所在的文件夹中。"));
    SetPage(5, QStringLiteral("已做好创建账套的准备"), QStringLiteral("向导准备创建账套"));
    SetPage(6, QStringLiteral("创建成功！"), QStringLiteral("账套成功保存在指定文件夹"));
    // On a small screen or at a large scale the pages scroll; the buttons stay on the screen.
    auto* pages = new QScrollArea(this);
    pages->setObjectName(QStringLiteral("scrPages"));
    pages->setFrameShape(QFrame::NoFrame);
    pages->setWidgetResizable(true);
    pages->setWidget(m_ui.tbStep);
    root->addWidget(pages, 1);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("picBottom"));
    bottom->setFrameShape(QFrame::NoFrame);
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(12, 8, 12, 10);
    m_ui.btnHelp = new QPushButton(QStringLiteral("帮助"), bottom);
    m_ui.btnHelp->setObjectName(QStringLiteral("btnHelp"));
    m_ui.btnBefore = new QPushButton(QStringLiteral("< 上一步(&B)"), bottom);
    m_ui.btnBefore->setObjectName(QStringLiteral("btnBefore"));
    m_ui.btnNext = new QPushButton(QStringLiteral("下一步(&N) >"), bottom);
    m_ui.btnNext->setObjectName(QStringLiteral("btnNext"));
    m_ui.btnNext->setDefault(true);
    m_ui.btnCancel = new QPushButton(QStringLiteral("取消(&C)"), bottom);
    m_ui.btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_ui.btnOk = new QPushButton(QStringLiteral("确定"), bottom);
    m_ui.btnOk->setObjectName(QStringLiteral("btnOk"));
    bl->addWidget(m_ui.btnHelp);
    bl->addStretch(1);
    bl->addWidget(m_ui.btnBefore);
    bl->addWidget(m_ui.btnNext);
    bl->addSpacing(8);
    bl->addWidget(m_ui.btnCancel);
    bl->addWidget(m_ui.btnOk);
    auto* line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    root->addWidget(line2);
    root->addWidget(bottom);
    // As large as the pages need where the screen has room (they scroll only where it has not);
    // the scroll area itself takes no place in the tab order.
    pages->setFocusPolicy(Qt::NoFocus);
    const QSize need = m_ui.tbStep->sizeHint().expandedTo(m_ui.tbStep->minimumSizeHint());
    // (Wrapped texts ask for more height than their hint at the page's width: two lines more.)
    int height = need.height() + 2 * fontMetrics().height();
    for (int i = 0; i < root->count(); ++i)
        if (QWidget* w = root->itemAt(i)->widget(); w && w != pages)
            height += w->sizeHint().height();
    resize(size().expandedTo(QSize(need.width(), height)));
}

QWidget* frmDataSheetCfg::BuildTemplatePage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 16, 24, 16);
    v->addWidget(new QLabel(QStringLiteral("账套模板存储位置："), page));
    auto* row = new QHBoxLayout;
    m_ui.txtTmplFilePath = field(QStringLiteral("txtTmplFilePath"), page);
    m_ui.btnTmplFileLocate = new QPushButton(QStringLiteral("浏览..."), page);
    m_ui.btnTmplFileLocate->setObjectName(QStringLiteral("btnTmplFileLocate"));
    row->addWidget(m_ui.txtTmplFilePath, 1);
    row->addWidget(m_ui.btnTmplFileLocate);
    v->addLayout(row);
    m_ui.lblTmplFileTip1 = wrapped(
        QStringLiteral("您必须指定一个有效的账套模板文件。该文件是创建新账套的基础。默认情况下，"
                       "该模板文件存储在 {0} 除非您知道怎么做，否则不要修改此默认值。"),
        page);
    m_ui.lblTmplFileTip1->setObjectName(QStringLiteral("lblTmplFileTip1"));
    v->addWidget(m_ui.lblTmplFileTip1);

    m_ui.picTmplFileWar = new QFrame(page);
    m_ui.picTmplFileWar->setObjectName(QStringLiteral("picTmplFileWar"));
    auto* w = new QVBoxLayout(m_ui.picTmplFileWar);
    auto* head = new QLabel(QStringLiteral("无效的账套模板文件！"), m_ui.picTmplFileWar);
    QFont bf = head->font();
    bf.setBold(true);
    head->setFont(bf);
    head->setStyleSheet(QStringLiteral("color: #c00000;"));
    w->addWidget(head);
    w->addWidget(
        wrapped(QStringLiteral(
                    "如果不指定有效的账套模板，则无法继续。您需要指定文件扩展名为 .ztt 的文件。"),
                m_ui.picTmplFileWar));
    m_ui.picTmplFileWar->setVisible(false);
    v->addWidget(m_ui.picTmplFileWar);
    v->addStretch(1);
    return page;
}

QWidget* frmDataSheetCfg::BuildSheetPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 8, 16, 8);
    auto required = [this](QWidget* parent) {
        auto* l = new QLabel(QStringLiteral("*"), parent);
        l->setObjectName(QStringLiteral("lblRequired"));
        m_ui.lblRequired << l;
        return l;
    };

    m_ui.fraSheetInfo = new QGroupBox(QStringLiteral("账套信息"), page);
    auto* sg = new QGridLayout(m_ui.fraSheetInfo);
    m_ui.txtSheetCode = field(QStringLiteral("txtSheetCode"), m_ui.fraSheetInfo);
    m_ui.txtSheetName = field(QStringLiteral("txtSheetName"), m_ui.fraSheetInfo);
    sg->addWidget(new QLabel(QStringLiteral("账套代号："), m_ui.fraSheetInfo), 0, 0);
    sg->addWidget(m_ui.txtSheetCode, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("账套名称："), m_ui.fraSheetInfo), 0, 3);
    sg->addWidget(m_ui.txtSheetName, 0, 4);
    sg->addWidget(required(m_ui.fraSheetInfo), 0, 5);
    v->addWidget(m_ui.fraSheetInfo);

    m_ui.fraBizInfo = new QGroupBox(QStringLiteral("企业信息"), page);
    auto* g = new QGridLayout(m_ui.fraBizInfo);
    m_ui.txtSheetCompany = field(QStringLiteral("txtSheetCompany"), m_ui.fraBizInfo);
    m_ui.txtBizEngName = field(QStringLiteral("txtBizEngName"), m_ui.fraBizInfo);
    m_ui.txtBizLegalMan = field(QStringLiteral("txtBizLegalMan"), m_ui.fraBizInfo);
    m_ui.txtBizTrade = new QLabel(Bussiness::DefaultTrade(), m_ui.fraBizInfo);
    m_ui.txtBizTrade->setObjectName(QStringLiteral("txtBizTrade"));
    m_ui.txtBizRegisterCode = field(QStringLiteral("txtBizRegisterCode"), m_ui.fraBizInfo);
    m_ui.txtBizBank = field(QStringLiteral("txtBizBank"), m_ui.fraBizInfo);
    m_ui.txtBizBankCode = field(QStringLiteral("txtBizBankCode"), m_ui.fraBizInfo);
    m_ui.txtBizTaxCode = field(QStringLiteral("txtBizTaxCode"), m_ui.fraBizInfo);
    m_ui.txtBizAddress = field(QStringLiteral("txtBizAddress"), m_ui.fraBizInfo);
    m_ui.txtBizZipCode = field(QStringLiteral("txtBizZipCode"), m_ui.fraBizInfo);
    m_ui.txtBizTel = field(QStringLiteral("txtBizTel"), m_ui.fraBizInfo);
    m_ui.txtBizFax = field(QStringLiteral("txtBizFax"), m_ui.fraBizInfo);
    m_ui.txtBizEmail = field(QStringLiteral("txtBizEmail"), m_ui.fraBizInfo);
    m_ui.txtBizGetGoodsAddr = field(QStringLiteral("txtBizGetGoodsAddr"), m_ui.fraBizInfo);

    g->addWidget(new QLabel(QStringLiteral("企业名称："), m_ui.fraBizInfo), 0, 0);
    g->addWidget(m_ui.txtSheetCompany, 0, 1, 1, 4);
    g->addWidget(required(m_ui.fraBizInfo), 0, 5);
    g->addWidget(new QLabel(QStringLiteral("英文名称："), m_ui.fraBizInfo), 1, 0);
    g->addWidget(m_ui.txtBizEngName, 1, 1, 1, 4);
    const struct {
        const char* label;
        QWidget* control;
    } pairs[] = {{"法人代表：", m_ui.txtBizLegalMan},
                 {"所属行业： ", m_ui.txtBizTrade},
                 {"经营许可号：", m_ui.txtBizRegisterCode},
                 {"开户银行：", m_ui.txtBizBank},
                 {"银行账号：", m_ui.txtBizBankCode},
                 {"纳税账号：", m_ui.txtBizTaxCode},
                 {"通信地址：", m_ui.txtBizAddress},
                 {"邮政编码：", m_ui.txtBizZipCode},
                 {"联系电话：", m_ui.txtBizTel},
                 {"传    真：", m_ui.txtBizFax},
                 {"电子邮箱：", m_ui.txtBizEmail},
                 {"收货地址：", m_ui.txtBizGetGoodsAddr}};
    int r = 2;
    int c = 0;
    for (const auto& p : pairs) {
        g->addWidget(new QLabel(QString::fromUtf8(p.label), m_ui.fraBizInfo), r, c);
        g->addWidget(p.control, r, c + 1);
        c += 3;
        if (c > 3) {
            c = 0;
            ++r;
        }
    }
    g->setColumnStretch(1, 1);
    g->setColumnStretch(4, 1);
    g->setColumnMinimumWidth(2, 12);
    v->addWidget(m_ui.fraBizInfo);
    v->addStretch(1);
    return page;
}

QWidget* frmDataSheetCfg::BuildOptionsPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 8, 16, 8);

    m_ui.fraDecimal = new QGroupBox(QStringLiteral("小数点精度设置"), page);
    auto* dg = new QGridLayout(m_ui.fraDecimal);
    m_ui.cmbQuantity =
        digits(QStringLiteral("cmbQuantity"), QStringLiteral("DotQuantity"), 4, m_ui.fraDecimal);
    m_ui.cmbPrice =
        digits(QStringLiteral("cmbPrice"), QStringLiteral("DotPrice"), 10, m_ui.fraDecimal);
    m_ui.cmbSumtotal =
        digits(QStringLiteral("cmbSumtotal"), QStringLiteral("DotSumtotal"), 10, m_ui.fraDecimal);
    const struct {
        const char* label;
        QComboBox* combo;
    } combos[] = {
        {"数量：", m_ui.cmbQuantity}, {"单价：", m_ui.cmbPrice}, {"金额：", m_ui.cmbSumtotal}};
    int r = 0;
    for (const auto& c : combos) {
        dg->addWidget(new QLabel(QString::fromUtf8(c.label), m_ui.fraDecimal), r, 0);
        dg->addWidget(new QLabel(QStringLiteral("精确到小数点后"), m_ui.fraDecimal), r, 1);
        dg->addWidget(c.combo, r, 2);
        ++r;
    }
    dg->setColumnStretch(3, 1);
    v->addWidget(m_ui.fraDecimal);

    m_ui.fraOthers = new QGroupBox(QStringLiteral("其他选项"), page);
    auto* og = new QGridLayout(m_ui.fraOthers);
    m_ui.chkSubtractive =
        check(QStringLiteral("chkSubtractive"), QStringLiteral("允许零库存出库"), m_ui.fraOthers);
    m_ui.chkSubtractive->setProperty("optionCode", QStringLiteral("store_Subtractive"));
    m_ui.chkSetTole = check(QStringLiteral("chkSetTole"),
                            QStringLiteral("结算时允许的金额最小误差"), m_ui.fraOthers);
    m_ui.txtSetTole = field(QStringLiteral("txtSetTole"), m_ui.fraOthers);
    m_ui.txtSetTole->setProperty("optionCode", QStringLiteral("SettlementTolerance"));
    m_ui.txtSetTole->setMaximumWidth(100);
    og->addWidget(m_ui.chkSubtractive, 0, 0, 1, 3);
    og->addWidget(m_ui.chkSetTole, 1, 0);
    og->addWidget(m_ui.txtSetTole, 1, 1);
    og->addWidget(new QLabel(QStringLiteral("单位:(元)"), m_ui.fraOthers), 1, 2);
    og->setColumnStretch(3, 1);
    v->addWidget(m_ui.fraOthers);

    m_ui.fraWarning = new QGroupBox(QStringLiteral("预警设置"), page);
    auto* wv = new QVBoxLayout(m_ui.fraWarning);
    m_ui.chkStoExp = check(QStringLiteral("chkStoExp"), QStringLiteral("开启库存效期预警功能。"),
                           m_ui.fraWarning);
    m_ui.chkStoExp->setProperty("optionCode", QStringLiteral("event_Sto_Exp_Warning"));
    m_ui.chkStoOver =
        check(QStringLiteral("chkStoOver"),
              QStringLiteral("开启库存高限报警功能。(如果库存数量高于设定的最高库存，则预警提醒)"),
              m_ui.fraWarning);
    m_ui.chkStoOver->setProperty("optionCode", QStringLiteral("event_Sto_Over"));
    m_ui.chkStoBelow =
        check(QStringLiteral("chkStoBelow"),
              QStringLiteral("开启库存低限报警功能。(如果库存数量低于设定的最低库存，则预警提醒)"),
              m_ui.fraWarning);
    m_ui.chkStoBelow->setProperty("optionCode", QStringLiteral("event_Sto_Below"));
    wv->addWidget(m_ui.chkStoExp);
    wv->addWidget(m_ui.chkStoOver);
    wv->addWidget(m_ui.chkStoBelow);
    v->addWidget(m_ui.fraWarning);
    v->addStretch(1);
    return page;
}

QWidget* frmDataSheetCfg::BuildImportPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 8, 16, 8);

    auto* items = new QGroupBox(QStringLiteral("导入数据项"), page);
    auto* g = new QGridLayout(items);
    m_ui.chkImptPro =
        check(QStringLiteral("chkImptPro"), QStringLiteral("导入产品基础资料"), items);
    m_ui.chkImptCus =
        check(QStringLiteral("chkImptCus"), QStringLiteral("导入客户基础资料"), items);
    m_ui.chkImptSup =
        check(QStringLiteral("chkImptSup"), QStringLiteral("导入供货商基础资料"), items);
    m_ui.chkImptStock =
        check(QStringLiteral("chkImptStock"), QStringLiteral("导入库存数据"), items);
    m_ui.chkImptInPrice =
        check(QStringLiteral("chkImptInPrice"), QStringLiteral("包括“上次采购交易价”"), items);
    m_ui.chkImptOutPrice =
        check(QStringLiteral("chkImptOutPrice"), QStringLiteral("包括“上次销售交易价”"), items);
    m_ui.chkImptSysSet =
        check(QStringLiteral("chkImptSysSet"), QStringLiteral("导入相关系统设置"), items);
    m_ui.chkImptPrint = check(QStringLiteral("chkImptPrint"),
                              QStringLiteral("导入打印格式设置，包括打印模板"), items);
    auto note = [items](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), items);
        l->setIndent(20);
        l->setStyleSheet(QStringLiteral("color: #606060;"));
        return l;
    };
    g->addWidget(m_ui.chkImptPro, 0, 0);
    g->addWidget(m_ui.chkImptCus, 0, 1);
    g->addWidget(m_ui.chkImptSup, 1, 0);
    g->addWidget(m_ui.chkImptStock, 1, 1);
    g->addWidget(m_ui.chkImptInPrice, 2, 0, 1, 2);
    g->addWidget(note("与所有供货商发生的上次采购进价"), 3, 0, 1, 2);
    g->addWidget(m_ui.chkImptOutPrice, 4, 0, 1, 2);
    g->addWidget(note("与所有客户发生的上次销售单价"), 5, 0, 1, 2);
    g->addWidget(m_ui.chkImptSysSet, 6, 0, 1, 2);
    g->addWidget(note("从指定账套中导入“系统设置”及操作员和权限设置"), 7, 0, 1, 2);
    g->addWidget(m_ui.chkImptPrint, 8, 0, 1, 2);
    g->addWidget(note("从指定账套中导入所有打印设置，包括打印格式等"), 9, 0, 1, 2);
    v->addWidget(items);

    auto* source = new QGroupBox(QStringLiteral("数据来源"), page);
    auto* sg = new QGridLayout(source);
    // The network-edition source is never offered: the file kind is always in force.
    m_ui.rdSourceFile = new QRadioButton(QStringLiteral("账套文件"), source);
    m_ui.rdSourceFile->setObjectName(QStringLiteral("rdSourceFile"));
    m_ui.rdSourceNet = new QRadioButton(QStringLiteral("网络版账套"), source);
    m_ui.rdSourceNet->setObjectName(QStringLiteral("rdSourceNet"));
    sg->addWidget(m_ui.rdSourceFile, 0, 0);
    sg->addWidget(m_ui.rdSourceNet, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("指定导入账套来源："), source), 1, 0, 1, 2);
    m_ui.txtImptSourceDB = field(QStringLiteral("txtImptSourceDB"), source);
    m_ui.btnImportFile = new QPushButton(QStringLiteral("浏览..."), source);
    m_ui.btnImportFile->setObjectName(QStringLiteral("btnImportFile"));
    sg->addWidget(m_ui.txtImptSourceDB, 2, 0, 1, 2);
    sg->addWidget(m_ui.btnImportFile, 2, 2);
    sg->setColumnStretch(1, 1);
    v->addWidget(source);
    v->addStretch(1);
    return page;
}

QWidget* frmDataSheetCfg::BuildFolderPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 16, 24, 16);
    m_ui.lblDBSaveTo = new QLabel(QStringLiteral("账套存储文件夹："), page);
    m_ui.lblDBSaveTo->setObjectName(QStringLiteral("lblDBSaveTo"));
    v->addWidget(m_ui.lblDBSaveTo);
    auto* row = new QHBoxLayout;
    m_ui.txtNewDBSaveTo = field(QStringLiteral("txtNewDBSaveTo"), page);
    m_ui.btnSheetSavePath = new QPushButton(QStringLiteral("浏览..."), page);
    m_ui.btnSheetSavePath->setObjectName(QStringLiteral("btnSheetSavePath"));
    row->addWidget(m_ui.txtNewDBSaveTo, 1);
    row->addWidget(m_ui.btnSheetSavePath);
    v->addLayout(row);
    m_ui.lblSaveToNote = wrapped(QString(), page);
    m_ui.lblSaveToNote->setObjectName(QStringLiteral("lblSaveToNote"));
    m_ui.lblSaveToNote->hide();
    v->addWidget(m_ui.lblSaveToNote);
    v->addSpacing(8);
    v->addWidget(new QLabel(QStringLiteral("账套描述："), page));
    m_ui.txtSheetRemark = field(QStringLiteral("txtSheetRemark"), page);
    v->addWidget(m_ui.txtSheetRemark);
    v->addSpacing(8);
    m_ui.chkIsPrivate = check(QStringLiteral("chkIsPrivate"), QStringLiteral("隐藏该账套"), page);
    m_ui.lblIsPrivate = wrapped(
        QStringLiteral(
            "隐藏该账套后，在账套管理器窗口将不可见。若要显示，请在向导完成后显示的“账套管理器窗口”"
            "同时按下 Alt + Ctrl + Shift + M 四键，具体详情请见“软件操作说明书”中第六章常见问题一节"
            "“如何隐藏账套”的说明。"),
        page);
    m_ui.lblIsPrivate->setObjectName(QStringLiteral("lblIsPrivate"));
    m_ui.chkIsPrivate->setVisible(false);
    m_ui.lblIsPrivate->setVisible(false);
    v->addWidget(m_ui.chkIsPrivate);
    v->addWidget(m_ui.lblIsPrivate);
    v->addStretch(1);
    return page;
}

QWidget* frmDataSheetCfg::BuildSummaryPage() {
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    g->setContentsMargins(24, 16, 24, 16);
    auto value = [page](const QString& name) {
        auto* l = new QLabel(page);
        l->setObjectName(name);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    m_ui.lblDetSheetType = value(QStringLiteral("lblDetSheetType"));
    m_ui.lblDetSheetName = value(QStringLiteral("lblDetSheetName"));
    m_ui.lblDetSheetSavePath = value(QStringLiteral("lblDetSheetSavePath"));
    m_ui.lblDetSheetRemark = value(QStringLiteral("lblDetSheetRemark"));
    m_ui.lblDetServerFile = value(QStringLiteral("lblDetServerFile"));
    g->addWidget(new QLabel(QStringLiteral("当前设置："), page), 0, 0, 1, 2);
    const struct {
        const char* label;
        QLabel* value;
    } rows[] = {{"账套类型：", m_ui.lblDetSheetType},
                {"账套名称：", m_ui.lblDetSheetName},
                {"存储位置：", m_ui.lblDetSheetSavePath},
                {"账套说明：", m_ui.lblDetSheetRemark},
                {"服务器账套：", m_ui.lblDetServerFile}};
    int r = 1;
    for (const auto& row : rows) {
        auto* l = new QLabel(QString::fromUtf8(row.label), page);
        l->setIndent(14);
        g->addWidget(l, r, 0, Qt::AlignTop);
        g->addWidget(row.value, r, 1);
        if (row.value == m_ui.lblDetServerFile) m_ui.lblDetServerFileCap = l;
        ++r;
    }
    m_ui.lblDetServerFileCap->setVisible(false);
    m_ui.lblDetServerFile->setVisible(false);
    g->setColumnStretch(1, 1);
    g->setRowStretch(r, 1);
    m_ui.lblCreateStatus = wrapped(
        QStringLiteral("要查看或更改任何账套设置，请单击\"上一步\"。单击\"取消\"退出向导。"), page);
    m_ui.lblCreateStatus->setObjectName(QStringLiteral("lblCreateStatus"));
    g->addWidget(m_ui.lblCreateStatus, r + 1, 0, 1, 2);
    m_ui.prgCreate = new QProgressBar(page);
    m_ui.prgCreate->setObjectName(QStringLiteral("prgCreate"));
    m_ui.prgCreate->setRange(0, 0);
    m_ui.prgCreate->hide();
    g->addWidget(m_ui.prgCreate, r + 2, 0, 1, 2);
    return page;
}

QWidget* frmDataSheetCfg::BuildDonePage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 24, 24, 16);
    m_ui.lblCreateOk = wrapped(QStringLiteral("账套 {0} 保存成功！存储路径: "), page);
    m_ui.lblCreateOk->setObjectName(QStringLiteral("lblCreateOk"));
    m_ui.lblCreateOk->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(m_ui.lblCreateOk);
    v->addSpacing(12);
    v->addWidget(wrapped(QStringLiteral("点击\"确定\"按钮后，该账套即可使用。"), page));
    v->addStretch(1);
    return page;
}

}  // namespace ds::ui
