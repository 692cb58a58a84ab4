#include "bridge/device_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vorda {
namespace {

using namespace std::string_literals;
using Devices = std::vector<AttachedDevice>;

AttachedDevice Device(std::string serial, DeviceState state, std::string stateText,
                      std::string model = {}, std::string refusal = {}) {
  return {std::move(serial), state, std::move(stateText), std::move(model), std::move(refusal), {}};
}

// Writes one line per entry with all five fields, so a comparison covers content, number and order
// at once, and a failure prints readable text. An empty list gives an empty string.
std::string Describe(const Devices& devices) {
  std::string text;
  for (const AttachedDevice& d : devices) {
    // The state goes in both as a number and as adb's word: recovery and sideload are both
    // DeviceState::Other and differ in the word alone.
    text += "[" + d.serial + "|" + std::to_string(static_cast<int>(d.state)) + "|" + d.stateText +
            "|" + d.model + "|" + d.refusal + "]\n";
  }
  return text;
}

// Keeps "no new list" apart from "a list without devices": the first gives "nullopt", the second
// an empty string. The stream tests need the difference, because the block "0000" is a list of its
// own.
std::string Describe(const std::optional<Devices>& devices) {
  return devices ? Describe(*devices) : "nullopt\n";
}

// A track-devices block around a made-up payload: adb's "%04x" length, then the payload.
std::string Block(std::string_view payload) {
  // Four digits and the terminator take 5 bytes; the rest leaves room for the longer number %04zx
  // writes when a payload exceeds 0xffff. A payload of 23 bytes gets the prefix "0017".
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%04zx", payload.size());
  return prefix + std::string(payload);
}

constexpr std::string_view kPermissionsUrl = "http://developer.android.com/tools/device.html";
// An entry's state text has to hold all of this, up to the closing bracket, although it contains
// blanks and a colon that could pass for the start of a field. The tables further down copy the
// string while globals are initialised, which runs from top to bottom within a file, so it has to
// stay above them.
const std::string kNoPermissions =
    "no permissions (user in plugdev group; are your udev rules wrong?); see ["s +
    std::string(kPermissionsUrl) + "]";

// Of the fields in the long list only the model is kept; product, device and transport_id leave no
// trace in the entry.
const AttachedDevice kSim1 = Device("127.0.0.1:42103", DeviceState::Ready, "device", "VordaSim");
const AttachedDevice kSim2 = Device("127.0.0.1:46797", DeviceState::Ready, "device", "VordaSim");
// After the connection is lost adb still prints the fields it knew, so the model stays while the
// state changes.
const AttachedDevice kSim2Offline =
    Device("127.0.0.1:46797", DeviceState::Offline, "offline", "VordaSim");
// A device that has not authorised the computer is listed with a transport_id only, hence no
// model.
const AttachedDevice kNeverAllows =
    Device("127.0.0.1:39393", DeviceState::Unauthorized, "unauthorized");
// The entry keeps the model as adb prints it, with underscores for the blanks and the slash of the
// banner. DeviceLabel is the one to turn them into blanks.
const AttachedDevice kOddBanner =
    Device("127.0.0.1:44247", DeviceState::Ready, "device", "Pixel_7_Pro_X");

// The serial of 15 characters is padded to 22 and followed by one blank, so the state starts after
// 23 characters. The empty line at the end belongs to adb's output and must not become an entry.
constexpr std::string_view kTwoListed =
    "List of devices attached\n"
    "127.0.0.1:42103        device product:vorda_sim model:VordaSim device:vorda_sim "
    "transport_id:1\n"
    "127.0.0.1:46797        device product:vorda_sim model:VordaSim device:vorda_sim "
    "transport_id:2\n"
    "\n";

// Four devices in three states. "product:my product" and "device:dev ice" hold blanks, so cutting
// the fields at each blank would leave stray words; the model between them still has to be found.
constexpr std::string_view kMixedListed =
    "List of devices attached\n"
    "127.0.0.1:39393        unauthorized transport_id:3\n"
    "127.0.0.1:42103        device product:vorda_sim model:VordaSim device:vorda_sim "
    "transport_id:1\n"
    "127.0.0.1:44247        device product:my product model:Pixel_7_Pro_X device:dev ice "
    "transport_id:4\n"
    "127.0.0.1:46797        offline product:vorda_sim model:VordaSim device:vorda_sim "
    "transport_id:2\n\n";

// One listing and the entries expected from it, in the order of its lines. The origin appears in
// the failure message, so it should tell the rows of a table apart.
struct ListCase {
  const char* origin;
  std::string text;
  Devices devices;
};

// Printed by adb 29.0.6-debian on a private server ("run"): the simulated device
// (vorda-device-sim), two of them, one killed while connected, and two throwaway loopback
// devices: one that answers every CNXN with AUTH and never accepts a key, one whose banner is
// "ro.product.name=my product;ro.product.model=Pixel 7 Pro/X;ro.product.device=dev ice;" (a
// device's own names with blanks), and one whose banner tried to put a line end and fields
// into its product name.
const ListCase kRealListings[] = {
    {"run: adb devices -l, nothing attached", "List of devices attached\n\n", {}},
    {"run: adb devices -l on a cold server, standard error and standard output together",
     "* daemon not running; starting now at tcp:5391\n* daemon started successfully\n"
     "List of devices attached\n\n",
     {}},
    {"run: adb devices -l, the simulated device",
     "List of devices attached\n"
     "127.0.0.1:42103        device product:vorda_sim model:VordaSim device:vorda_sim "
     "transport_id:1\n\n",
     {kSim1}},
    {"run: adb devices -l, two simulated devices", std::string(kTwoListed), {kSim1, kSim2}},
    {"run: adb devices -l, the second simulated device killed while connected",
     "List of devices attached\n"
     "127.0.0.1:42103        device product:vorda_sim model:VordaSim device:vorda_sim "
     "transport_id:1\n"
     "127.0.0.1:46797        offline product:vorda_sim model:VordaSim device:vorda_sim "
     "transport_id:2\n\n",
     {kSim1, kSim2Offline}},
    {"run: adb devices (no -l), the same", "List of devices attached\n127.0.0.1:42103\tdevice\n"
     "127.0.0.1:46797\toffline\n\n",
     {Device("127.0.0.1:42103", DeviceState::Ready, "device"),
      Device("127.0.0.1:46797", DeviceState::Offline, "offline")}},
    {"run: adb devices -l, a device that never authorises and one with blanks in its names",
     std::string(kMixedListed),
     {kNeverAllows, kSim1, kOddBanner, kSim2Offline}},
    {"run: adb devices -l, a banner that tried to forge a line",
     "List of devices attached\n"
     "127.0.0.1:40901        device product:p1_forged-serial          device transport_id "
     "transport_id:5\n\n",
     {Device("127.0.0.1:40901", DeviceState::Ready, "device")}},
    {"run: two simulated devices, the lines ended by CR LF",
     "List of devices attached\r\n"
     "127.0.0.1:42103        device product:vorda_sim model:VordaSim device:vorda_sim "
     "transport_id:1\r\n"
     "127.0.0.1:46797        device product:vorda_sim model:VordaSim device:vorda_sim "
     "transport_id:2\r\n\r\n",
     {kSim1, kSim2}},
    {"run: two simulated devices, no line end after the last", "127.0.0.1:42103\tdevice\n"
     "127.0.0.1:46797\tdevice",
     {Device("127.0.0.1:42103", DeviceState::Ready, "device"),
      Device("127.0.0.1:46797", DeviceState::Ready, "device")}},
};

// A USB device cannot be attached here. These lines are put together from the pieces that
// `strings /usr/lib/android-sdk/platform-tools/adb` shows: the line "%-22s %s", the state
// "%s; see [%s]" around "no permissions" and one of "user in plugdev group; are your udev rules
// wrong?" or "user %s is not in the plugdev group", the address
// "http://developer.android.com/tools/device.html", the fields "usb:", "product:", "model:",
// "device:", " transport_id:", and the states "recovery", "sideload", "bootloader", "rescue",
// "authorizing", "connecting", "unknown". The no-permissions line is the one adb prints for a
// device whose udev rule is missing.
const ListCase kComposedListings[] = {
    {"strings: no permissions, user in plugdev",
     "List of devices attached\n0123456789ABCDEF       " + kNoPermissions +
         " usb:1-1 transport_id:2\n\n",
     {Device("0123456789ABCDEF", DeviceState::NoPermission, kNoPermissions)}},
    {"strings: no permissions, user not in plugdev",
     "0123456789ABCDEF       no permissions (user alice is not in the plugdev group); see [" +
         std::string(kPermissionsUrl) + "] usb:3-2 transport_id:1\n",
     {Device("0123456789ABCDEF", DeviceState::NoPermission,
             "no permissions (user alice is not in the plugdev group); see [" +
                 std::string(kPermissionsUrl) + "]")}},
    {"strings: no permissions without a problem named",
     "0123456789ABCDEF       no permissions; see [" + std::string(kPermissionsUrl) +
         "] usb:1-1 transport_id:2\n",
     {Device("0123456789ABCDEF", DeviceState::NoPermission,
             "no permissions; see [" + std::string(kPermissionsUrl) + "]")}},
    {"strings: no permissions, a user name with a parenthesis",
     "0123456789ABCDEF       no permissions (user a)b is not in the plugdev group); see [" +
         std::string(kPermissionsUrl) + "] usb:1-1 transport_id:2\n",
     {Device("0123456789ABCDEF", DeviceState::NoPermission,
             "no permissions (user a)b is not in the plugdev group); see [" +
                 std::string(kPermissionsUrl) + "]")}},
    {"strings: no permissions in adb devices (no -l)", "0123456789ABCDEF\t" + kNoPermissions + "\n",
     {Device("0123456789ABCDEF", DeviceState::NoPermission, kNoPermissions)}},
    {"strings: states this program does not know",
     "R58M12345              recovery usb:1-1 product:beyond1 model:SM_G973F device:beyond1 "
     "transport_id:7\n"
     "XYZ                    sideload usb:1-2 transport_id:8\n"
     "emulator-5554          bootloader transport_id:9\n",
     {Device("R58M12345", DeviceState::Other, "recovery", "SM_G973F"),
      Device("XYZ", DeviceState::Other, "sideload"),
      Device("emulator-5554", DeviceState::Other, "bootloader")}},
    {"adb 34's format strings: the states before \"device\"",
     "R58M67890\tauthorizing\n"
     "R58M12345              connecting usb:1-1 transport_id:3\n",
     {Device("R58M67890", DeviceState::Authorizing, "authorizing"),
      Device("R58M12345", DeviceState::Connecting, "connecting")}},
    {"strings: serials of 22 characters and more are followed by one blank",
     "0123456789012345678901 device transport_id:1\n"
     "adb-XYZ._adb-tls-connect._tcp device product:x model:Pixel_7 device:y transport_id:3\n"
     "192.168.1.20:37215     unauthorized transport_id:4\n",
     {Device("0123456789012345678901", DeviceState::Ready, "device"),
      Device("adb-XYZ._adb-tls-connect._tcp", DeviceState::Ready, "device", "Pixel_7"),
      Device("192.168.1.20:37215", DeviceState::Unauthorized, "unauthorized")}},
    {"strings: a serial with a blank, padded: its end is known by the column",
     "ab cd                  device transport_id:3\n",
     {Device("ab cd", DeviceState::Ready, "device", "", "its serial holds a blank")}},
    {"strings: serials a command must not hold",
     "-s                     device transport_id:1\n"
     "a;reboot               device transport_id:2\n"
     "\tdevice\n"
     "a$(id)\toffline\n",
     {Device("-s", DeviceState::Ready, "device", "",
             "its serial starts with '-', which adb would take for an option"),
      Device("a;reboot", DeviceState::Ready, "device", "",
             "its serial holds characters that are not safe in a command"),
      Device("", DeviceState::Ready, "device", "", "adb gives it no serial"),
      Device("a$(id)", DeviceState::Offline, "offline", "",
             "its serial holds characters that are not safe in a command")}},
    {"strings: a serial longer than a command may take",
     std::string(256, 'A') + " device transport_id:1\n",
     {Device(std::string(256, 'A'), DeviceState::Ready, "device", "",
             "its serial is longer than 255 characters")}},
    {"strings: two devices with the same serial, and a third",
     "0123456789ABCDEF       device usb:1-1 product:p model:M device:d transport_id:1\n"
     "0123456789ABCDEF       device usb:1-2 product:p model:M device:d transport_id:2\n"
     "R58M12345              device usb:1-3 transport_id:3\n",
     {Device("0123456789ABCDEF", DeviceState::Ready, "device", "M",
             "another attached device has the same serial"),
      Device("0123456789ABCDEF", DeviceState::Ready, "device", "M",
             "another attached device has the same serial"),
      Device("R58M12345", DeviceState::Ready, "device")}},
    {"strings: one lone blank after a short serial (not adb 29's padding)",
     "R58M12345 device usb:1-1 transport_id:1\n",
     {Device("R58M12345", DeviceState::Ready, "device")}},
};

// Given to a line of several words that does not split into a serial, a state and fields. A line
// of a single word gets "adb lists it without a state" instead: compare "error: cannot connect to
// daemon" with "emulator-5554". Like the strings above, it has to be defined before the tables
// that copy it.
const std::string kUnreadable = "adb's line about it cannot be read";

// Lines that do not hold a serial and a state adb's way: each becomes a refused entry named
// by the line itself.
const ListCase kUnreadableListings[] = {
    {"a serial and no state", "List of devices attached\nemulator-5554\n",
     {Device("emulator-5554", DeviceState::Other, "", "", "adb lists it without a state")}},
    {"a serial that is a state's word, and no state", "List of devices attached\ndevice\n",
     {Device("device", DeviceState::Other, "", "", "adb lists it without a state")}},
    {"a long serial with a blank: the rest is not a state and fields",
     "abcdefghijklmnopqrstuvwxyz 0123 device transport_id:1\n"
     "abcdefghijklmnopqrstuvwxyz cd device transport_id:1\n",
     {Device("abcdefghijklmnopqrstuvwxyz 0123 device transport_id:1", DeviceState::Other, "", "",
             kUnreadable),
      Device("abcdefghijklmnopqrstuvwxyz cd device transport_id:1", DeviceState::Other, "", "",
             kUnreadable)}},
    {"a short serial with a blank, not padded", "ab cd device transport_id:1\n",
     {Device("ab cd device transport_id:1", DeviceState::Other, "", "", kUnreadable)}},
    {"a serial whose blank falls in the padding column",
     "aaaaaaaaaaaaaaaaaaaaaa bbb device transport_id:1\n",
     {Device("aaaaaaaaaaaaaaaaaaaaaa bbb device transport_id:1", DeviceState::Other, "", "",
             kUnreadable)}},
    {"adb's error on standard error mixed in", "error: cannot connect to daemon\n",
     {Device("error: cannot connect to daemon", DeviceState::Other, "", "", kUnreadable)}},
    {"a state in capitals", "R58M12345              DEVICE transport_id:1\n",
     {Device("R58M12345              DEVICE transport_id:1", DeviceState::Other, "", "",
             kUnreadable)}},
    {"a word after the fields", "R58M12345              device transport_id:1 garbage\n",
     {Device("R58M12345              device transport_id:1 garbage", DeviceState::Other, "", "",
             kUnreadable)}},
    {"no permissions never closed",
     "0123456789ABCDEF       no permissions (user in plugdev group usb:1-1\n",
     {Device("0123456789ABCDEF       no permissions (user in plugdev group usb:1-1",
             DeviceState::Other, "", "", kUnreadable)}},
    {"a state and more after the tab", "R58M12345\tdevice usb:1-1\n",
     {Device("R58M12345\tdevice usb:1-1", DeviceState::Other, "", "", kUnreadable)}},
    {"no serial before the padding", "                       device transport_id:1\n",
     {Device("device transport_id:1", DeviceState::Other, "", "", kUnreadable)}},
    {"bytes that are no text", "\x01\x02\xff\n",
     {Device("\x01\x02\xff", DeviceState::Other, "", "", "adb lists it without a state")}},
};

// Takes a range of pointers, so tables of different lengths, global or local to a test, share one
// loop. EXPECT lets the rows after a mismatch still run.
void ExpectListings(const ListCase* begin, const ListCase* end) {
  for (const ListCase* entry = begin; entry != end; ++entry) {
    EXPECT_EQ(Describe(ParseDeviceList(entry->text)), Describe(entry->devices)) << entry->origin;
  }
}

// The header, the daemon's messages and empty lines leave no entry, CR LF counts like LF, and a
// last line counts without its line end. The forged banner has to stay one ready device without a
// model, although its product field contains the words "device" and "transport_id".
TEST(DeviceListTest, RealListings) {
  ExpectListings(std::begin(kRealListings), std::end(kRealListings));
}

// Where a serial ends depends on its length. The 16 characters of "0123456789ABCDEF" are followed
// by 7 blanks, while 22 characters or more are followed by a single one. Padding shows that "ab
// cd" is one serial, which is then refused for its blank. A ")" inside a user name must not end
// the no-permissions state early. Two devices with the same serial are both refused, and the third
// beside them stays usable.
TEST(DeviceListTest, ListingsPutTogetherFromTheBinarysPieces) {
  ExpectListings(std::begin(kComposedListings), std::end(kComposedListings));
}

// A line that cannot be read still gives an entry, with the state Other, no state text and the
// line in place of the serial, so it is shown instead of vanishing. For the line that starts with
// padding, the blanks in front are left out of that name.
TEST(DeviceListTest, LinesThatCannotBeReadAreRefused) {
  ExpectListings(std::begin(kUnreadableListings), std::end(kUnreadableListings));
}

// adb's "%-22s %s" line for a serial and a state, then the fields as adb appends them.
std::string LongLine(const std::string& serial, const std::string& stateAndFields) {
  // Room for 22 characters and the terminator. A longer serial would be cut at 31 characters here,
  // which does no harm because the padded form is used for short serials only.
  char padded[32];
  std::snprintf(padded, sizeof padded, "%-22s", serial.c_str());
  // The serial "l" gets 21 blanks of padding and then the separating one, so the state again
  // starts after 23 characters. From 22 characters on there is no padding and the serial goes in
  // uncut, as the 39 characters of the first case below require.
  return (serial.size() < 22 ? std::string(padded) : serial) + " " + stateAndFields + "\n";
}

// A serial holding a blank can make a line that also reads as another device in adb's format.
// Such a line is refused as a whole: offering the other device would name one that is not
// there, and make a real one with that serial look shared.
TEST(DeviceListTest, ALineThatReadsAsTwoDevicesIsRefused) {
  // At 39 characters this serial gets no padding, so nothing marks its end. Read from the left,
  // the same line is the serial "R58M12345", the state "device" and a device field holding
  // "spoofed_padding device".
  const std::string spoofed = LongLine("R58M12345 device device:spoofed_padding", "device transport_id:0");
  // The serial opens a bracket and the product "]" closes it, so everything from "no permissions"
  // to there can pass as the state of a device called "a".
  const std::string permissions =
      LongLine("a no permissions; see [ vvvwvvv", "device product:] model:M device:d transport_id:0");
  const std::string real = LongLine("R58M12345", "device usb:1-1 transport_id:1");
  // The substr calls take off the line end that LongLine adds, since a refused entry is named by
  // its line without it. In the second row the real device has to come out ready and without a
  // refusal.
  const ListCase cases[] = {
      {"a serial with a blank, read as a shorter one", spoofed,
       {Device(spoofed.substr(0, spoofed.size() - 1), DeviceState::Other, "", "", kUnreadable)}},
      {"the same beside the device it names", real + spoofed,
       {Device("R58M12345", DeviceState::Ready, "device"),
        Device(spoofed.substr(0, spoofed.size() - 1), DeviceState::Other, "", "", kUnreadable)}},
      {"a serial that reads as a short one with no permissions", permissions,
       {Device(permissions.substr(0, permissions.size() - 1), DeviceState::Other, "", "",
               kUnreadable)}},
  };
  ExpectListings(std::begin(cases), std::end(cases));
}

// A blank, tab or CR at a serial's end is part of it: `adb -s` reaches the device only with it,
// so the serial is kept as adb printed it (and refused), or the line is refused.
TEST(DeviceListTest, ASerialEndingInABlankIsNotCut) {
  // The serial has 23 characters, so its own blank and the separating one stand side by side. Past
  // the 22nd column two blanks cannot be padding, and the line is refused instead of being read as
  // a serial of 22 characters.
  const std::string longBlank = LongLine(std::string(22, 'l') + " ", "device transport_id:1");
  // A tab is also what separates serial and state in the list without -l. What follows it here is
  // padding, a state and a field instead of a bare state, so the line is refused, while a CR in
  // the same place stays in the serial.
  const std::string tab = LongLine("l\t", "device transport_id:1");
  // Each row ends in an entry with a refusal. Whether the serial was kept whole or the whole line
  // stands in for it, no shortened serial is offered as usable.
  const ListCase cases[] = {
      {"CR at the end of a padded serial", LongLine("l\r", "device transport_id:1"),
       {Device("l\r", DeviceState::Ready, "device", "",
               "its serial holds characters that are not safe in a command")}},
      {"a tab at the end of a padded serial", tab,
       {Device(tab.substr(0, tab.size() - 1), DeviceState::Other, "", "", kUnreadable)}},
      {"a blank at the end of a long serial", longBlank,
       {Device(longBlank.substr(0, longBlank.size() - 1), DeviceState::Other, "", "",
               kUnreadable)}},
      {"a blank at the end, adb devices (no -l)", "l \tdevice\n",
       {Device("l ", DeviceState::Ready, "device", "", "its serial holds a blank")}},
  };
  ExpectListings(std::begin(cases), std::end(cases));
}

// A short serial ending in blanks looks padded in the long list; the tab-separated list of the
// same moment holds it whole, and the long list's reading is mended from it.
TEST(DeviceListTest, APaddedSerialIsTakenAsTheExactListHoldsIt) {
  // The long list supplies order, state and model, the exact list only the serials; the
  // tab-separated form has no model to give.
  struct Case {
    const char* what;
    std::string longList;
    std::string exactList;
    Devices devices;
  };
  // The same fields for each serial, so that the model "M" in an expected entry shows that mending
  // a serial leaves the rest of the entry alone.
  const std::string fields = "device product:p model:M device:d transport_id:1";
  // An entry without a counterpart in the exact list is dropped, unless its line was unreadable:
  // with "l" and "m " listed and only "m " known exactly, one entry is left. A serial of 22
  // characters fills its column, so the exact serial with a blank more is no match for it and
  // nothing remains. Where two long lines both read as "l", either exact serial could belong to
  // either line, so both entries keep "l" and are refused.
  const Case cases[] = {
      {"a serial ending in a blank", LongLine("l ", fields), "l \tdevice\n",
       {Device("l ", DeviceState::Ready, "device", "M", "its serial holds a blank")}},
      {"a serial ending in three blanks", LongLine("R58M   ", fields), "R58M   \tdevice\n",
       {Device("R58M   ", DeviceState::Ready, "device", "M", "its serial holds a blank")}},
      {"the serial as read is the exact one", LongLine("l", fields), "l\tdevice\n",
       {Device("l", DeviceState::Ready, "device", "M")}},
      {"the exact list does not know it yet", LongLine("l", fields) + LongLine("m ", fields),
       "m \tdevice\n", {Device("m ", DeviceState::Ready, "device", "M", "its serial holds a blank")}},
      {"an unreadable line stays", "ab\n", "",
       {Device("ab", DeviceState::Other, "", "", "adb lists it without a state")}},
      {"a long serial is never taken for a padded one",
       LongLine(std::string(22, 'q'), fields), std::string(22, 'q') + " \tdevice\n", {}},
      {"two serials end in blanks of different lengths",
       LongLine("l ", fields) + LongLine("l  ", fields), "l \tdevice\nl  \tdevice\n",
       {Device("l", DeviceState::Ready, "device", "M", "its serial holds a blank"),
        Device("l", DeviceState::Ready, "device", "M", "its serial holds a blank")}},
      {"the one with the blank beside the one without",
       LongLine("l", fields) + LongLine("l ", fields), "l\tdevice\nl \tdevice\n",
       {Device("l", DeviceState::Ready, "device", "M",
               "another attached device has the same serial"),
        Device("l", DeviceState::Ready, "device", "M",
               "another attached device has the same serial")}},
      {"another device's serial is left alone",
       LongLine("emulator-5554", fields) + LongLine("l ", fields),
       "emulator-5554\tdevice\nl \tdevice\n",
       {Device("emulator-5554", DeviceState::Ready, "device", "M"),
        Device("l ", DeviceState::Ready, "device", "M", "its serial holds a blank")}},
  };
  for (const Case& entry : cases) {
    Devices devices = ParseDeviceList(entry.longList);
    // Changes the entries in place. The exact list goes through the same parser, which keeps a
    // blank before the tab as part of the serial.
    TakeExactSerials(devices, ParseDeviceList(entry.exactList));
    EXPECT_EQ(Describe(devices), Describe(entry.devices)) << entry.what;
  }
}

TEST(DeviceListTest, UsableSerials) {
  // The limits are tried from both sides: 255 characters pass and 256 do not, and "-" is refused
  // only at the start, so "a-" passes. The row with a zero byte needs its s suffix; as a plain
  // literal it would end after "a" and be a usable serial. The question marks are refused because
  // a shell takes them as wildcards.
  const struct {
    std::string serial;
    std::string why;  // empty: usable
  } cases[] = {
      {"emulator-5554", ""},
      {"R58M12345", ""},
      {"127.0.0.1:5555", ""},
      {"adb-XYZ._adb-tls-connect._tcp", ""},
      {"0123456789ABCDEF", ""},
      {"192.168.1.20:37215", ""},
      {"a-", ""},
      {std::string(255, 'x'), ""},
      {"", "adb gives it no serial"},
      {std::string(256, 'x'), "its serial is longer than 255 characters"},
      {"ab cd", "its serial holds a blank"},
      {"emulator-5554 ", "its serial holds a blank"},
      {" emulator-5554", "its serial holds a blank"},
      {"-s", "its serial starts with '-', which adb would take for an option"},
      {"--help", "its serial starts with '-', which adb would take for an option"},
      {"a;b", "its serial holds characters that are not safe in a command"},
      {"a\tb", "its serial holds characters that are not safe in a command"},
      {"emulator-5554\n", "its serial holds characters that are not safe in a command"},
      {"$(reboot)", "its serial holds characters that are not safe in a command"},
      {"\xc3\xa9", "its serial holds characters that are not safe in a command"},
      {"a\0b"s, "its serial holds characters that are not safe in a command"},
      {"????????????", "its serial holds characters that are not safe in a command"},
  };
  for (const auto& entry : cases) {
    // Starts with text, so that a usable serial passes only if IsUsableSerial clears the reason.
    // Starting empty, the test could not tell clearing it from leaving it alone.
    std::string why = "left from before";
    EXPECT_EQ(IsUsableSerial(entry.serial, why), entry.why.empty()) << '"' << entry.serial << '"';
    EXPECT_EQ(why, entry.why) << '"' << entry.serial << '"';
  }
}

// What `adb track-devices` wrote (run, as above): with nothing attached; while the simulated
// device and a second one were connected (each goes through offline first); while a device that
// never authorises and one with blanks in its names were connected.
constexpr std::string_view kTrackNothing = "0000";
// Five blocks with nothing between them, so only the lengths tell where one ends. They are
// hexadecimal and count the line ends: 0018 is one offline line of 24 bytes, 0017 one device line
// of 23, 002f both kinds together with 47, and 002e two device lines with 46.
constexpr std::string_view kTrackConnecting =
    "00000018127.0.0.1:42103\toffline\n0017127.0.0.1:42103\tdevice\n002f127.0.0.1:42103\tdevice\n"
    "127.0.0.1:46797\toffline\n002e127.0.0.1:42103\tdevice\n127.0.0.1:46797\tdevice\n";
// Four blocks, each a full list that replaces the one before. The third has the length 0064, which
// is 100 bytes: an unauthorized line of 29, a device line of 23 and two offline lines of 24.
constexpr std::string_view kTrackUnauthorized =
    "002f127.0.0.1:42103\tdevice\n127.0.0.1:46797\toffline\n0047127.0.0.1:39393\toffline\n"
    "127.0.0.1:42103\tdevice\n127.0.0.1:46797\toffline\n0064127.0.0.1:39393\tunauthorized\n"
    "127.0.0.1:42103\tdevice\n127.0.0.1:44247\toffline\n127.0.0.1:46797\toffline\n"
    "0063127.0.0.1:39393\tunauthorized\n127.0.0.1:42103\tdevice\n127.0.0.1:44247\tdevice\n"
    "127.0.0.1:46797\toffline\n";

// The same serials as kSim1 and kSim2, but without a model, because the stream carries only serial
// and state.
const AttachedDevice kTracked1 = Device("127.0.0.1:42103", DeviceState::Ready, "device");
const AttachedDevice kTracked1Offline = Device("127.0.0.1:42103", DeviceState::Offline, "offline");
const AttachedDevice kTracked2 = Device("127.0.0.1:46797", DeviceState::Ready, "device");
const AttachedDevice kTracked2Offline = Device("127.0.0.1:46797", DeviceState::Offline, "offline");

// One Append, then one Take and one look at Broken, in that order.
struct TrackStep {
  std::string bytes;
  std::optional<Devices> taken;  // what Take() gives after these bytes
  bool broken;
};

// The steps of a case run on one reader, so each continues from the bytes and the condition the
// earlier ones left.
struct TrackCase {
  const char* origin;
  std::vector<TrackStep> steps;
};

// Take gives the newest complete list and gives it once. A prefix cut in two, "00" and then "17",
// is put together again, and capital hex digits count. A wrong byte breaks the reader at once,
// even as the second of four, and good blocks after it are ignored; a list completed before it is
// still handed out. A length of ffff only means waiting for 65535 bytes and is no error.
const TrackCase kTrackCases[] = {
    {"run: nothing attached",
     {{std::string(kTrackNothing), Devices{}, false}, {"", std::nullopt, false}}},
    {"run: connecting two devices, all at once",
     {{std::string(kTrackConnecting), Devices{kTracked1, kTracked2}, false},
      {"", std::nullopt, false}}},
    {"run: connecting two devices, block by block",
     {{"0000", Devices{}, false},
      {"0018127.0.0.1:42103\toffline\n", Devices{kTracked1Offline}, false},
      {"0017127.0.0.1:42103\tdevice\n", Devices{kTracked1}, false},
      {"002f127.0.0.1:42103\tdevice\n127.0.0.1:46797\toffline\n",
       Devices{kTracked1, kTracked2Offline}, false}}},
    {"run: a block split in its prefix and in a line",
     {{"00", std::nullopt, false},
      {"17127.0.0.1:4", std::nullopt, false},
      {"2103\tdevice\n", Devices{kTracked1}, false}}},
    {"run: a device that never authorises",
     {{std::string(kTrackUnauthorized),
       Devices{Device("127.0.0.1:39393", DeviceState::Unauthorized, "unauthorized"), kTracked1,
               Device("127.0.0.1:44247", DeviceState::Ready, "device"), kTracked2Offline},
       false}}},
    {"run: a cold server's message, had standard error been mixed in",
     {{"* daemon not running; starting now at tcp:5391\n", std::nullopt, true},
      {"0000", std::nullopt, true}}},
    {"a list, then a broken prefix: the list stays true",
     {{"0000zz", Devices{}, true}, {"0017127.0.0.1:42103\tdevice\n", std::nullopt, true}}},
    {"a wrong byte is noticed before the prefix is whole",
     {{"0", std::nullopt, false}, {"x", std::nullopt, true}}},
    {"a prefix in capitals", {{"002E127.0.0.1:42103\tdevice\n127.0.0.1:46797\tdevice\n",
                               Devices{kTracked1, kTracked2}, false}}},
    {"a length longer than what came so far",
     {{"ffff127.0.0.1:42103\tdevice\n", std::nullopt, false}}},
    {"strings: no permissions",
     {{Block("0123456789ABCDEF\t" + kNoPermissions + "\n"),
       Devices{Device("0123456789ABCDEF", DeviceState::NoPermission, kNoPermissions)}, false}}},
    {"a line without a state, and one serial twice",
     {{Block("garbage!\nR58M12345\tdevice\nR58M12345\toffline\n"),
       Devices{Device("garbage!", DeviceState::Other, "", "", "adb lists it without a state"),
               Device("R58M12345", DeviceState::Ready, "device", "",
                      "another attached device has the same serial"),
               Device("R58M12345", DeviceState::Offline, "offline", "",
                      "another attached device has the same serial")},
       false}}},
};

TEST(DeviceListTest, TrackDevicesSteps) {
  for (const TrackCase& entry : kTrackCases) {
    // A new reader for each case, because one that is broken stays broken.
    TrackDevicesReader reader;
    for (std::size_t i = 0; i < entry.steps.size(); ++i) {
      const TrackStep& step = entry.steps[i];
      reader.Append(step.bytes);
      // Take uses up the waiting list, so it is called once per step; a second call would find
      // nothing.
      EXPECT_EQ(Describe(reader.Take()), Describe(step.taken)) << entry.origin << ", step " << i;
      // Checked apart from the list, because one Append can bring both: "0000zz" gives an empty
      // list and breaks the reader.
      EXPECT_EQ(reader.Broken(), step.broken) << entry.origin << ", step " << i;
    }
  }
}

// However the real streams arrive, the last complete list is what Take() gives.
TEST(DeviceListTest, TrackDevicesSplitAnywhere) {
  const struct {
    const char* origin;
    std::string_view bytes;
    Devices last;
  } cases[] = {
      {"run: nothing attached", kTrackNothing, {}},
      {"run: connecting two devices", kTrackConnecting, {kTracked1, kTracked2}},
      {"run: a device that never authorises", kTrackUnauthorized,
       {Device("127.0.0.1:39393", DeviceState::Unauthorized, "unauthorized"), kTracked1,
        Device("127.0.0.1:44247", DeviceState::Ready, "device"), kTracked2Offline}},
  };
  for (const auto& entry : cases) {
    // Runs up to and including the full size, so the first and the last cut each make one Append
    // empty. The 160 bytes of kTrackConnecting give 161 cuts, among them those inside a prefix and
    // inside a serial.
    for (std::size_t cut = 0; cut <= entry.bytes.size(); ++cut) {
      TrackDevicesReader reader;
      reader.Append(entry.bytes.substr(0, cut));
      reader.Append(entry.bytes.substr(cut));
      // Nothing is taken between the two Appends. With a cut after the first "0000", the empty
      // list is already waiting and has to give way to the later ones.
      EXPECT_EQ(Describe(reader.Take()), Describe(entry.last)) << entry.origin << ", cut " << cut;
      // Half a prefix or half a line at the end of an Append is an ordinary pause in the stream,
      // not an error.
      EXPECT_FALSE(reader.Broken()) << entry.origin << ", cut " << cut;
    }
    TrackDevicesReader reader;
    // The view points at the loop variable, which changes with each byte, so the reader has to
    // copy what it needs before Append returns.
    for (const char byte : entry.bytes) reader.Append(std::string_view(&byte, 1));
    EXPECT_EQ(Describe(reader.Take()), Describe(entry.last)) << entry.origin << ", byte by byte";
    // The same reader is asked a second time without new bytes: the list it just gave must not
    // come again.
    EXPECT_EQ(Describe(reader.Take()), Describe(std::nullopt)) << entry.origin << ", again";
  }
}

TEST(DeviceListTest, Labels) {
  const struct {
    AttachedDevice device;
    std::string label;
  } cases[] = {
      {Device("R58M12345", DeviceState::Ready, "device", "Pixel_7"), "R58M12345 (Pixel 7), ready"},
      {Device("127.0.0.1:5555", DeviceState::Unauthorized, "unauthorized", "VordaSim"),
       "127.0.0.1:5555 (VordaSim), not authorised"},
      {Device("emulator-5554", DeviceState::Offline, "offline"), "emulator-5554, offline"},
      {Device("0123456789ABCDEF", DeviceState::NoPermission, kNoPermissions),
       "0123456789ABCDEF, no permission for the USB device"},
      // adb 34 names the states before "device": the key prompt open, the handshake unfinished.
      {Device("R58M12345", DeviceState::Authorizing, "authorizing"),
       "R58M12345, waiting for authorisation"},
      {Device("R58M12345", DeviceState::Connecting, "connecting"), "R58M12345, connecting"},
      {Device("XYZ", DeviceState::Other, "recovery"), "XYZ, recovery"},
      {Device("XYZ", DeviceState::Other, ""), "XYZ, in an unknown state"},
      {Device("XYZ", DeviceState::None, ""), "XYZ, not attached"},
      {Device("XYZ", DeviceState::Other, "odd\x1b[2Jstate"), "XYZ, odd?[2Jstate"},
      {Device("ab cd", DeviceState::Ready, "device", "M", "its serial holds a blank"),
       "ab cd, cannot be used: its serial holds a blank"},
      {Device("", DeviceState::Ready, "device", "", "adb gives it no serial"),
       "(no serial), cannot be used: adb gives it no serial"},
      {Device("a\nb", DeviceState::Other, "", "", "adb lists it without a state"),
       "a?b, cannot be used: adb lists it without a state"},
      {Device(std::string(81, 'x'), DeviceState::Other, "", "", kUnreadable),
       std::string(80, 'x') + "..., cannot be used: " + kUnreadable},
      {Device(std::string(80, 'x'), DeviceState::Ready, "device"),
       std::string(80, 'x') + ", ready"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(DeviceLabel(entry.device), entry.label) << entry.label;
  }
}

// The chooser's words for what the real adb listed (run, as above).
TEST(DeviceListTest, LabelsOfARealListing) {
  // In the order adb lists the devices. The blanks in the third one's product and device names do
  // not show, since a label uses only serial, model and state.
  const std::vector<std::string> expected = {
      "127.0.0.1:39393, not authorised",
      "127.0.0.1:42103 (VordaSim), ready",
      "127.0.0.1:44247 (Pixel 7 Pro X), ready",
      "127.0.0.1:46797 (VordaSim), offline",
  };
  std::vector<std::string> labels;
  // The loop keeps the returned list alive until it ends, so the references into it stay valid.
  for (const AttachedDevice& device : ParseDeviceList(kMixedListed))
    labels.push_back(DeviceLabel(device));
  // Comparing the whole vectors also catches a label too many, one missing or two in the wrong
  // order.
  EXPECT_EQ(labels, expected);
}

}  // namespace
}  // namespace Vorda
