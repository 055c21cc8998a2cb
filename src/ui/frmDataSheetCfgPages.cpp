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
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/frmDataSheetCfg.h"
#include "ui/modCommon.h"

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
    tbStep->setTabText(page, caption);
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
    lblTitle = new QLabel(header);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont tf = lblTitle->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.15);
    lblTitle->setFont(tf);
    lblSmlTitle = wrapped(QString(), header);
    lblSmlTitle->setObjectName(QStringLiteral("lblSmlTitle"));
    lblSmlTitle->setContentsMargins(14, 0, 0, 0);
    hl->addWidget(lblTitle);
    hl->addWidget(lblSmlTitle);
    root->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    root->addWidget(line);

    tbStep = new QTabWidget(this);
    tbStep->setObjectName(QStringLiteral("tbStep"));
    tbStep->setDocumentMode(true);
    for (int i = 0; i < WizardPage::Count; ++i) m_pageDesc << QString();
    tbStep->addTab(BuildTemplatePage(), QString());
    tbStep->addTab(BuildSheetPage(), QString());
    tbStep->addTab(BuildOptionsPage(), QString());
    tbStep->addTab(BuildImportPage(), QString());
    tbStep->addTab(BuildFolderPage(), QString());
    tbStep->addTab(BuildSummaryPage(), QString());
    tbStep->addTab(BuildDonePage(), QString());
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
    root->addWidget(tbStep, 1);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("picBottom"));
    bottom->setFrameShape(QFrame::NoFrame);
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(12, 8, 12, 10);
    btnHelp = new QPushButton(QStringLiteral("帮助"), bottom);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnBefore = new QPushButton(QStringLiteral("< 上一步(&B)"), bottom);
    btnBefore->setObjectName(QStringLiteral("btnBefore"));
    btnNext = new QPushButton(QStringLiteral("下一步(&N) >"), bottom);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), bottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOk = new QPushButton(QStringLiteral("确定"), bottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    bl->addWidget(btnHelp);
    bl->addStretch(1);
    bl->addWidget(btnBefore);
    bl->addWidget(btnNext);
    bl->addSpacing(8);
    bl->addWidget(btnCancel);
    bl->addWidget(btnOk);
    auto* line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    root->addWidget(line2);
    root->addWidget(bottom);
}

