#include "bridge/device_list.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>

#include "bridge/safe_command_value.h"

namespace Vorda {

namespace {

// `adb devices -l` prints each line with "%-22s %s": a shorter serial is padded, so its state
// starts in this column; a longer one is followed by a single blank.
constexpr std::size_t kStateColumn = 23;
constexpr std::size_t kMaxSerialLength = 255;
constexpr std::size_t kMaxShownLength = 80;
constexpr std::string_view kNoPermissions = "no permissions";

std::string_view TrimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(" \t\r");
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string_view TrimLeftBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

bool IsLowerWord(std::string_view word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool IsFieldKey(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || c == '_';
  });
}

// The length of the state at the start of text, or npos. Every state adb knows is one
// lower-case word, except the one that carries its advice on udev rules:
// "no permissions (PROBLEM); see [URL]", with or without the parenthesis.
std::size_t StateLength(std::string_view text) {
  if (text.starts_with(kNoPermissions)) {
    std::size_t end = kNoPermissions.size();
    if (text.substr(end).starts_with(" (")) {
      // The problem may name the user, so its own parentheses are not counted on; the one
      // that closes it is the one before "; see [", when adb adds the address.
      std::size_t close = text.find("); see [", end);
      if (close == std::string_view::npos) close = text.find(')', end);
      if (close == std::string_view::npos) return std::string_view::npos;
      end = close + 1;
    }
    if (text.substr(end).starts_with("; see [")) {
      const std::size_t close = text.find(']', end);
      if (close == std::string_view::npos) return std::string_view::npos;
      end = close + 1;
    }
    return end;
  }
  const std::size_t end = std::min(text.find(' '), text.size());
  return IsLowerWord(text.substr(0, end)) ? end : std::string_view::npos;
}

struct ReadLine {
  std::string_view serial;
  std::string_view stateText;
  std::string_view model;
};

// The state and the key:value fields after the serial of a `devices -l` line. adb rewrites
// the model to letters, digits and '_', but prints product and device as the device gives
// them, blanks included; a device name cannot hold ':' (adb splits its banner there), so a
// word without one continues the field before it.
bool ReadStateAndFields(std::string_view rest, ReadLine& line) {
  const std::size_t stateLength = StateLength(rest);
  if (stateLength == std::string_view::npos) return false;
  if (stateLength < rest.size() && rest[stateLength] != ' ') return false;
  line.stateText = rest.substr(0, stateLength);
  line.model = {};
  std::string_view fields = TrimLeftBlanks(rest.substr(stateLength));
  std::string_view lastKey;
  while (!fields.empty()) {
    const std::size_t end = std::min(fields.find(' '), fields.size());
    const std::string_view word = fields.substr(0, end);
    fields = TrimLeftBlanks(fields.substr(end));
    const std::size_t colon = word.find(':');
    if (colon != std::string_view::npos && IsFieldKey(word.substr(0, colon))) {
      lastKey = word.substr(0, colon);
      if (lastKey == "model") line.model = word.substr(colon + 1);
      continue;
    }
    // Anything else means the words before were not what they seemed: most likely a serial
    // with a blank, whose second half was taken for the state.
    if (lastKey != "product" && lastKey != "device") return false;
  }
  return true;
}

std::string_view TrimRightBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// The line read as adb 29 pads it: a serial shorter than the padding, its state in the column
// after it. Only blanks are padding: a tab or CR at the serial's end is the serial's own.
bool ReadPaddedLine(std::string_view text, ReadLine& line) {
  if (text.size() <= kStateColumn || text[kStateColumn - 1] != ' ' || text[kStateColumn] == ' ')
    return false;
  line.serial = TrimRightBlanks(text.substr(0, kStateColumn - 1));
  return !line.serial.empty() && ReadStateAndFields(text.substr(kStateColumn), line);
}

// The line read with the serial ending at the blank at `end` and the state after one blank:
// a serial as long as the padding or longer, or an older adb that does not pad.
bool ReadSerialEndingAt(std::string_view text, std::size_t end, ReadLine& line) {
  if (end == 0 || end >= text.size() || end + 1 == text.size() || text[end + 1] == ' ')
    return false;
  line.serial = text.substr(0, end);
  return ReadStateAndFields(text.substr(end + 1), line);
}

// The states adb itself prints. The first reading takes any lower-case word, so that a newer
// adb's state still shows; another reading counts only with a state adb could have printed
// (a device named "my product" must not make its line unreadable).
bool IsAdbsState(std::string_view state) {
  constexpr std::string_view kStates[] = {"offline",  "bootloader",   "device",
                                          "host",     "recovery",     "rescue",
                                          "sideload", "unauthorized", "authorizing",
                                          "connecting", "unknown"};
  return state.starts_with(kNoPermissions) ||
         std::find(std::begin(kStates), std::end(kStates), state) != std::end(kStates);
}

// A serial may hold blanks, and a device's name in the fields may too, so one line can fit
// adb's format in more than one way. The serial is taken where the padding or the first blank
// ends it; when the line also reads with a serial that goes on past that blank, there is no
// telling which device it is, and the line is not read at all. A padded serial followed by
// blanks of its own is indistinguishable from the padding and is read without them.
bool ReadLongLine(std::string_view text, ReadLine& line) {
  ReadLine found;
  bool read = ReadPaddedLine(text, found);
  if (!read) read = ReadSerialEndingAt(text, text.find(' '), found);
  if (!read) return false;
  for (std::size_t end = text.find(' '); end != std::string_view::npos;
       end = text.find(' ', end + 1)) {
    ReadLine other;
    if (!ReadSerialEndingAt(text, end, other) || other.serial.size() == found.serial.size() ||
        !IsAdbsState(other.stateText))
      continue;
    if (TrimRightBlanks(other.serial) == found.serial && found.serial.size() < kStateColumn - 1)
      continue;
    return false;
  }
  line = found;
  return true;
}

bool ReadShortLine(std::string_view text, ReadLine& line) {
  const std::size_t tab = text.find('\t');
  line.serial = text.substr(0, tab);
  line.stateText = text.substr(tab + 1);
  line.model = {};
  return StateLength(line.stateText) == line.stateText.size();
}

AttachedDevice DeviceFromLine(std::string_view text) {
  AttachedDevice device;
  ReadLine line;
  const bool read = text.find('\t') != std::string_view::npos ? ReadShortLine(text, line)
                                                               : ReadLongLine(text, line);
  if (!read) {
    device.serial = std::string(TrimLeftBlanks(text));
    device.refusal = text.find_first_of(" \t") == std::string_view::npos
                         ? "adb lists it without a state"
                         : "adb's line about it cannot be read";
    return device;
  }
  device.serial = std::string(line.serial);
  device.stateText = std::string(line.stateText);
  device.model = std::string(line.model);
  device.state = ParseDeviceState(CapturedOutput{device.stateText});
  IsUsableSerial(device.serial, device.refusal);
  return device;
}

void RefuseSharedSerials(std::vector<AttachedDevice>& devices) {
  std::map<std::string_view, int> count;
  for (const AttachedDevice& device : devices)
    if (device.Usable()) ++count[device.serial];
  for (AttachedDevice& device : devices) {
    if (device.Usable() && count[device.serial] > 1)
      device.refusal = "another attached device has the same serial";
  }
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::size_t HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::size_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::size_t>(c - 'a' + 10);
  return static_cast<std::size_t>(c - 'A' + 10);
}

// A device names itself: what it says reaches the operator's window only as printable ASCII,
// and not at any length.
std::string Shown(std::string_view text) {
  std::string shown;
  for (const char c : text.substr(0, kMaxShownLength))
    shown += (c >= ' ' && c <= '~') ? c : '?';
  if (text.size() > kMaxShownLength) shown += "...";
  return shown;
}

std::string StateWords(const AttachedDevice& device) {
  switch (device.state) {
    case DeviceState::Ready:
      return "ready";
    case DeviceState::Offline:
      return "offline";
    case DeviceState::Unauthorized:
      return "not authorised";
    case DeviceState::Authorizing:
      return "waiting for authorisation";
    case DeviceState::Connecting:
      return "connecting";
    case DeviceState::NoPermission:
      return "no permission for the USB device";
    case DeviceState::None:
      return "not attached";
    case DeviceState::Other:
      break;
  }
  return device.stateText.empty() ? "in an unknown state" : Shown(device.stateText);
}

}  // namespace

