#pragma once

#include <string>
#include <string_view>

// Windows speaks UTF-16; the program keeps UTF-8 everywhere else.

namespace Vorda::Platform {

// Empty when the text is not valid UTF-8 (or is empty).
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace Vorda::Platform