QWidget* frmDataSheetCfg::BuildTemplatePage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 16, 24, 16);
    v->addWidget(new QLabel(QStringLiteral("账套模板存储位置："), page));
    auto* row = new QHBoxLayout;
    txtTmplFilePath = field(QStringLiteral("txtTmplFilePath"), page);
    btnTmplFileLocate = new QPushButton(QStringLiteral("浏览..."), page);
    btnTmplFileLocate->setObjectName(QStringLiteral("btnTmplFileLocate"));
    row->addWidget(txtTmplFilePath, 1);
    row->addWidget(btnTmplFileLocate);
    v->addLayout(row);
    lblTmplFileTip1 = wrapped(
        QStringLiteral("您必须指定一个有效的账套模板文件。该文件是创建新账套的基础。默认情况下，"
                       "该模板文件存储在 {0} 除非您知道怎么做，否则不要修改此默认值。"),
        page);
    lblTmplFileTip1->setObjectName(QStringLiteral("lblTmplFileTip1"));
    v->addWidget(lblTmplFileTip1);

    picTmplFileWar = new QFrame(page);
    picTmplFileWar->setObjectName(QStringLiteral("picTmplFileWar"));
    auto* w = new QVBoxLayout(picTmplFileWar);
    auto* head = new QLabel(QStringLiteral("无效的账套模板文件！"), picTmplFileWar);
    QFont bf = head->font();
    bf.setBold(true);
    head->setFont(bf);
    head->setStyleSheet(QStringLiteral("color: #c00000;"));
    w->addWidget(head);
    w->addWidget(
        wrapped(QStringLiteral(
                    "如果不指定有效的账套模板，则无法继续。您需要指定文件扩展名为 .ztt 的文件。"),
                picTmplFileWar));
    picTmplFileWar->setVisible(false);
    v->addWidget(picTmplFileWar);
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
        lblRequired << l;
        return l;
    };

    fraSheetInfo = new QGroupBox(QStringLiteral("账套信息"), page);
    auto* sg = new QGridLayout(fraSheetInfo);
    txtSheetCode = field(QStringLiteral("txtSheetCode"), fraSheetInfo);
    txtSheetName = field(QStringLiteral("txtSheetName"), fraSheetInfo);
    sg->addWidget(new QLabel(QStringLiteral("账套代号："), fraSheetInfo), 0, 0);
    sg->addWidget(txtSheetCode, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("账套名称："), fraSheetInfo), 0, 3);
    sg->addWidget(txtSheetName, 0, 4);
    sg->addWidget(required(fraSheetInfo), 0, 5);
    v->addWidget(fraSheetInfo);

    fraBizInfo = new QGroupBox(QStringLiteral("企业信息"), page);
    auto* g = new QGridLayout(fraBizInfo);
    txtSheetCompany = field(QStringLiteral("txtSheetCompany"), fraBizInfo);
    txtBizEngName = field(QStringLiteral("txtBizEngName"), fraBizInfo);
    txtBizLegalMan = field(QStringLiteral("txtBizLegalMan"), fraBizInfo);
    txtBizTrade = new QLabel(Bussiness::DefaultTrade(), fraBizInfo);
    txtBizTrade->setObjectName(QStringLiteral("txtBizTrade"));
    txtBizRegisterCode = field(QStringLiteral("txtBizRegisterCode"), fraBizInfo);
    txtBizBank = field(QStringLiteral("txtBizBank"), fraBizInfo);
    txtBizBankCode = field(QStringLiteral("txtBizBankCode"), fraBizInfo);
    txtBizTaxCode = field(QStringLiteral("txtBizTaxCode"), fraBizInfo);
    txtBizAddress = field(QStringLiteral("txtBizAddress"), fraBizInfo);
    txtBizZipCode = field(QStringLiteral("txtBizZipCode"), fraBizInfo);
    txtBizTel = field(QStringLiteral("txtBizTel"), fraBizInfo);
    txtBizFax = field(QStringLiteral("txtBizFax"), fraBizInfo);
    txtBizEmail = field(QStringLiteral("txtBizEmail"), fraBizInfo);
    txtBizGetGoodsAddr = field(QStringLiteral("txtBizGetGoodsAddr"), fraBizInfo);

    g->addWidget(new QLabel(QStringLiteral("企业名称："), fraBizInfo), 0, 0);
    g->addWidget(txtSheetCompany, 0, 1, 1, 4);
    g->addWidget(required(fraBizInfo), 0, 5);
    g->addWidget(new QLabel(QStringLiteral("英文名称："), fraBizInfo), 1, 0);
    g->addWidget(txtBizEngName, 1, 1, 1, 4);
    const struct {
        const char* label;
        QWidget* control;
    } pairs[] = {{"法人代表：", txtBizLegalMan},
                 {"所属行业： ", txtBizTrade},
                 {"经营许可号：", txtBizRegisterCode},
                 {"开户银行：", txtBizBank},
                 {"银行账号：", txtBizBankCode},
                 {"纳税账号：", txtBizTaxCode},
                 {"通信地址：", txtBizAddress},
                 {"邮政编码：", txtBizZipCode},
                 {"联系电话：", txtBizTel},
                 {"传    真：", txtBizFax},
                 {"电子邮箱：", txtBizEmail},
                 {"收货地址：", txtBizGetGoodsAddr}};
    int r = 2;
    int c = 0;
    for (const auto& p : pairs) {
        g->addWidget(new QLabel(QString::fromUtf8(p.label), fraBizInfo), r, c);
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
    v->addWidget(fraBizInfo);
    v->addStretch(1);
    return page;
}

