#pragma once
// Every modal dialog of the program is run through execModal, so GUI tests can answer it
// instead of a user: with a hook installed the dialog is shown without an event loop of its
// own, handed to the hook (which clicks, types, accepts or rejects), and its result read back.
#include <functional>

class QDialog;

namespace ds::ui {

using ModalHook = std::function<void(QDialog&)>;

// Installs the hook; an empty function goes back to real modal dialogs.
void setModalHook(ModalHook hook);
bool hasModalHook();
const ModalHook& modalHook();

// Runs the dialog modally (or through the hook) and returns its result code.
int execModal(QDialog& dialog);

}  // namespace ds::ui
