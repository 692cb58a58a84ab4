#pragma once

#include <string_view>

namespace Vorda {

// True when a value that came from the device may be placed in a command. It still reaches
// the device's shell ("rm \"P\"", "ls F/*.log"), so only plain path text is accepted: ASCII
// letters and digits, the blank and / . _ - + , = @ :  Anything else (quotes, $, backquote,
// wildcards, control characters, non-ASCII bytes...) is refused.
bool IsSafeCommandValue(std::string_view value);

}  // namespace Vorda