std::vector<AttachedDevice> ParseDeviceList(std::string_view text) {
  std::vector<AttachedDevice> devices;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = TrimRight(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line == "List of devices attached" || line.starts_with("* daemon"))
      continue;
    devices.push_back(DeviceFromLine(line));
  }
  RefuseSharedSerials(devices);
  return devices;
}

void TakeExactSerials(std::vector<AttachedDevice>& longList,
                      const std::vector<AttachedDevice>& exact) {
  std::vector<AttachedDevice> checked;
  for (AttachedDevice& device : longList) {
    // An unreadable line's serial is the line itself, refused already.
    const bool unreadable = device.stateText.empty() && !device.Usable();
    const auto same = [&](const AttachedDevice& other) { return other.serial == device.serial; };
    if (unreadable || std::any_of(exact.begin(), exact.end(), same)) {
      checked.push_back(std::move(device));
      continue;
    }
    std::vector<const std::string*> padded;
    if (device.serial.size() < kStateColumn - 1) {
      for (const AttachedDevice& other : exact)
        if (TrimRightBlanks(other.serial) == device.serial) padded.push_back(&other.serial);
    }
    if (padded.empty()) continue;
    if (padded.size() == 1) {
      device.serial = *padded.front();
      IsUsableSerial(device.serial, device.refusal);
    } else {
      device.refusal = "its serial holds a blank";
    }
    checked.push_back(std::move(device));
  }
  longList = std::move(checked);
}

