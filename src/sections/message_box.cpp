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

bool AskYesNo(const std::string& text) { return Show(text, wxYES_NO) != wxNO; }

}  // namespace Vorda
