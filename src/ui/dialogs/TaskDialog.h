#pragma once
// The task dialog: window title, main instruction, content, main icon, common buttons, custom
// buttons, radio buttons, a verification check box and an expandable details area. It only
// shows and reports clicks by id; UIMsgBox turns the clicks into results.
#include <QDialog>
#include <QMap>

#include "platform/UserHost.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace ds::ui {

class TaskDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TaskDialog(QWidget* parent = nullptr);

    // Back to an empty dialog: no texts, no buttons, no radios, no check box, no details.
    void reset();

    void setMainIcon(TaskIcon icon);
    void setMainInstruction(const QString& text);
    void setContent(const QString& text);
    // Common buttons from their flags (TaskButton::*); none at all shows OK.
    void setCommonButtons(int flags);
    void addRadioButton(int id, const QString& caption);
    void setDefaultRadioButton(int id);
    void addCustomButton(int id, const QString& caption);
    // The button Enter presses (a common-button flag or a custom button's id), given the focus
    // when the dialog shows; without one, the first button.
    void setDefaultButton(int id);
    void setVerification(const QString& text, bool checked);
    // While the verification box is unticked the content reads `content` and Enter presses
    // `defaultId` (empty / 0: unchanged); ticking it again brings back the first ones. Called
    // after the content, the buttons and the default button are set.
    void setUncheckedAlternative(const QString& content, int defaultId);
    void setExpandedInformation(const QString& label, const QString& text);

    bool isVerificationChecked() const;

    // For tests and the screenshot tool.
    QAbstractButton* button(int id) const { return m_buttons.value(id); }
    QRadioButton* radioButton(int id) const { return m_radios.value(id); }
    QCheckBox* verificationBox() const { return m_verify; }
    QWidget* detailsArea() const;
    void setDetailsExpanded(bool expanded);

  Q_SIGNALS:
    // A common button (its flag) or a custom button (its id) was clicked.
    void buttonClicked(int id);
    void radioButtonClicked(int id);

  protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

  private:
    void addButton(int id, const QString& caption, bool isDefault);
    void applyVerificationState();

    QLabel* m_icon = nullptr;
    QLabel* m_instruction = nullptr;
    QLabel* m_content = nullptr;
    QWidget* m_radioBox = nullptr;
    QVBoxLayout* m_radioLayout = nullptr;
    QButtonGroup* m_radioGroup = nullptr;
    QCheckBox* m_verify = nullptr;
    QToolButton* m_expander = nullptr;
    QPlainTextEdit* m_details = nullptr;
    QHBoxLayout* m_buttonLayout = nullptr;
    QMap<int, QAbstractButton*> m_buttons;
    QMap<int, QRadioButton*> m_radios;
    int m_commonFlags = 0;
    int m_defaultId = 0;
    // The content and default button for each state of the verification box.
    QString m_checkedContent, m_uncheckedContent;
    int m_checkedDefault = 0, m_uncheckedDefault = 0;
    bool m_hasAlternative = false;
};

}  // namespace ds::ui
