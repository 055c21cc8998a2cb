#include "ui/dialogs/MarkupButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace ds::ui {
namespace {
QMap<int, QPixmap>& store() {
    static QMap<int, QPixmap> s;
    return s;
}

QString firstMatch(const QString& text, const QString& pattern, int group = 1) {
    const auto m =
        QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(text);
    return m.hasMatch() ? m.captured(group) : QString();
}
}  // namespace

void IconStore::add(int id, const QPixmap& pixmap) { store().insert(id, pixmap); }
QPixmap IconStore::get(int id) { return store().value(id); }
void IconStore::clear() { store().clear(); }

MarkupButton::MarkupButton(QWidget* parent) : QPushButton(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 4);
    outer->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(1, 7, 0, 3);
    m_image = new QLabel(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("markupTitle"));
    head->addWidget(m_image);
    head->addSpacing(3);
    head->addWidget(m_title, 1);
    outer->addLayout(head);
    m_rule1 = new QFrame(this);
    m_rule2 = new QFrame(this);
    for (auto* r : {m_rule1, m_rule2}) {
        r->setFixedHeight(1);
        r->setAutoFillBackground(true);
        outer->addWidget(r);
    }
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("markupDescription"));
    m_description->setWordWrap(true);
    m_description->setContentsMargins(9, 6, 3, 7);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    outer->addWidget(m_description, 1);
    // The parts are drawing only: clicks belong to the button.
    for (QWidget* w : findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MarkupButton::setCaption(const QString& caption) {
    m_caption = caption;
    const bool markup = m_markupEnabled && caption.trimmed().startsWith(QLatin1Char('<'));
    for (QWidget* w : {static_cast<QWidget*>(m_image), static_cast<QWidget*>(m_title),
                       static_cast<QWidget*>(m_rule1), static_cast<QWidget*>(m_rule2),
                       static_cast<QWidget*>(m_description)})
        w->setVisible(markup);
    if (!markup) {
        setText(caption);
        return;
    }
    setText(QString());

    m_imageId = firstMatch(caption, QStringLiteral("<Image Source='([^']*)'")).toInt();
    const QPixmap pm = IconStore::get(m_imageId);
    m_image->setPixmap(
        pm.isNull() ? QPixmap() : pm.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_image->setVisible(!pm.isNull());

    const QString colour =
        firstMatch(caption, QStringLiteral("<Run Foreground='([^']*)'>")).toLower();
    m_title->setText(firstMatch(caption, QStringLiteral("<Run[^>]*>(.*?)</Run>")));
    QFont tf = font();
    tf.setBold(caption.contains(QStringLiteral("FontWeight='Bold'")));
    tf.setPointSizeF(tf.pointSizeF() * 1.15);
    m_title->setFont(tf);
    m_title->setStyleSheet(
        QStringLiteral("color: %1;").arg(colour.isEmpty() ? QStringLiteral("black") : colour));

    const QRegularExpression border(QStringLiteral("<Border[^>]*Background='([^']*)'"));
    auto it = border.globalMatch(caption);
    QFrame* rules[] = {m_rule1, m_rule2};
    for (QFrame* r : rules) {
        const QString c = it.hasNext() ? it.next().captured(1) : QStringLiteral("#9ebbdd");
        r->setStyleSheet(QStringLiteral("background-color: %1;").arg(c));
    }

    m_description->setText(
        firstMatch(caption, QStringLiteral("TextWrapping='Wrap'>(.*?)</TextBlock>")));
}

QString MarkupButton::titleText() const { return m_title->text(); }
QString MarkupButton::descriptionText() const { return m_description->text(); }

}  // namespace ds::ui
