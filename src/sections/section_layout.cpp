#include "sections/section_layout.h"

#include <algorithm>
#include <memory>

#include <wx/button.h>
#include <wx/combo.h>
#include <wx/scrolwin.h>
#include <wx/strconv.h>
#include <wx/utils.h>

#include "sections/wx_text.h"

namespace Vorda {

// A name from a device need not be UTF-8 (a device may hand odd bytes); such a text is shown
// byte by byte rather than not at all. Only for showing: a text read back goes through FromWx.
wxString ToDisplayText(const std::string& text) {
  const wxString utf8 = ToWx(text);
  if (!utf8.empty() || text.empty()) return utf8;
  return wxString(text.data(), wxConvISO8859_1, text.size());
}

wxSizerFlags BoxItemFlags() { return wxSizerFlags(0).Expand().Border(wxALL); }

wxSizerFlags RowItemFlags() { return wxSizerFlags(0).Align(wxALIGN_CENTER); }

void AddStretchSpacer(wxBoxSizer* row) { row->Add(20, 0, 1, 0, 0); }

wxButton* CreateButton(wxWindow* parent, const std::string& label) {
  return new wxButton(parent, wxID_ANY, ToDisplayText(label), wxDefaultPosition, wxDefaultSize, 0);
}

namespace {

// The nearest window around `window` that scrolls its contents, in the same top-level window.
wxScrollHelper* ScrollingParent(wxWindow* window) {
  for (wxWindow* parent = window->GetParent(); parent != nullptr; parent = parent->GetParent()) {
    if (auto* scrolling = dynamic_cast<wxScrollHelper*>(parent)) return scrolling;
    if (parent->IsTopLevel()) break;
  }
  return nullptr;
}

}  // namespace

// Both choosers would take the wheel as a choice: GTK's combo box steps to the next item, wx's
// generic one turns the wheel into Up and Down. An operator who turns the wheel over a long
// window means to scroll it, and a chooser passing under the pointer must not change the device
// or the record the next button works with.
void WheelScrollsWindow(wxWindow* chooser) {
  // A fine-grained wheel sends parts of a step; they add up to whole lines.
  auto pending = std::make_shared<int>(0);
  auto scroll = [chooser, pending](wxMouseEvent& event) {
    auto* combo = dynamic_cast<wxComboCtrl*>(chooser);
    if (combo != nullptr && combo->IsPopupShown()) {
      event.Skip();
      return;
    }
    wxScrollHelper* scrolling = ScrollingParent(chooser);
    if (scrolling == nullptr || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL ||
        event.GetWheelDelta() <= 0)
      return;
    *pending += event.GetWheelRotation() * event.GetLinesPerAction();
    const int lines = *pending / event.GetWheelDelta();
    *pending -= lines * event.GetWheelDelta();
    if (lines == 0) return;
    int x = 0;
    int y = 0;
    scrolling->GetViewStart(&x, &y);
    scrolling->Scroll(-1, std::max(0, y - lines));
  };
  chooser->Bind(wxEVT_MOUSEWHEEL, scroll);
  // The generic chooser's text field takes the wheel over its own part.
  for (wxWindow* part : chooser->GetChildren()) part->Bind(wxEVT_MOUSEWHEEL, scroll);
}

// wx's scrolled window scrolls a child that takes the focus wholly into view, also one taking
// it from a click. On GTK that scroll lands in the middle of the click, and when the click then
// enables or disables controls (a job starting, a question box disabling the window) the moved
// controls are left half painted, cut at their old places, until something repaints. A control
// under the pointer is in sight already, and the operator is aiming at it: it stays where it
// is. A control reached by the keyboard still comes into view.
void LeaveClickedControlsInPlace(wxWindow* scrolling) {
  scrolling->Bind(wxEVT_CHILD_FOCUS, [scrolling](wxChildFocusEvent& event) {
    const wxWindow* child = event.GetWindow();
    const wxPoint pointer = wxGetMousePosition();
    const wxRect shown(scrolling->ClientToScreen(wxPoint(0, 0)), scrolling->GetClientSize());
    if (child != nullptr && child != scrolling && shown.Contains(pointer) &&
        child->GetScreenRect().Contains(pointer))
      return;  // handled here: the scrolled window leaves it
    event.Skip();
  });
}

}  // namespace Vorda