QWidget* frmDataSheetCfg::BuildOptionsPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 8, 16, 8);

    fraDecimal = new QGroupBox(QStringLiteral("小数点精度设置"), page);
    auto* dg = new QGridLayout(fraDecimal);
    cmbQuantity =
        digits(QStringLiteral("cmbQuantity"), QStringLiteral("DotQuantity"), 4, fraDecimal);
    cmbPrice = digits(QStringLiteral("cmbPrice"), QStringLiteral("DotPrice"), 10, fraDecimal);
    cmbSumtotal =
        digits(QStringLiteral("cmbSumtotal"), QStringLiteral("DotSumtotal"), 10, fraDecimal);
    const struct {
        const char* label;
        QComboBox* combo;
    } combos[] = {{"数量：", cmbQuantity}, {"单价：", cmbPrice}, {"金额：", cmbSumtotal}};
    int r = 0;
    for (const auto& c : combos) {
        dg->addWidget(new QLabel(QString::fromUtf8(c.label), fraDecimal), r, 0);
        dg->addWidget(new QLabel(QStringLiteral("精确到小数点后"), fraDecimal), r, 1);
        dg->addWidget(c.combo, r, 2);
        ++r;
    }
    dg->setColumnStretch(3, 1);
    v->addWidget(fraDecimal);

    fraOthers = new QGroupBox(QStringLiteral("其他选项"), page);
    auto* og = new QGridLayout(fraOthers);
    chkSubtractive =
        check(QStringLiteral("chkSubtractive"), QStringLiteral("允许零库存出库"), fraOthers);
    chkSubtractive->setProperty("optionCode", QStringLiteral("store_Subtractive"));
    chkSetTole =
        check(QStringLiteral("chkSetTole"), QStringLiteral("结算时允许的金额最小误差"), fraOthers);
    txtSetTole = field(QStringLiteral("txtSetTole"), fraOthers);
    txtSetTole->setProperty("optionCode", QStringLiteral("SettlementTolerance"));
    txtSetTole->setMaximumWidth(100);
    og->addWidget(chkSubtractive, 0, 0, 1, 3);
    og->addWidget(chkSetTole, 1, 0);
    og->addWidget(txtSetTole, 1, 1);
    og->addWidget(new QLabel(QStringLiteral("单位:(元)"), fraOthers), 1, 2);
    og->setColumnStretch(3, 1);
    v->addWidget(fraOthers);

    fraWarning = new QGroupBox(QStringLiteral("预警设置"), page);
    auto* wv = new QVBoxLayout(fraWarning);
    chkStoExp =
        check(QStringLiteral("chkStoExp"), QStringLiteral("开启库存效期预警功能。"), fraWarning);
    chkStoExp->setProperty("optionCode", QStringLiteral("event_Sto_Exp_Warning"));
    chkStoOver =
        check(QStringLiteral("chkStoOver"),
              QStringLiteral("开启库存高限报警功能。(如果库存数量高于设定的最高库存，则预警提醒)"),
              fraWarning);
    chkStoOver->setProperty("optionCode", QStringLiteral("event_Sto_Over"));
    chkStoBelow =
        check(QStringLiteral("chkStoBelow"),
              QStringLiteral("开启库存低限报警功能。(如果库存数量低于设定的最低库存，则预警提醒)"),
              fraWarning);
    chkStoBelow->setProperty("optionCode", QStringLiteral("event_Sto_Below"));
    wv->addWidget(chkStoExp);
    wv->addWidget(chkStoOver);
    wv->addWidget(chkStoBelow);
    v->addWidget(fraWarning);
    v->addStretch(1);
    return page;
}

