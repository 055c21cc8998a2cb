#pragma once
// The banner the list window shows at its start while failed scheduled runs (backup, second
// copy, restore drill) are not acknowledged: a red strip under the title with the newest failure
// (all of them on hovering) and "知道了", which acknowledges what it showed and hides it.
#include <QFrame>

#include "records/RunAlerts.h"

class QLabel;
class QPushButton;

namespace ds::ui {

class RunAlertBanner : public QFrame {
    Q_OBJECT
  public:
    explicit RunAlertBanner(QWidget* parent);

    // Reads the pending alerts; shows itself when there are any, else stays hidden.
    void LoadPending();
    // "知道了": the alerts shown are acknowledged (later ones stay) and the banner hides.
    void Acknowledge();

    QLabel* lblText = nullptr;
    QPushButton* btnAcknowledge = nullptr;

  Q_SIGNALS:
    void acknowledged();

  private:
    qint64 m_shownUpTo = 0;
};

}  // namespace ds::ui
