// adb's words as Debian's adb 29.0.6 and adb 34.0.5 print them, and what the operator is told
// of them: the same for both. "recorded": both versions run against the simulated device on
// one machine, the same command; "adb 34's format strings": what the simulator cannot stage
// (a USB device, a device still connecting), put together from adb 34's own format strings.
// `W` is the working folder as recorded, ports are filled in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bridge/adb_failure.h"
#include "bridge/device_list.h"
#include "bridge/step_outcome.h"
#include "platform/tool_paths.h"

namespace Vorda {
namespace {

struct Printed {
  int status;
  std::string output;
  std::string error;
};

Platform::ToolResult Ran(const Printed& printed) {
  Platform::ToolResult result;
  result.started = true;
  result.exited = true;
  result.exitStatus = printed.status;
  result.outputTail = printed.output;
  result.errorTail = printed.error;
  return result;
}

// What the operator reads before adb's own lines.
std::string Told(const std::string& step, AdbCause cause, int status) {
  if (cause == AdbCause::None) return step + " failed (exit status " + std::to_string(status) + ").";
  return step + " failed.\n\n" + DescribeAdbCause(cause);
}

std::string OperatorsPart(const std::string& message) {
  return message.substr(0, message.find("\n\nadb said:\n"));
}

const CommandLine kAdbCommand{Tool::Adb, {Platform::kAdbPath, "shell", "echo $EXTERNAL_STORAGE"}};
const std::string kStep = "Asking the device for its storage";

const std::string kRefusedKey =
    "device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
    "Try 'adb kill-server' if that seems wrong.\n"
    "Otherwise check for a confirmation dialog on your device.\n";
const std::string kRate = "9.1 MB/s (42 bytes in 0.000s)";

struct BothVersions {
  const char* name;
  Printed adb29;
  Printed adb34;
  AdbCause cause;
};

// Every recorded case in which adb failed.
const std::vector<BothVersions>& Recorded() {
  static const std::vector<BothVersions> cases = {
      {"get-state, nothing attached", {1, "", "error: no devices/emulators found\n"},
       {1, "", "error: no devices/emulators found\n"}, AdbCause::NoDevice},
      {"shell, nothing attached", {1, "", "error: no devices/emulators found\n"},
       {1, "", "adb: no devices/emulators found\n"}, AdbCause::NoDevice},
      {"install, nothing attached",
       {255, "Performing Push Install\nadb: error: failed to get feature set: no "
             "devices/emulators found\n",
        "error: no devices/emulators found\n"},
       {1, "", "adb: no devices/emulators found\n"}, AdbCause::NoDevice},
      {"uninstall, nothing attached (29 waits, cut short)",
       {124, "", "error: no devices/emulators found\n- waiting for device -\n"},
       {1, "", "adb: no devices/emulators found\n"}, AdbCause::NoDevice},
      {"pull, nothing attached",
       {1, "adb: error: failed to get feature set: no devices/emulators found\n", ""},
       {1, "adb: error: failed to get feature set: no devices/emulators found\n", ""},
       AdbCause::NoDevice},
      {"shell -s, a serial not attached", {1, "", "error: device 'R58M12345' not found\n"},
       {1, "", "adb: device 'R58M12345' not found\n"}, AdbCause::NotAttached},
      {"shell -s, an address not attached", {1, "", "error: device '127.0.0.1:40001' not found\n"},
       {1, "", "adb: device '127.0.0.1:40001' not found\n"}, AdbCause::NotAttached},

      {"get-state, two attached", {1, "", "error: more than one device/emulator\n"},
       {1, "", "error: more than one device/emulator\n"}, AdbCause::SeveralDevices},
      {"shell, two attached", {1, "", "error: more than one device/emulator\n"},
       {1, "", "adb: more than one device/emulator\n"}, AdbCause::SeveralDevices},
      {"pull, two attached",
       {1, "adb: error: failed to get feature set: more than one device/emulator\n", ""},
       {1, "adb: error: failed to get feature set: more than one device/emulator\n", ""},
       AdbCause::SeveralDevices},

      {"get-state, key refused", {1, "", "error: " + kRefusedKey},
       {1, "", "error: " + kRefusedKey}, AdbCause::Unauthorized},
      {"shell, key refused", {1, "", "error: " + kRefusedKey}, {1, "", "adb: " + kRefusedKey},
       AdbCause::Unauthorized},
      {"install, key refused",
       {255, "Performing Push Install\nadb: error: failed to get feature set: " + kRefusedKey,
        "error: " + kRefusedKey},
       {1, "", "adb: " + kRefusedKey}, AdbCause::Unauthorized},
      {"uninstall, key refused (29 waits, cut short)",
       {124, "", "error: " + kRefusedKey + "- waiting for device -\n"},
       {1, "", "adb: " + kRefusedKey}, AdbCause::Unauthorized},
      {"pull, key refused", {1, "adb: error: failed to get feature set: " + kRefusedKey, ""},
       {1, "adb: error: failed to get feature set: " + kRefusedKey, ""}, AdbCause::Unauthorized},
      {"push, key refused", {1, "adb: error: failed to get feature set: " + kRefusedKey, ""},
       {1, "adb: error: failed to get feature set: " + kRefusedKey, ""}, AdbCause::Unauthorized},

      {"get-state, offline", {1, "", "error: device offline\n"},
       {1, "", "error: device offline\n"}, AdbCause::Offline},
      {"shell, offline", {1, "", "error: device offline\n"}, {1, "", "adb: device offline\n"},
       AdbCause::Offline},
      {"install, offline",
       {255, "Performing Push Install\nadb: error: failed to get feature set: device offline\n",
        "error: device offline\n"},
       {1, "", "adb: device offline\n"}, AdbCause::Offline},
      {"uninstall, offline (29 waits, cut short)",
       {124, "", "error: device offline\n- waiting for device -\n"},
       {1, "", "adb: device offline\n"}, AdbCause::Offline},
      {"pull, offline", {1, "adb: error: failed to get feature set: device offline\n", ""},
       {1, "adb: error: failed to get feature set: device offline\n", ""}, AdbCause::Offline},
      {"push, offline", {1, "adb: error: failed to get feature set: device offline\n", ""},
       {1, "adb: error: failed to get feature set: device offline\n", ""}, AdbCause::Offline},

      {"pull, file missing",
       {1, "adb: error: remote object '/sdcard/VordaARApp/missing.csv' does not exist\n", ""},
       {1, "adb: error: remote object '/sdcard/VordaARApp/missing.csv' does not exist\n", ""},
       AdbCause::RemoteNotFound},
      {"pull, folder missing",
       {1, "adb: error: remote object '/sdcard/NoSuchFolder' does not exist\n", ""},
       {1, "adb: error: remote object '/sdcard/NoSuchFolder' does not exist\n", ""},
       AdbCause::RemoteNotFound},
      {"pull of three, the second missing",
       {1, "/sdcard/VordaARApp/log1.log: 1 file pulled, 0 skipped. " + kRate +
               "\nadb: error: remote object '/sdcard/VordaARApp/missing.csv' does not exist\n"
               "/sdcard/VordaARApp/log2.log: 1 file pulled, 0 skipped. " + kRate +
               "\n2 files pulled, 0 skipped. " + kRate + "\n",
        ""},
       {1, "/sdcard/VordaARApp/log1.log: 1 file pulled, 0 skipped. " + kRate +
               "\nadb: error: remote object '/sdcard/VordaARApp/missing.csv' does not exist\n"
               "/sdcard/VordaARApp/log2.log: 1 file pulled, 0 skipped. " + kRate +
               "\n2 files pulled, 0 skipped. " + kRate + "\n",
        ""},
       AdbCause::RemoteNotFound},
      {"pull into a full local disk",
       {1, "adb: error: cannot write 'W/localFull//big.blob': No space left on device\n"
           "[  6%] /sdcard/VordaARApp/big.blob\n", ""},
       {1, "adb: error: cannot write 'W/localFull//big.blob': No space left on device\n"
           "[  6%] /sdcard/VordaARApp/big.blob\n", ""},
       AdbCause::LocalNoSpace},
      {"push onto a full device",
       {1, "adb: error: failed to copy 'W/local/big.bin' to '/sdcard/big.bin': remote write "
           "failed: No space left on device\nW/local/big.bin: 0 files pushed, 0 skipped. " +
               kRate + "\n",
        ""},
       {1, "W/local/big.bin: 1 file pushed, 0 skipped. " + kRate +
               "\nadb: error: failed to copy 'W/local/big.bin' to '/sdcard/big.bin': remote "
               "write failed: No space left on device\n",
        ""},
       AdbCause::NoSpace},
      {"install onto a full device",
       {255, "Performing Push Install\nadb: error: failed to copy 'W/local/Big.apk' to "
             "'/data/local/tmp/Big.apk': remote write failed: No space left on device\n"
             "W/local/Big.apk: 0 files pushed, 0 skipped. " + kRate + "\n",
        ""},
       {255, "Performing Push Install\nW/local/Big.apk: 1 file pushed, 0 skipped. " + kRate +
                 "\nadb: error: failed to copy 'W/local/Big.apk' to '/data/local/tmp/Big.apk': "
                 "remote write failed: No space left on device\n",
        ""},
       AdbCause::NoSpace},

      // No cause the operator could act on beyond what adb says.
      {"push to a read-only folder",
       {1, "adb: error: failed to copy 'W/local/small.bin' to '/system/small.bin': remote "
           "couldn't create file: Permission denied\nW/local/small.bin: 0 files pushed, 0 "
           "skipped. " + kRate + "\n",
        ""},
       {1, "W/local/small.bin: 1 file pushed, 0 skipped. " + kRate +
               "\nadb: error: failed to copy 'W/local/small.bin' to '/system/small.bin': remote "
               "couldn't create file: Permission denied\n",
        ""},
       AdbCause::None},
      {"push of a missing local file",
       {1, "adb: error: cannot stat 'W/local/does-not-exist.lua': No such file or directory\n", ""},
       {1, "adb: error: cannot stat 'W/local/does-not-exist.lua': No such file or directory\n", ""},
       AdbCause::None},
      {"install of a missing local file",
       {255, "Performing Push Install\nadb: error: cannot stat 'W/local/nothing.apk': No such "
             "file or directory\n", ""},
       {255, "Performing Push Install\nadb: error: cannot stat 'W/local/nothing.apk': No such "
             "file or directory\n", ""},
       AdbCause::None},
      {"install of a file that is no package",
       {1, "Performing Push Install\n", "adb: need APK file on command line\n"},
       {1, "Performing Push Install\n", "adb: need APK file on command line\n"}, AdbCause::None},
  };
  return cases;
}

TEST(AdbTextsTest, BothVersionsWordsTellTheOperatorTheSame) {
  for (const BothVersions& c : Recorded()) {
    SCOPED_TRACE(c.name);
    const StepOutcome outcome29 = JudgeToolRun(kStep, kAdbCommand, Ran(c.adb29));
    const StepOutcome outcome34 = JudgeToolRun(kStep, kAdbCommand, Ran(c.adb34));
    ASSERT_TRUE(outcome29.Failed());
    ASSERT_TRUE(outcome34.Failed());
    EXPECT_EQ(outcome29.Cause(), c.cause) << "adb 29";
    EXPECT_EQ(outcome34.Cause(), c.cause) << "adb 34";
    EXPECT_EQ(OperatorsPart(outcome29.Message()), Told(kStep, c.cause, c.adb29.status));
    EXPECT_EQ(OperatorsPart(outcome34.Message()), Told(kStep, c.cause, c.adb34.status));
    // A series of steps stops on either version's words alike.
    EXPECT_EQ(outcome29.StopsDeviceWork(), IsDeviceCause(c.cause));
    EXPECT_EQ(outcome34.StopsDeviceWork(), IsDeviceCause(c.cause));
  }
}

// What the simulator cannot stage, in adb 34's own words; where adb 29 has words of its own
// for it, they are read the same.
TEST(AdbTextsTest, AdbThirtyFoursOwnFailuresNameTheirCause) {
  const std::string noPermission34 =
      "adb: insufficient permissions for device: missing udev rules? user is in the plugdev "
      "group\nSee [http://developer.android.com/tools/device.html] for more information\n";
  const struct {
    const char* name;
    Printed printed;
    AdbCause cause;
    bool stopsSeries;
  } cases[] = {
      {"34: shell, the handshake not finished", {1, "", "adb: device still connecting\n"},
       AdbCause::Connecting, true},
      {"34: shell, the key prompt not answered yet", {1, "", "adb: device still authorizing\n"},
       AdbCause::Unauthorized, true},
      {"34: shell, no permission for the USB device", {1, "", noPermission34},
       AdbCause::NoPermission, true},
      {"34: get-state, no permission for the USB device", {1, "", noPermission34},
       AdbCause::NoPermission, true},
      {"29: shell, no permission for the USB device",
       {1, "", "error: insufficient permissions for device: user in plugdev group; are your "
               "udev rules wrong?\n"},
       AdbCause::NoPermission, true},
      {"34: shell, two devices with one serial",
       {1, "", "adb: more than one device with serial R58M12345\n"}, AdbCause::SeveralDevices,
       true},
      {"34: pull of a missing file, stat_v2",
       {1, "", "adb: error: failed to stat remote object '/sdcard/VordaARApp/missing.csv': No "
               "such file or directory\n"},
       AdbCause::RemoteNotFound, false},
      {"34: streamed install onto a full device",
       {1, "Performing Streamed Install\n",
        "adb: failed to install /w/VordaARApp.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n"},
       AdbCause::NoSpace, false},
      {"34: shell, the device does not answer",
       {1, "", "adb: Timed out waiting for data from device.\n"}, AdbCause::None, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StepOutcome outcome = JudgeToolRun(kStep, kAdbCommand, Ran(c.printed));
    ASSERT_TRUE(outcome.Failed());
    EXPECT_EQ(outcome.Cause(), c.cause);
    EXPECT_EQ(OperatorsPart(outcome.Message()), Told(kStep, c.cause, c.printed.status));
    EXPECT_EQ(outcome.StopsDeviceWork(), c.stopsSeries);
  }
  EXPECT_NE(DescribeAdbCause(AdbCause::Connecting), DescribeAdbCause(AdbCause::Offline));
}

// adb 34 streams a package to the package manager and tells its refusal on standard error.
TEST(AdbTextsTest, AStreamedInstallsRefusalIsThePackageManagers) {
  EXPECT_EQ(PackageManagerFailure(
                "Performing Streamed Install\nadb: failed to install /w/VordaARApp.apk: Failure "
                "[INSTALL_FAILED_UPDATE_INCOMPATIBLE: Existing package com.vorda.ar signatures "
                "do not match newer version; ignoring!]\n"),
            "adb: failed to install /w/VordaARApp.apk: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: "
            "Existing package com.vorda.ar signatures do not match newer version; ignoring!]");
  EXPECT_EQ(PackageManagerFailure("Failure [DELETE_FAILED_INTERNAL_ERROR]\n"),
            "Failure [DELETE_FAILED_INTERNAL_ERROR]");
}

std::vector<std::string> SortedLabels(const std::vector<AttachedDevice>& devices) {
  std::vector<std::string> labels;
  for (const AttachedDevice& device : devices) labels.push_back(DeviceLabel(device));
  std::sort(labels.begin(), labels.end());
  return labels;
}

// The device line's words for each version's `adb devices -l`: adb 34 may list the devices in
// another order, the words are the same.
TEST(AdbTextsTest, BothVersionsListsReadAsTheSameDevices) {
  const std::string sim = " product:vorda_sim model:Pixel_7 device:vorda_sim";
  const struct {
    const char* name;
    std::string adb29;
    std::string adb34;
    std::vector<std::string> labels;  // sorted
  } cases[] = {
      {"recorded: none", "List of devices attached\n\n", "List of devices attached\n\n", {}},
      {"recorded: one",
       "List of devices attached\n127.0.0.1:40001        device" + sim + " transport_id:1\n\n",
       "List of devices attached\n127.0.0.1:40001        device" + sim + " transport_id:1\n\n",
       {"127.0.0.1:40001 (Pixel 7), ready"}},
      {"recorded: one, without -l", "List of devices attached\n127.0.0.1:40001\tdevice\n\n",
       "List of devices attached\n127.0.0.1:40001\tdevice\n\n", {"127.0.0.1:40001, ready"}},
      {"recorded: two",
       "List of devices attached\n127.0.0.1:40001        device" + sim +
           " transport_id:1\n127.0.0.1:40003        device product:vorda_sim model:VordaSim "
           "device:vorda_sim transport_id:2\n\n",
       "List of devices attached\n127.0.0.1:40001        device" + sim +
           " transport_id:1\n127.0.0.1:40003        device product:vorda_sim model:VordaSim "
           "device:vorda_sim transport_id:2\n\n",
       {"127.0.0.1:40001 (Pixel 7), ready", "127.0.0.1:40003 (VordaSim), ready"}},
      {"recorded: offline",
       "List of devices attached\n127.0.0.1:40001        offline" + sim + " transport_id:1\n\n",
       "List of devices attached\n127.0.0.1:40001        offline" + sim + " transport_id:1\n\n",
       {"127.0.0.1:40001 (Pixel 7), offline"}},
      {"recorded: one offline, one refusing the key",
       "List of devices attached\n127.0.0.1:40001        offline" + sim +
           " transport_id:1\n127.0.0.1:40003        unauthorized transport_id:3\n\n",
       "List of devices attached\n127.0.0.1:40003        unauthorized transport_id:3\n"
       "127.0.0.1:40001        offline" + sim + " transport_id:1\n\n",
       {"127.0.0.1:40001 (Pixel 7), offline", "127.0.0.1:40003, not authorised"}},
      {"format strings: no permission for the USB device, each version's advice",
       "List of devices attached\nR58M12345              no permissions (user in plugdev group; "
       "are your udev rules wrong?); see [http://developer.android.com/tools/device.html] "
       "usb:1-1 transport_id:1\n\n",
       "List of devices attached\nR58M12345              no permissions (missing udev rules? "
       "user is in the plugdev group); see [http://developer.android.com/tools/device.html] "
       "usb:1-1 transport_id:1\n\n",
       {"R58M12345, no permission for the USB device"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SortedLabels(ParseDeviceList(c.adb29)), c.labels) << "adb 29";
    EXPECT_EQ(SortedLabels(ParseDeviceList(c.adb34)), c.labels) << "adb 34";
  }
}

// adb 34 lists states adb 29 does not know: a USB phone on its way to "device".
TEST(AdbTextsTest, AdbThirtyFoursListsNameTheStatesBeforeReady) {
  const struct {
    const char* name;
    std::string listed;
    DeviceState state;
    std::string label;
  } cases[] = {
      {"format strings: a phone",
       "List of devices attached\nR58M12345              device usb:1-1 product:panther "
       "model:Pixel_7 device:panther transport_id:3\n\n",
       DeviceState::Ready, "R58M12345 (Pixel 7), ready"},
      {"format strings: connecting",
       "List of devices attached\nR58M12345              connecting usb:1-1 transport_id:3\n\n",
       DeviceState::Connecting, "R58M12345, connecting"},
      {"format strings: the key prompt open",
       "List of devices attached\nR58M12345              authorizing usb:1-1 transport_id:3\n\n",
       DeviceState::Authorizing, "R58M12345, waiting for authorisation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<AttachedDevice> devices = ParseDeviceList(c.listed);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices.front().state, c.state);
    EXPECT_TRUE(devices.front().Usable()) << devices.front().refusal;
    EXPECT_EQ(DeviceLabel(devices.front()), c.label);
  }
}

// `adb track-devices` blocks: four hex digits of length, then the list.
std::string Framed(const std::string& list) {
  char length[8];
  std::snprintf(length, sizeof length, "%04zx", list.size());
  return length + list;
}

// A device that refuses the key while another is attached: adb 29's track-devices says
// offline and then nothing more, adb 34's says authorizing and then unauthorized. The device
// line's words come from `adb devices -l`, which says unauthorized in both, its serials checked
// against the tracked ones: the device is named the same whichever version tracks it.
TEST(AdbTextsTest, ADeviceRefusingTheKeyIsToldAlikeWhateverTrackDevicesSays) {
  const std::string ready = "127.0.0.1:40001\tdevice\n";
  const std::string refusing = "127.0.0.1:40003\t";
  const struct {
    const char* version;
    std::vector<std::string> lists;
    std::vector<DeviceState> refusingStates;  // in each list after the first
  } cases[] = {
      {"29", {ready, ready + refusing + "offline\n"}, {DeviceState::Offline}},
      {"34",
       {ready, ready + refusing + "authorizing\n", ready + refusing + "unauthorized\n"},
       {DeviceState::Authorizing, DeviceState::Unauthorized}},
  };
  const std::string listed =
      "List of devices attached\n127.0.0.1:40003        unauthorized transport_id:3\n"
      "127.0.0.1:40001        device product:vorda_sim model:Pixel_7 device:vorda_sim "
      "transport_id:1\n\n";
  const std::vector<std::string> labels = {"127.0.0.1:40001 (Pixel 7), ready",
                                           "127.0.0.1:40003, not authorised"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    TrackDevicesReader reader;
    std::optional<std::vector<AttachedDevice>> tracked;
    for (std::size_t i = 0; i < c.lists.size(); ++i) {
      reader.Append(Framed(c.lists[i]));
      tracked = reader.Take();
      ASSERT_TRUE(tracked.has_value());
      if (i == 0) continue;
      ASSERT_EQ(tracked->size(), 2u);
      EXPECT_EQ(tracked->back().serial, "127.0.0.1:40003");
      EXPECT_EQ(tracked->back().state, c.refusingStates[i - 1]);
    }
    EXPECT_FALSE(reader.Broken());
    std::vector<AttachedDevice> devices = ParseDeviceList(listed);
    TakeExactSerials(devices, *tracked);
    EXPECT_EQ(SortedLabels(devices), labels);
  }
}

}  // namespace
}  // namespace Vorda
