#pragma once
// ProgramState plus the slots of the window layer: the wizard factory, the modal hook and the
// view utility. Header only: the support library does not link the window layer, the window
// tests do.
#include "support/ProgramState.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/UIViewUtily.h"
#include "ui/wizard/DataSheetWizard.h"

namespace ds::test {

class WindowState : public ProgramState {
  public:
    WindowState()
        : m_wizardFactory(ui::dataSheetWizardFactory()),
          m_modalHook(ui::modalHook()),
          m_viewUtily(ui::gUIViewUtily) {}
    ~WindowState() {
        ui::gUIViewUtily = m_viewUtily;
        ui::setModalHook(std::move(m_modalHook));
        ui::setDataSheetWizardFactory(std::move(m_wizardFactory));
    }

  private:
    ui::DataSheetWizardFactory m_wizardFactory;
    ui::ModalHook m_modalHook;
    ui::UIViewUtily* m_viewUtily;
};

}  // namespace ds::test
