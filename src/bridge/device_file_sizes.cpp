#include "bridge/device_file_sizes.h"

#include <charconv>

#include "bridge/adb_commands.h"

namespace Vorda {

std::string FileSizesCommand(const std::vector<std::string>& devicePaths) {
  std::string command = "for f in";
  for (const std::string& path : devicePaths) command += " " + Adb::ShellQuoted(path);
  // stat's complaints go nowhere: a file that is not there answers "-", in its turn.
  command += "; do if [ -f \"$f\" ]; then stat -c %s \"$f\" 2>/dev/null || echo '?'; "
             "else echo -; fi; done";
  return command;
}

std::optional<std::vector<std::optional<std::uint64_t>>> ParseFileSizes(
    const CapturedOutput& answer, std::size_t count) {
  std::vector<std::optional<std::uint64_t>> sizes;
  for (std::string line : answer) {
    // adb shell on older devices ends its lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "-") {
      sizes.emplace_back();
      continue;
    }
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), size);
    if (line.empty() || error != std::errc() || end != line.data() + line.size())
      return std::nullopt;
    sizes.emplace_back(size);
  }
  if (sizes.size() != count) return std::nullopt;
  return sizes;
}

}  // namespace Vorda
