/*
 * Converts text between UTF-8 and wxString; invalid UTF-8 comes out empty.
 */
#include "sections/wx_text.h"

namespace Vorda {

wxString ToWx(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

std::string FromWx(const wxString& text) { return text.utf8_string(); }

}  // namespace Vorda
