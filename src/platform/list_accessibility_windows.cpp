#include "platform/list_accessibility.h"

#include <wx/listctrl.h>

// Windows' list view answers Active Accessibility itself as a list, named by its window text.

namespace Vorda::Platform {

void DescribeList(wxListCtrl* list, const std::string& name) {
  if (list != nullptr) list->SetLabel(wxString::FromUTF8(name));
}

}  // namespace Vorda::Platform
