#include "ui/dialogs/frmClearDataSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/host/UIViewUtily.h"

namespace ds::ui {

frmClearDataSheet::frmClearDataSheet(const QString& sheetName, QWidget* owner)
    : QDialog(owner), m_sheetName(sheetName.trimmed()) {
    setObjectName(QStringLiteral("frmClearDataSheet"));
    setWindowTitle(QStringLiteral("清空数据"));
    auto* layout = new QVBoxLayout(this);

    lblWarning = new QLabel(this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    lblWarning->setText(
        QStringLiteral("将清空账套“") + m_sheetName +
        QStringLiteral("”的全部业务数据：各类单据及其明细、库存记录、借货单与还货单、订单。"
                       "\n\n商品及分类、客户、供应商、仓库、最近进价与售价、系统设置、操作员及其"
                       "权限、打印设置保持不变。\n\n清空前会先写入一份经过校验的备份；清空过程中"
                       "该账套不能被其他程序使用。"));
    layout->addWidget(lblWarning);

    chkOpeningStock =
        new QCheckBox(QStringLiteral("将当前库存（含借出未还的货品）转为期初库存"), this);
    chkOpeningStock->setObjectName(QStringLiteral("chkOpeningStock"));
    chkOpeningStock->setChecked(true);
    layout->addWidget(chkOpeningStock);

    lblConfirm = new QLabel(
        QStringLiteral("请输入账套名称“") + m_sheetName + QStringLiteral("”以确认清空："), this);
    lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
    lblConfirm->setWordWrap(true);
    layout->addWidget(lblConfirm);
    txtConfirmName = new QLineEdit(this);
    txtConfirmName->setObjectName(QStringLiteral("txtConfirmName"));
    layout->addWidget(txtConfirmName);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("清空"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setEnabled(false);
    btnOk->setDefault(true);  // disabled, so Enter does nothing, until the name is typed
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(txtConfirmName, &QLineEdit::textChanged, this, [this] { txtConfirmName_Change(); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(twips(7200));
    // The name is what the user has to type: the dialog opens with the cursor in its field.
    txtConfirmName->setFocus(Qt::OtherFocusReason);
}

// Only the exact name (blanks around it aside) confirms; Enter clears once it is typed.
void frmClearDataSheet::txtConfirmName_Change() { btnOk->setEnabled(IsNameConfirmed()); }

bool frmClearDataSheet::IsNameConfirmed() const {
    return !m_sheetName.isEmpty() && txtConfirmName->text().trimmed() == m_sheetName;
}

void frmClearDataSheet::accept() {
    if (IsNameConfirmed()) QDialog::accept();
}

bool frmClearDataSheet::IsOpeningStockChecked() const { return chkOpeningStock->isChecked(); }

void frmClearDataSheet::ViewUpdate() {
    if (!gUIViewUtily) return;
    gUIViewUtily->SetBuutonLayout({nullptr, btnOk, btnCancel});
    gUIViewUtily->UIViewUpdate(this);
}

}  // namespace ds::ui