void TrackDevicesReader::Append(std::string_view bytes) {
  if (m_broken) return;
  m_pending.append(bytes);
  std::size_t start = 0;
  while (start < m_pending.size()) {
    // A wrong byte is known as soon as it arrives, before the rest of the prefix.
    const std::size_t prefixEnd = std::min(start + 4, m_pending.size());
    std::size_t length = 0;
    for (std::size_t i = start; i < prefixEnd; ++i) {
      if (!IsHexDigit(m_pending[i])) {
        m_broken = true;
        m_pending.clear();
        return;
      }
      length = length * 16 + HexValue(m_pending[i]);
    }
    if (prefixEnd - start < 4 || m_pending.size() - prefixEnd < length) break;
    m_latest = ParseDeviceList(std::string_view(m_pending).substr(start + 4, length));
    start += 4 + length;
  }
  m_pending.erase(0, start);
}

std::optional<std::vector<AttachedDevice>> TrackDevicesReader::Take() {
  std::optional<std::vector<AttachedDevice>> latest = std::move(m_latest);
  m_latest.reset();
  return latest;
}

bool TrackDevicesReader::Broken() const { return m_broken; }

bool IsUsableSerial(std::string_view serial, std::string& why) {
  if (serial.empty())
    why = "adb gives it no serial";
  else if (serial.size() > kMaxSerialLength)
    why = "its serial is longer than 255 characters";
  else if (serial.find(' ') != std::string_view::npos)
    why = "its serial holds a blank";
  else if (!IsSafeCommandValue(serial))
    why = "its serial holds characters that are not safe in a command";
  else if (serial.front() == '-')
    why = "its serial starts with '-', which adb would take for an option";
  else {
    why.clear();
    return true;
  }
  return false;
}

namespace {

// "R58M12345 (Pixel 7)": the serial, and the model when adb named one.
std::string DeviceName(const AttachedDevice& device) {
  std::string label = device.serial.empty() ? "(no serial)" : Shown(device.serial);
  if (!device.model.empty()) {
    std::string model = Shown(device.model);
    std::replace(model.begin(), model.end(), '_', ' ');
    label += " (" + model + ")";
  }
  return label;
}

}  // namespace

std::string DeviceLabel(const AttachedDevice& device) {
  if (!device.Usable())
    return (device.serial.empty() ? "(no serial)" : Shown(device.serial)) +
           ", cannot be used: " + device.refusal;
  return DeviceName(device) + ", " + StateWords(device);
}

std::string NotAttachedLabel(const AttachedDevice& device) {
  return DeviceName(device) + ", not attached";
}

}  // namespace Vorda
