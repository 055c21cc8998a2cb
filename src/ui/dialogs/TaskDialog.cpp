#include "ui/dialogs/TaskDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace ds::ui {
namespace {

struct CommonButton {
    int flag;
    const char* caption;
};
// Shown in this order, left to right, after any custom buttons.
constexpr CommonButton kCommonButtons[] = {
    {TaskButton::Ok, "确定"},    {TaskButton::Yes, "是"},      {TaskButton::No, "否"},
    {TaskButton::Retry, "重试"}, {TaskButton::Cancel, "取消"}, {TaskButton::Close, "关闭"},
};

QStyle::StandardPixmap pixmapFor(TaskIcon icon) {
    switch (icon) {
        case TaskIcon::Warning:
            return QStyle::SP_MessageBoxWarning;
        case TaskIcon::Error:
            return QStyle::SP_MessageBoxCritical;
        case TaskIcon::Information:
            return QStyle::SP_MessageBoxInformation;
        case TaskIcon::Shield:
            return QStyle::SP_VistaShield;
        case TaskIcon::None:
            break;
    }
    return QStyle::SP_CustomBase;
}

}  // namespace

TaskDialog::TaskDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TskDialog"));
    setMinimumWidth(380);
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignTop);
    top->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    m_instruction = new QLabel(this);
    m_instruction->setObjectName(QStringLiteral("mainInstruction"));
    m_instruction->setWordWrap(true);
    m_instruction->setStyleSheet(QStringLiteral("color: #003399; font-size: 12pt;"));
    texts->addWidget(m_instruction);
    m_content = new QLabel(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setWordWrap(true);
    m_content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_content);
    m_radioBox = new QWidget(this);
    m_radioLayout = new QVBoxLayout(m_radioBox);
    m_radioLayout->setContentsMargins(0, 4, 0, 0);
    m_radioGroup = new QButtonGroup(this);
    connect(m_radioGroup, &QButtonGroup::idClicked, this, &TaskDialog::radioButtonClicked);
    texts->addWidget(m_radioBox);
    texts->addStretch();
    top->addLayout(texts, 1);
    outer->addLayout(top, 1);

    m_expander = new QToolButton(this);
    m_expander->setObjectName(QStringLiteral("detailsExpander"));
    m_expander->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_expander->setArrowType(Qt::RightArrow);
    m_expander->setAutoRaise(true);
    m_expander->setCheckable(true);
    connect(m_expander, &QToolButton::toggled, this, &TaskDialog::setDetailsExpanded);
    outer->addWidget(m_expander);
    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("details"));
    m_details->setReadOnly(true);
    m_details->setMaximumHeight(120);
    outer->addWidget(m_details);

    auto* bottom = new QHBoxLayout;
    m_verify = new QCheckBox(this);
    m_verify->setObjectName(QStringLiteral("verification"));
    bottom->addWidget(m_verify);
    connect(m_verify, &QCheckBox::toggled, this, [this] { applyVerificationState(); });
    bottom->addStretch();
    m_buttonLayout = new QHBoxLayout;
    bottom->addLayout(m_buttonLayout);
    outer->addLayout(bottom);

    reset();
}

void TaskDialog::reset() {
    setWindowTitle(QString());
    setMainIcon(TaskIcon::None);
    m_instruction->clear();
    m_instruction->hide();
    m_content->clear();
    for (auto* r : std::as_const(m_radios)) delete r;
    m_radios.clear();
    m_radioBox->hide();
    for (auto* b : std::as_const(m_buttons)) delete b;
    m_buttons.clear();
    m_commonFlags = 0;
    m_defaultId = 0;
    m_hasAlternative = false;
    m_checkedContent.clear();
    m_uncheckedContent.clear();
    m_checkedDefault = m_uncheckedDefault = 0;
    m_verify->setText(QString());
    m_verify->setChecked(false);
    m_verify->hide();
    m_expander->setChecked(false);
    m_expander->hide();
    m_details->clear();
    m_details->hide();
}

void TaskDialog::setMainIcon(TaskIcon icon) {
    if (icon == TaskIcon::None) {
        m_icon->clear();
        m_icon->hide();
        return;
    }
    m_icon->setPixmap(style()->standardIcon(pixmapFor(icon), nullptr, this).pixmap(32, 32));
    m_icon->show();
}

void TaskDialog::setMainInstruction(const QString& text) {
    m_instruction->setText(text);
    m_instruction->setVisible(!text.isEmpty());
}

void TaskDialog::setContent(const QString& text) { m_content->setText(text); }

