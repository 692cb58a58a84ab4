#include "sections/message_box.h"

#include <wx/msgdlg.h>

#include "sections/section_layout.h"

namespace Vorda {

namespace {

int Show(const std::string& text, long style) {
  return wxMessageBox(ToDisplayText(text), "Message", style);
}

}  // namespace

void ShowError(const std::string& text) { Show(text, wxICON_ERROR); }

void ShowInformation(const std::string& text) { Show(text, wxICON_INFORMATION); }

// Every question stands before something being overwritten or deleted, so only Yes goes on:
// Escape and the close box come back as "cancel" (on GTK), and Enter on a fresh question
// presses No.
bool AskYesNo(const std::string& text) { return Show(text, wxYES_NO | wxNO_DEFAULT) == wxYES; }

}  // namespace Vorda
