#include "sections/section_layout.h"

#include <wx/button.h>
#include <wx/strconv.h>

namespace Vorda {

// Names from a device are UTF-8 whatever the desktop's locale; a text that is not UTF-8 is
// shown byte by byte rather than not at all (the "C" locale would show nothing).
wxString ToDisplayText(const std::string& text) {
  const wxString utf8 = wxString::FromUTF8(text.data(), text.size());
  if (!utf8.empty() || text.empty()) return utf8;
  const wxString local(text.c_str(), wxConvLibc);
  if (!local.empty()) return local;
  return wxString(text.data(), wxConvISO8859_1, text.size());
}

wxSizerFlags BoxItemFlags() { return wxSizerFlags(0).Expand().Border(wxALL); }

wxSizerFlags RowItemFlags() { return wxSizerFlags(0).Align(wxALIGN_CENTER); }

void AddStretchSpacer(wxBoxSizer* row) { row->Add(20, 0, 1, 0, 0); }

wxButton* CreateButton(wxWindow* parent, const std::string& label) {
  return new wxButton(parent, wxID_ANY, ToDisplayText(label), wxDefaultPosition, wxDefaultSize, 0);
}

}  // namespace Vorda
