#include "bridge/listed_lines.h"

#include <cstddef>

namespace Vorda {

std::string ListedLines(const std::vector<std::string>& lines) {
  constexpr std::size_t kShown = 10;
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) text += "\n" + lines[i];
  if (lines.size() > kShown)
    text += "\nand " + std::to_string(lines.size() - kShown) + " more files";
  return text;
}

}  // namespace Vorda
