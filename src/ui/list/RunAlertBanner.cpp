#include "ui/list/RunAlertBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ds::ui {

RunAlertBanner::RunAlertBanner(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("RunAlertBanner"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xfd, 0xe2, 0xe1));
    pal.setColor(QPalette::WindowText, QColor(0x8a, 0x10, 0x10));
    setPalette(pal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 4, 2);
    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblRunAlert"));
    lblText->setTextFormat(Qt::PlainText);
    row->addWidget(lblText, 1);
    btnAcknowledge = new QPushButton(QStringLiteral("知道了"), this);
    btnAcknowledge->setObjectName(QStringLiteral("btnAcknowledgeRunAlert"));
    row->addWidget(btnAcknowledge);
    connect(btnAcknowledge, &QPushButton::clicked, this, [this] { Acknowledge(); });
    hide();
}

void RunAlertBanner::LoadPending() {
    const auto alerts = records::RunAlerts::Pending();
    if (alerts.empty()) {
        hide();
        return;
    }
    m_shownUpTo = alerts.back().id;
    // The newest on the strip, every one of them on hovering.
    const records::RunAlert& newest = alerts.back();
    QString text = records::RunAlerts::BannerText({newest}).section(QLatin1Char('\n'), 0, 0);
    if (alerts.size() > 1)
        text = QStringLiteral("自动运行有 %1 次失败。最近一次：").arg(alerts.size()) + text;
    lblText->setText(text);
    lblText->setToolTip(records::RunAlerts::BannerText(alerts));
    show();
    raise();
}

void RunAlertBanner::Acknowledge() {
    if (m_shownUpTo > 0) records::RunAlerts::Acknowledge(m_shownUpTo);
    m_shownUpTo = 0;
    hide();
    Q_EMIT acknowledged();
}

}  // namespace ds::ui
