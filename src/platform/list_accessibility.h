#pragma once

#include <string>

class wxListCtrl;

namespace Vorda::Platform {

// Gives a list of rows the name assistive technology reads for it. GTK's list is wx's own
// drawing, which would otherwise read as an unnamed panel; Windows' list view is its own
// control and needs only the name.
void DescribeList(wxListCtrl* list, const std::string& name);

}  // namespace Vorda::Platform