QWidget* frmDataSheetCfg::BuildImportPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 8, 16, 8);

    auto* items = new QGroupBox(QStringLiteral("导入数据项"), page);
    auto* g = new QGridLayout(items);
    chkImptPro = check(QStringLiteral("chkImptPro"), QStringLiteral("导入产品基础资料"), items);
    chkImptCus = check(QStringLiteral("chkImptCus"), QStringLiteral("导入客户基础资料"), items);
    chkImptSup = check(QStringLiteral("chkImptSup"), QStringLiteral("导入供货商基础资料"), items);
    chkImptStock = check(QStringLiteral("chkImptStock"), QStringLiteral("导入库存数据"), items);
    chkImptInPrice =
        check(QStringLiteral("chkImptInPrice"), QStringLiteral("包括“上次采购交易价”"), items);
    chkImptOutPrice =
        check(QStringLiteral("chkImptOutPrice"), QStringLiteral("包括“上次销售交易价”"), items);
    chkImptSysSet =
        check(QStringLiteral("chkImptSysSet"), QStringLiteral("导入相关系统设置"), items);
    chkImptPrint = check(QStringLiteral("chkImptPrint"),
                         QStringLiteral("导入打印格式设置，包括打印模板"), items);
    auto note = [items](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), items);
        l->setIndent(20);
        l->setStyleSheet(QStringLiteral("color: #606060;"));
        return l;
    };
    g->addWidget(chkImptPro, 0, 0);
    g->addWidget(chkImptCus, 0, 1);
    g->addWidget(chkImptSup, 1, 0);
    g->addWidget(chkImptStock, 1, 1);
    g->addWidget(chkImptInPrice, 2, 0, 1, 2);
    g->addWidget(note("与所有供货商发生的上次采购进价"), 3, 0, 1, 2);
    g->addWidget(chkImptOutPrice, 4, 0, 1, 2);
    g->addWidget(note("与所有客户发生的上次销售单价"), 5, 0, 1, 2);
    g->addWidget(chkImptSysSet, 6, 0, 1, 2);
    g->addWidget(note("从指定账套中导入“系统设置”及操作员和权限设置"), 7, 0, 1, 2);
    g->addWidget(chkImptPrint, 8, 0, 1, 2);
    g->addWidget(note("从指定账套中导入所有打印设置，包括打印格式等"), 9, 0, 1, 2);
    v->addWidget(items);

    auto* source = new QGroupBox(QStringLiteral("数据来源"), page);
    auto* sg = new QGridLayout(source);
    // The network-edition source is never offered: the file kind is always in force.
    rdSourceFile = new QRadioButton(QStringLiteral("账套文件"), source);
    rdSourceFile->setObjectName(QStringLiteral("rdSourceFile"));
    rdSourceNet = new QRadioButton(QStringLiteral("网络版账套"), source);
    rdSourceNet->setObjectName(QStringLiteral("rdSourceNet"));
    sg->addWidget(rdSourceFile, 0, 0);
    sg->addWidget(rdSourceNet, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("指定导入账套来源："), source), 1, 0, 1, 2);
    txtImptSourceDB = field(QStringLiteral("txtImptSourceDB"), source);
    btnImportFile = new QPushButton(QStringLiteral("浏览..."), source);
    btnImportFile->setObjectName(QStringLiteral("btnImportFile"));
    sg->addWidget(txtImptSourceDB, 2, 0, 1, 2);
    sg->addWidget(btnImportFile, 2, 2);
    sg->setColumnStretch(1, 1);
    v->addWidget(source);
    v->addStretch(1);
    return page;
}

