#pragma once
// A large push button whose caption is a small layout markup: an image and a bold coloured
// title side by side, two one-pixel rules, and a wrapped description. The markup names images
// by id from the shared icon store.
#include <QMap>
#include <QPixmap>
#include <QPushButton>

class QFrame;
class QLabel;

namespace ds::ui {

// The user-interface library's shared icon store: images registered by numeric id.
class IconStore {
  public:
    static void add(int id, const QPixmap& pixmap);
    static QPixmap get(int id);
    static void clear();
};

class MarkupButton : public QPushButton {
    Q_OBJECT
  public:
    explicit MarkupButton(QWidget* parent = nullptr);

    void setMarkupEnabled(bool on) { m_markupEnabled = on; }
    // Takes the caption; with markup switched on it is parsed and laid out.
    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }

    // The parsed parts, for tests.
    QString titleText() const;
    QString descriptionText() const;
    int imageId() const { return m_imageId; }

  private:
    QString m_caption;
    bool m_markupEnabled = false;
    int m_imageId = 0;
    QLabel* m_image = nullptr;
    QLabel* m_title = nullptr;
    QFrame* m_rule1 = nullptr;
    QFrame* m_rule2 = nullptr;
    QLabel* m_description = nullptr;
};

}  // namespace ds::ui
