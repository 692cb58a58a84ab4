#include "platform/status_accessibility.h"

// On Windows wxStatusBar is the system's own status bar control (msctls_statusbar32), which
// the system's accessibility layer already presents as a status bar with its text, and
// announces when the text changes: there is nothing to add.

namespace Vorda::Platform {

void DescribeStatusBar(wxStatusBar*) {}

void SetStatusBarLine(wxStatusBar*, const std::string&) {}

}  // namespace Vorda::Platform