QWidget* frmDataSheetCfg::BuildFolderPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 16, 24, 16);
    lblDBSaveTo = new QLabel(QStringLiteral("账套存储文件夹："), page);
    lblDBSaveTo->setObjectName(QStringLiteral("lblDBSaveTo"));
    v->addWidget(lblDBSaveTo);
    auto* row = new QHBoxLayout;
    txtNewDBSaveTo = field(QStringLiteral("txtNewDBSaveTo"), page);
    btnSheetSavePath = new QPushButton(QStringLiteral("浏览..."), page);
    btnSheetSavePath->setObjectName(QStringLiteral("btnSheetSavePath"));
    row->addWidget(txtNewDBSaveTo, 1);
    row->addWidget(btnSheetSavePath);
    v->addLayout(row);
    v->addSpacing(8);
    v->addWidget(new QLabel(QStringLiteral("账套描述："), page));
    txtSheetRemark = field(QStringLiteral("txtSheetRemark"), page);
    v->addWidget(txtSheetRemark);
    v->addSpacing(8);
    chkIsPrivate = check(QStringLiteral("chkIsPrivate"), QStringLiteral("隐藏该账套"), page);
    lblIsPrivate = wrapped(
        QStringLiteral(
            "隐藏该账套后，在账套管理器窗口将不可见。若要显示，请在向导完成后显示的“账套管理器窗口”"
            "同时按下 Alt + Ctrl + Shift + M 四键，具体详情请见“软件操作说明书”中第六章常见问题一节"
            "“如何隐藏账套”的说明。"),
        page);
    lblIsPrivate->setObjectName(QStringLiteral("lblIsPrivate"));
    chkIsPrivate->setVisible(false);
    lblIsPrivate->setVisible(false);
    v->addWidget(chkIsPrivate);
    v->addWidget(lblIsPrivate);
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
    lblDetSheetType = value(QStringLiteral("lblDetSheetType"));
    lblDetSheetName = value(QStringLiteral("lblDetSheetName"));
    lblDetSheetSavePath = value(QStringLiteral("lblDetSheetSavePath"));
    lblDetSheetRemark = value(QStringLiteral("lblDetSheetRemark"));
    lblDetServerFile = value(QStringLiteral("lblDetServerFile"));
    g->addWidget(new QLabel(QStringLiteral("当前设置："), page), 0, 0, 1, 2);
    const struct {
        const char* label;
        QLabel* value;
    } rows[] = {{"账套类型：", lblDetSheetType},
                {"账套名称：", lblDetSheetName},
                {"存储位置：", lblDetSheetSavePath},
                {"账套说明：", lblDetSheetRemark},
                {"服务器账套：", lblDetServerFile}};
    int r = 1;
    for (const auto& row : rows) {
        auto* l = new QLabel(QString::fromUtf8(row.label), page);
        l->setIndent(14);
        g->addWidget(l, r, 0, Qt::AlignTop);
        g->addWidget(row.value, r, 1);
        if (row.value == lblDetServerFile) lblDetServerFileCap = l;
        ++r;
    }
    lblDetServerFileCap->setVisible(false);
    lblDetServerFile->setVisible(false);
    g->setColumnStretch(1, 1);
    g->setRowStretch(r, 1);
    lblCreateStatus = wrapped(
        QStringLiteral("要查看或更改任何账套设置，请单击\"上一步\"。单击\"取消\"退出向导。"), page);
    lblCreateStatus->setObjectName(QStringLiteral("lblCreateStatus"));
    g->addWidget(lblCreateStatus, r + 1, 0, 1, 2);
    prgCreate = new QProgressBar(page);
    prgCreate->setObjectName(QStringLiteral("prgCreate"));
    prgCreate->setRange(0, 0);
    prgCreate->hide();
    g->addWidget(prgCreate, r + 2, 0, 1, 2);
    return page;
}

QWidget* frmDataSheetCfg::BuildDonePage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 24, 24, 16);
    lblCreateOk = wrapped(QStringLiteral("账套 {0} 保存成功！存储路径: "), page);
    lblCreateOk->setObjectName(QStringLiteral("lblCreateOk"));
    lblCreateOk->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(lblCreateOk);
    v->addSpacing(12);
    v->addWidget(wrapped(QStringLiteral("点击\"确定\"按钮后，该账套即可使用。"), page));
    v->addStretch(1);
    return page;
}

}  // namespace ds::ui
