#pragma once

#include <string>
#include <vector>

namespace Vorda {

// Lines for a box, each after a line break; a recording of many parts names its first ten and
// counts the rest, so the box still fits the screen.
std::string ListedLines(const std::vector<std::string>& lines);

}  // namespace Vorda
