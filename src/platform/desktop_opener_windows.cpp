#include "platform/desktop_opener.h"

#include <wx/string.h>
#include <wx/utils.h>

namespace Vorda::Platform {

// The shell answers at once whether it found a program for the document's type.
void OpenWithDesktop(const std::string& document,
                     std::function<void(const std::string& reason)> failed) {
  if (wxLaunchDefaultApplication(wxString::FromUTF8(document))) return;
  failed("Windows has no program for it, or could not start one");
}

}  // namespace Vorda::Platform
