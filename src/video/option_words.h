#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/option_words.h"

// The ffmpeg option fields become separate arguments of the tool; no command interpreter
// sees them, so nothing is expanded or redirected.

namespace Vorda {

// The words of `text` (UTF-8) under `rule`, each UTF-8.
std::vector<std::string> SplitOptionWords(std::string_view text,
                                          Platform::WordRule rule = Platform::kOptionWordRule);

}  // namespace Vorda