void TaskDialog::setCommonButtons(int flags) {
    m_commonFlags = flags;
    bool any = false;
    for (const auto& b : kCommonButtons) {
        if (flags & b.flag) {
            addButton(b.flag, QString::fromUtf8(b.caption), !any);
            any = true;
        }
    }
    if (!any && m_buttons.isEmpty()) addButton(TaskButton::Ok, QStringLiteral("确定"), true);
}

void TaskDialog::addButton(int id, const QString& caption, bool isDefault) {
    if (m_buttons.contains(id)) return;
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setDefault(isDefault);
    connect(b, &QPushButton::clicked, this, [this, id] {
        Q_EMIT buttonClicked(id);
        done(id);
    });
    m_buttons.insert(id, b);
    m_buttonLayout->addWidget(b);
}

void TaskDialog::addRadioButton(int id, const QString& caption) {
    auto* r = new QRadioButton(caption, m_radioBox);
    r->setObjectName(QStringLiteral("radio%1").arg(id));
    m_radioGroup->addButton(r, id);
    m_radioLayout->addWidget(r);
    m_radios.insert(id, r);
    m_radioBox->show();
}

void TaskDialog::setDefaultRadioButton(int id) {
    if (auto* r = m_radios.value(id)) r->setChecked(true);
}

void TaskDialog::addCustomButton(int id, const QString& caption) {
    // Custom buttons stand before the common ones; the first one is the default.
    const bool first = m_buttons.isEmpty();
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setDefault(first);
    connect(b, &QPushButton::clicked, this, [this, id] {
        Q_EMIT buttonClicked(id);
        done(id);
    });
    m_buttons.insert(id, b);
    m_buttonLayout->insertWidget(m_buttonLayout->count(), b);
}

void TaskDialog::setDefaultButton(int id) {
    auto* chosen = qobject_cast<QPushButton*>(m_buttons.value(id));
    if (!chosen) return;
    for (auto* b : std::as_const(m_buttons))
        if (auto* p = qobject_cast<QPushButton*>(b)) p->setDefault(p == chosen);
    m_defaultId = id;
}

void TaskDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A focused push button takes Enter for itself, so the default one gets the focus.
    if (auto* b = m_buttons.value(m_defaultId)) b->setFocus(Qt::OtherFocusReason);
}

void TaskDialog::setVerification(const QString& text, bool checked) {
    m_verify->setText(text);
    m_verify->setChecked(checked);
    m_verify->setVisible(!text.trimmed().isEmpty());
}

void TaskDialog::setUncheckedAlternative(const QString& content, int defaultId) {
    m_hasAlternative = !content.isEmpty() || defaultId != 0;
    if (!m_hasAlternative) return;
    m_checkedContent = m_content->text();
    m_uncheckedContent = content.isEmpty() ? m_checkedContent : content;
    if (m_defaultId == 0) {
        // No default named: the one the buttons were given.
        for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
            if (auto* p = qobject_cast<QPushButton*>(it.value()); p && p->isDefault())
                m_defaultId = it.key();
    }
    m_checkedDefault = m_defaultId;
    m_uncheckedDefault = defaultId != 0 ? defaultId : m_defaultId;
    applyVerificationState();
}

void TaskDialog::applyVerificationState() {
    if (!m_hasAlternative) return;
    const bool checked = m_verify->isChecked();
    m_content->setText(checked ? m_checkedContent : m_uncheckedContent);
    const int id = checked ? m_checkedDefault : m_uncheckedDefault;
    if (id == m_defaultId) return;
    setDefaultButton(id);
    // A button that held the focus would still take Enter for itself.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isVisible())
        if (auto* b = m_buttons.value(id)) b->setFocus(Qt::OtherFocusReason);
}

void TaskDialog::setExpandedInformation(const QString& label, const QString& text) {
    m_expander->setText(label);
    m_details->setPlainText(text);
    m_expander->show();
    setDetailsExpanded(false);
}

void TaskDialog::setDetailsExpanded(bool expanded) {
    if (m_expander->isChecked() != expanded) m_expander->setChecked(expanded);
    m_expander->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_details->setVisible(expanded && !m_expander->isHidden());
}

QWidget* TaskDialog::detailsArea() const { return m_expander->isHidden() ? nullptr : m_details; }

bool TaskDialog::isVerificationChecked() const { return m_verify->isChecked(); }

void TaskDialog::reject() {
    // Esc or the window's close box count as Cancel only when the dialog offers Cancel.
    if (m_commonFlags & TaskButton::Cancel) {
        Q_EMIT buttonClicked(TaskButton::Cancel);
        done(TaskButton::Cancel);
        return;
    }
    if (m_buttons.size() == 1 && m_buttons.contains(TaskButton::Ok)) {
        Q_EMIT buttonClicked(TaskButton::Ok);
        done(TaskButton::Ok);
        return;
    }
    done(0);
}

}  // namespace ds::ui
