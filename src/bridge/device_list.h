#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/device_answers.h"

// The devices adb says are attached, read from its own listings. Serials come from the devices
// themselves (a USB descriptor, a name the operator typed for `adb connect`), so each one is
// checked before anything may put it after "-s".

namespace Vorda {

struct AttachedDevice {
  std::string serial;  // for a line that cannot be read: the line itself, and a refusal
  DeviceState state = DeviceState::Other;
  std::string stateText;  // adb's own word(s): "device", "offline", "no permissions (...); see [...]"
  std::string model;      // adb's text after "model:" (blanks turned into '_'); empty when unknown
  std::string refusal;    // why the serial cannot be used in a command; empty when it can
  // The device's own serial number (`getprop ro.serialno`), asked by the device watcher once
  // the device is ready; empty while not asked, or when it told none that can be used.
  std::string serialNumber;
  bool Usable() const { return refusal.empty(); }
  bool operator==(const AttachedDevice&) const = default;
};

// `adb devices -l` (serial padded to 22 columns, state, key:value fields) and `adb devices`
// (serial TAB state), in the order adb lists them. The header, blank lines and "* daemon ..."
// lines are passed over; CR before LF is tolerated. A line that cannot be read, or that fits
// adb's format as more than one device (a serial may hold blanks), becomes an entry with state
// Other and a refusal. A serial keeps a tab or CR at its end; blanks at the end of one of up to
// 22 characters cannot be told from the padding and are not part of it (TakeExactSerials mends
// that). Two entries with the same serial are both refused: adb cannot tell them apart by "-s".
std::vector<AttachedDevice> ParseDeviceList(std::string_view text);

// `adb devices -l` pads a short serial with blanks, so one that ends in blanks of its own reads
// there as a shorter serial that `adb -s` would not reach; adb's tab-separated lists (`adb
// devices`, track-devices) hold it exactly. Each serial of `longList` is checked against
// `exact`: a serial `exact` holds stays; a short one that a serial of `exact` shortens to once
// its trailing blanks are cut becomes that serial (and is refused for its blank), or is refused
// when several do; a serial `exact` does not know at all is left out, since the two lists were
// read a moment apart and the device has just come or gone (the next list tells). Unreadable
// lines stay as they are.
void TakeExactSerials(std::vector<AttachedDevice>& longList,
                      const std::vector<AttachedDevice>& exact);

// Reads the stream `adb track-devices` writes: at once and on every change, four hex digits
// (the length of what follows) and then "serial\tstate\n" lines; "0000" for no devices.
class TrackDevicesReader {
public:
  // The bytes as they arrive: a block may be split anywhere, or several may come at once.
  void Append(std::string_view bytes);
  // The latest complete list since the last call, models empty; nullopt when none completed.
  // Lists completed before the stream broke are still given.
  std::optional<std::vector<AttachedDevice>> Take();
  // A length prefix that is not four hex digits: nothing that follows can be framed any more,
  // so further bytes are ignored and the caller restarts track-devices.
  bool Broken() const;

private:
  std::string m_pending;
  std::optional<std::vector<AttachedDevice>> m_latest;
  bool m_broken = false;
};

// Whether a serial may follow "-s" in an adb command: non-empty, at most 255 characters,
// IsSafeCommandValue, no blank, not starting with '-'. When not, why = one short reason for the
// operator ("its serial holds a blank").
bool IsUsableSerial(std::string_view serial, std::string& why);

// One entry in the device chooser: "R58M12345 (Pixel 7), ready", "emulator-5554, offline",
// "XYZ, recovery", "ab cd, cannot be used: its serial holds a blank".
std::string DeviceLabel(const AttachedDevice& device);
// The chosen device while adb does not list it: "R58M12345 (Pixel 7), not attached".
std::string NotAttachedLabel(const AttachedDevice& device);

}  // namespace Vorda
