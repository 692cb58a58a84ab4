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

std::string ParseSerialNumberAnswer(const CapturedOutput& output) {
  if (output.size() != 1) return {};
  std::string_view number = output.front();
  // A terminal on the device's side ends the line with CR LF; the lines come with the LF cut.
  while (number.ends_with('\r')) number.remove_suffix(1);
  // One word: a line with blanks is a message ("/system/bin/sh: getprop: not found").
  if (number.empty() || number.size() > kMaxSerialNumberLength || !IsSafeCommandValue(number) ||
      number.find(' ') != std::string_view::npos)
    return {};
  return std::string(number);
}

std::vector<std::string> ListedFileNames(const CapturedOutput& listing,
                                         const std::string& deviceFolder,
                                         const std::string& extension) {
  // The device's shell expands the pattern and lists each match by its full path.
  const std::string prefix = deviceFolder + "/";
  const std::string ending = "." + extension;
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < listing.size()) {
    if (!listing[at].starts_with(prefix)) {
      ++at;
      continue;
    }
    std::string name = listing[at].substr(prefix.size());
    std::size_t next = at + 1;
    std::size_t end = next;  // one past the last line that belongs to this name
    for (; next < listing.size() && !listing[next].starts_with(prefix); ++next)
      if (listing[next].ends_with(ending)) end = next + 1;
    for (std::size_t piece = at + 1; piece < end; ++piece) name += "\n" + listing[piece];
    if (!name.empty()) names.push_back(std::move(name));
    at = next;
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
  if (state == "authorizing") return DeviceState::Authorizing;
  if (state == "connecting") return DeviceState::Connecting;
  // adb may add its advice on udev rules in parentheses.
  if (state.starts_with("no permissions")) return DeviceState::NoPermission;
  return DeviceState::Other;
}

}  // namespace Vorda
