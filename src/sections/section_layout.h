#pragma once

#include <string>

#include <wx/sizer.h>
#include <wx/string.h>

class wxButton;
class wxWindow;

// The layout rules every section of the main window shares.

namespace Vorda {

// Names and paths are UTF-8; one that is not (from a device) is still shown, byte by byte.
wxString ToDisplayText(const std::string& text);

// An item placed directly in a section's box or in the main sizer: full width, default border.
wxSizerFlags BoxItemFlags();

// An item of a horizontal row: centred vertically, no border.
wxSizerFlags RowItemFlags();

// The free space of a row that pushes the items after it to the right edge.
void AddStretchSpacer(wxBoxSizer* row);

wxButton* CreateButton(wxWindow* parent, const std::string& label);

// A wheel turned over the chooser scrolls the window that holds it (when that one scrolls)
// instead of stepping through the chooser's items; an open list still scrolls itself. Clicks
// and keys choose as before.
void WheelScrollsWindow(wxWindow* chooser);

// A scrolled window brings a control that takes the focus into view, unless the control is
// under the pointer (clicked): that one stays where it is.
void LeaveClickedControlsInPlace(wxWindow* scrolling);

}  // namespace Vorda
