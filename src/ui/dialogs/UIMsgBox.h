#pragma once
// A message on the task dialog: configures the dialog from the twelve message arguments, shows
// it modally and keeps what the user clicked. One instance per message.
#include <QObject>

#include "platform/UserHost.h"

namespace ds::ui {

class TaskDialog;

class UIMsgBox : public QObject {
    Q_OBJECT
  public:
    // Radio ids are RadioIdBase + 1-based position, custom button ids CustomButtonIdBase +
    // position.
    int ClickedRdButtonID = 0;
    int ClickedCustomerButtonID = 0;
    int ClickedMsgButtonID = 0;
    bool ClieckedCheckBox = false;

    // Returns at once, every result 0, when no dialog is given.
    void ShowMessageBox(TaskDialog* dialog, const TaskDialogRequest& request);

    MsgBoxResult result() const;

  private:
    void onButtonClicked(int id);
    void onRadioClicked(int id);
};

}  // namespace ds::ui
