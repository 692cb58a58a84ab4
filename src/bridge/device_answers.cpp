#include "bridge/device_answers.h"

#include <string_view>

#include "bridge/safe_command_value.h"

namespace Vorda {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::optional<std::string> ParseStorageAnswer(const CapturedOutput& output) {
  // Anything beyond one plain line (a login banner, a shell error, a second line) means the
  // answer is not the variable's value, and guessing which line is would be worse than asking
  // the operator to try again.
  if (output.size() != 1 || !output.front().starts_with('/') ||
      !IsSafeCommandValue(output.front()))
    return std::nullopt;
  return output.front();
}

std::vector<std::string> ListedFileNames(const CapturedOutput& listing,
                                         const std::string& deviceFolder) {
  // The device's shell expands the pattern and lists each match by its full path.
  const std::size_t prefixLength = deviceFolder.size() + 1;
  std::vector<std::string> names;
  for (const std::string& line : listing) {
    if (line.size() > prefixLength) names.push_back(line.substr(prefixLength));
  }
  return names;
}

DeviceState ParseDeviceState(const CapturedOutput& output) {
  std::string_view state;
  for (const std::string& line : output) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty()) continue;
    // Two answers to one question: neither can be believed.
    if (!state.empty()) return DeviceState::Other;
    state = trimmed;
  }
  if (state.empty()) return DeviceState::None;
  if (state == "device") return DeviceState::Ready;
  if (state == "offline") return DeviceState::Offline;
  if (state == "unauthorized") return DeviceState::Unauthorized;
  // adb may add its advice on udev rules in parentheses.
  if (state.starts_with("no permissions")) return DeviceState::NoPermission;
  return DeviceState::Other;
}

}  // namespace Vorda
