#include "ui/dialogs/UIMsgBox.h"

#include "ui/dialogs/TaskDialog.h"
#include "ui/host/ModalSeam.h"

namespace ds::ui {

void UIMsgBox::ShowMessageBox(TaskDialog* dialog, const TaskDialogRequest& r) {
    if (!dialog) return;
    dialog->disconnect(this);
    connect(dialog, &TaskDialog::buttonClicked, this, &UIMsgBox::onButtonClicked);
    connect(dialog, &TaskDialog::radioButtonClicked, this, &UIMsgBox::onRadioClicked);
    dialog->reset();

    dialog->setWindowTitle(r.title);
    dialog->setMainIcon(r.mainIcon);
    dialog->setMainInstruction(r.mainInstruction);
    dialog->setContent(r.content);

    for (int i = 0; i < r.radioCaptions.size(); ++i) {
        const int id = RadioIdBase + i + 1;
        dialog->addRadioButton(id, r.radioCaptions.at(i));
        if (i == r.defaultRadio) {
            dialog->setDefaultRadioButton(id);
            // The array index; a click reports the 1-based position instead.
            ClickedRdButtonID = i;
        }
    }
    if (!r.verificationText.trimmed().isEmpty())
        dialog->setVerification(r.verificationText, r.verificationChecked);
    for (int i = 0; i < r.customButtonCaptions.size(); ++i)
        dialog->addCustomButton(CustomButtonIdBase + i + 1, r.customButtonCaptions.at(i));
    dialog->setCommonButtons(r.commonButtons);
    if (r.defaultButton != 0) dialog->setDefaultButton(r.defaultButton);
    if (!r.verificationText.trimmed().isEmpty())
        dialog->setUncheckedAlternative(r.contentUnchecked, r.defaultButtonUnchecked);
    if (!r.detailsLabel.trimmed().isEmpty() && !r.detailsText.trimmed().isEmpty())
        dialog->setExpandedInformation(r.detailsLabel, r.detailsText);

    execModal(*dialog);
    ClieckedCheckBox = dialog->isVerificationChecked();
    dialog->disconnect(this);
}

void UIMsgBox::onButtonClicked(int id) {
    if (id <= CustomButtonIdBase)
        ClickedMsgButtonID = id;
    else
        ClickedCustomerButtonID = id - CustomButtonIdBase;
}

void UIMsgBox::onRadioClicked(int id) { ClickedRdButtonID = id - RadioIdBase; }

MsgBoxResult UIMsgBox::result() const {
    MsgBoxResult r;
    r.clickedRdButtonID = ClickedRdButtonID;
    r.clieckedCheckBox = ClieckedCheckBox;
    r.clickedMsgButtonID = ClickedMsgButtonID;
    r.clickedCustomerButtonID = ClickedCustomerButtonID;
    return r;
}

}  // namespace ds::ui
