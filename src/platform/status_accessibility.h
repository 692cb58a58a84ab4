#pragma once

#include <string>

class wxStatusBar;

namespace Vorda::Platform {

// The status bar says how the last job ended; assistive technology has to hear it too. This
// makes it a status bar for assistive technology, whose text is the line, kept current by the
// second call (which the line's every change goes through).
void DescribeStatusBar(wxStatusBar* bar);
void SetStatusBarLine(wxStatusBar* bar, const std::string& line);

}  // namespace Vorda::Platform
