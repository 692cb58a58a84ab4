#pragma once

#include <string>
#include <string_view>

#include <wx/string.h>

// Every narrow string of the program holds UTF-8, whatever the desktop's locale or code page;
// these two are the only crossings between it and wx's own strings.

namespace Vorda {

// Text the program hands to a control, a file function of wx or a box.
wxString ToWx(std::string_view utf8);

// Text read back from a control or from wx (a folder listing, a label): never lossy.
std::string FromWx(const wxString& text);

}  // namespace Vorda
