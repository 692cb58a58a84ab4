#include "sections/section_layout.h"

#include <wx/button.h>
#include <wx/strconv.h>

namespace Vorda {

wxString ToDisplayText(const std::string& text) { return wxString(text.c_str(), wxConvLibc); }

wxSizerFlags BoxItemFlags() { return wxSizerFlags(0).Expand().Border(wxALL); }

wxSizerFlags RowItemFlags() { return wxSizerFlags(0).Align(wxALIGN_CENTER); }

void AddStretchSpacer(wxBoxSizer* row) { row->Add(20, 0, 1, 0, 0); }

wxButton* CreateButton(wxWindow* parent, const std::string& label) {
  return new wxButton(parent, wxID_ANY, ToDisplayText(label), wxDefaultPosition, wxDefaultSize, 0);
}

}  // namespace Vorda
