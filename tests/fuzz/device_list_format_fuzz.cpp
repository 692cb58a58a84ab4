// Writes `adb devices -l` and `adb devices` lines exactly as adb 29 does ("%-22s %s", then
// " product:P model:M device:D transport_id:N"; or "serial\tstate") from a serial, a state and
// names the fuzzer chooses, and reads them back. Whatever the serial holds, the reader may refuse
// the line, but a device it offers as usable is the one written: same serial, state and model.
// A second, plain device is listed beside it and must come back as itself.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/device_list.h"
#include "fuzz_input.h"

namespace {

constexpr const char* kNoPermissions =
    "no permissions (user in plugdev group; are your udev rules wrong?); see "
    "[http://developer.android.com/tools/device.html]";
constexpr const char* kStates[] = {"device",      "offline",    "unauthorized", "recovery",
                                   "sideload",    "bootloader", "authorizing",  "connecting",
                                   "unknown",     "rescue",     "host",         kNoPermissions};

// What a serial cannot hold on adb's line at all: the line's own end.
std::string OneLine(std::string text) {
  std::string line;
  for (const char c : text)
    if (c != '\n' && c != '\0') line += c;
  return line;
}

// adb rewrites the model to letters, digits and '_'; product and device cannot hold ':'.
std::string Model(const std::string& text) {
  std::string model;
  for (const char c : text)
    model += ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) ? c : '_';
  return model;
}

std::string DeviceName(const std::string& text) {
  std::string name;
  for (const char c : OneLine(text))
    if (c != ':') name += c;
  return name;
}

std::string Padded(const std::string& serial) {
  return serial.size() >= 22 ? serial : serial + std::string(22 - serial.size(), ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VordaFuzz::Input input(data, size);
  const std::uint64_t choice = input.Number();
  const std::string state = kStates[choice % std::size(kStates)];
  const bool shortForm = (choice >> 8) % 4 == 0;
  const bool plainFirst = (choice >> 10) % 2 == 0;
  const std::string serial = OneLine(input.Piece());
  const std::string product = DeviceName(input.Piece());
  const std::string model = Model(input.Piece());
  const std::string device = DeviceName(input.Rest());

  const std::string plainSerial = "R58M12345";
  std::string written;
  std::string plain;
  if (shortForm) {
    written = serial + "\t" + state + "\n";
    plain = plainSerial + "\tdevice\n";
  } else {
    written = Padded(serial) + " " + state;
    if (!product.empty()) written += " product:" + product;
    if (!model.empty()) written += " model:" + model;
    if (!device.empty()) written += " device:" + device;
    written += " transport_id:" + std::to_string(choice % 100) + "\n";
    plain = Padded(plainSerial) + " device usb:1-1 transport_id:100\n";
  }
  const std::string text =
      "List of devices attached\n" + (plainFirst ? plain + written : written + plain) + "\n";

  const std::vector<Vorda::AttachedDevice> devices = Vorda::ParseDeviceList(text);
  // adb's own "* daemon ..." lines are passed over, and a device's line may look like one.
  if (devices.size() == 1 && serial.starts_with("* daemon") && devices[0].serial == plainSerial &&
      devices[0].Usable())
    return 0;
  if (devices.size() != 2) std::abort();
  const Vorda::AttachedDevice& made = devices[plainFirst ? 1 : 0];
  const Vorda::AttachedDevice& other = devices[plainFirst ? 0 : 1];
  // The blanks at the end of a serial of up to 22 characters cannot be told from adb's padding:
  // that one reading is taken without them.
  std::string readable = serial;
  if (!shortForm && serial.size() <= 22)
    while (!readable.empty() && readable.back() == ' ') readable.pop_back();
  if (made.Usable() &&
      (made.serial != readable || made.stateText != state || (!shortForm && made.model != model)))
    std::abort();
  // The plain device is refused only when the written one really has its serial.
  if (other.serial != plainSerial || other.stateText != "device") std::abort();
  if (!other.Usable() && readable != plainSerial) std::abort();
  return 0;
}
