#include "bridge/device_answers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/captured_output.h"

namespace Vorda {
namespace {

using namespace std::string_literals;

// The answers go through the same line cutting as the program's, from the bytes adb prints.
CapturedOutput Lines(std::string_view bytes) {
  CapturedOutputBuilder builder;
  builder.Append(bytes);
  return builder.Finish();
}

TEST(DeviceAnswersTest, StorageIsTheOneLineTheDeviceAnswers) {
  const struct {
    std::string_view bytes;
    std::optional<std::string> storage;
  } cases[] = {
      {"/sdcard\n", "/sdcard"},  // the simulator through the real adb
      {"/storage/emulated/0\r\n", "/storage/emulated/0"},  // a shell on a terminal ends with CR LF
      {"/mnt/sd card\n", "/mnt/sd card"},
      {"", std::nullopt},  // no device: adb's complaint is on standard error
      {"\n", std::nullopt},  // the variable is not set
      {"/sdcard\n/sdcard\n", std::nullopt},
      {"/sdcard\n\n", std::nullopt},
      {"Welcome!\n/sdcard\n", std::nullopt},
      {"/sdcard$(reboot)\n", std::nullopt},
      {"/sdcard/\"x\"\n", std::nullopt},
      {"/sdcard\r", std::nullopt},  // a lone CR is kept, and no path holds one
      {"/sdcard/*\n", std::nullopt},
      // Every device path starts with the storage root, and a device path is absolute.
      {"sdcard\n", std::nullopt},
      {"-s\n", std::nullopt},
      {"./sdcard\n", std::nullopt},
      {" /sdcard\n", std::nullopt},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(ParseStorageAnswer(Lines(entry.bytes)), entry.storage)
        << '"' << std::string(entry.bytes) << '"';
  }
}

// What a device tells as its own serial number is kept only when it is one plain line: the
// book and the device line carry it, and a device must not pass for another.
TEST(DeviceAnswersTest, SerialNumberIsTheOnePlainLineTheDeviceAnswers) {
  const struct {
    std::string_view bytes;
    std::string number;  // empty: not told
  } cases[] = {
      {"VS0123456789ABCDEF\n", "VS0123456789ABCDEF"},  // the simulator through the real adb
      {"R58M12345\r\n", "R58M12345"},  // a shell on a terminal ends with CR LF
      {"R58M12345\r\r\n", "R58M12345"},
      {"R58M12345", "R58M12345"},  // no line end at all
      {"emulator-5554:a.b_c\n", "emulator-5554:a.b_c"},
      {"", ""},  // adb failed: its complaint is on standard error
      {"\n", ""},  // a device that has no serial number
      {"\r\n", ""},
      {"R58M12345\nR58M12345\n", ""},
      {"R58M12345\n\n", ""},
      {"/system/bin/sh: getprop: not found\n", ""},
      {"R58$(reboot)\n", ""},
      {"R58\tM\n", ""},
      {"R58 M\n", ""},
      {"caf\xc3\xa9\n", ""},
      {"R58\x1b[2J\n", ""},
      {std::string_view("R58\0M\n", 6), ""},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(ParseSerialNumberAnswer(Lines(entry.bytes)), entry.number)
        << '"' << std::string(entry.bytes) << '"';
  }
  // Held to a length a serial number has: a longer one is not told rather than cut, since a
  // cut one could be another device's.
  const std::string longest(kMaxSerialNumberLength, 'A');
  EXPECT_EQ(ParseSerialNumberAnswer(Lines(longest + "\n")), longest);
  EXPECT_EQ(ParseSerialNumberAnswer(Lines(longest + "B\n")), "");
}

TEST(DeviceAnswersTest, ListedFilesAreNamedWithoutTheirFolder) {
  const struct {
    std::string folder;
    std::string_view bytes;
    std::vector<std::string> names;
  } cases[] = {
      // The simulator's answer through the real adb to "ls /sdcard/VordaARApp/*.log".
      {"/sdcard/VordaARApp",
       "/sdcard/VordaARApp/log1.log\n/sdcard/VordaARApp/log2.log\n/sdcard/VordaARApp/log3.log\n",
       {"log1.log", "log2.log", "log3.log"}},
      {"/storage/emulated/0/VordaARApp",
       "/storage/emulated/0/VordaARApp/log 12.log\r\n/storage/emulated/0/VordaARApp/log7.log\r\n",
       {"log 12.log", "log7.log"}},
      // Any name a device may give its files, byte for byte; a CR stays where it is unless it
      // ends the line.
      {"/sdcard/Vorda AR",
       "/sdcard/Vorda AR/log (1).log\n/sdcard/Vorda AR/a&b.log\n/sdcard/Vorda AR/x'y.log\n"
       "/sdcard/Vorda AR/Aufnahme_\xc3\xbc.log\n/sdcard/Vorda AR/ lead and trail .log\n"
       "/sdcard/Vorda AR/a\rb.log\r\n/sdcard/Vorda AR/$(id)`id`\"q\".log\n",
       {"log (1).log", "a&b.log", "x'y.log", "Aufnahme_\xc3\xbc.log", " lead and trail .log",
        "a\rb.log", "$(id)`id`\"q\".log"}},
      // Too short to hold a name after the folder, or nothing after it.
      {"/sdcard/VordaARApp", "\n/sdcard\n/sdcard/VordaARApp\n/sdcard/VordaARApp/\nlog1\n", {}},
      {"/sdcard/VordaARApp", "", {}},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(ListedFileNames(Lines(entry.bytes), entry.folder, "log"), entry.names)
        << entry.folder << ": " << std::string(entry.bytes);
  }
}

// A name holding a line feed is listed over several lines; it comes back whole, line feeds
// included, and no piece of it is taken for a name of its own.
TEST(DeviceAnswersTest, ANameListedOverSeveralLinesComesBackWhole) {
  const std::string app = "/sdcard/VordaARApp/";
  const struct {
    std::string bytes;
    std::vector<std::string> names;
  } cases[] = {
      {app + "notes.txt\nz.log\n", {"notes.txt\nz.log"}},
      {app + "log1.log\n" + app + "notes.txt\nz.log\r\n" + app + "log2.log\n",
       {"log1.log", "notes.txt\nz.log", "log2.log"}},
      {app + "a\nb\n\nc.log\n", {"a\nb\n\nc.log"}},
      {app + "a.log\nb.log\n", {"a.log\nb.log"}},
      {app + "\nlog1.log\n", {"\nlog1.log"}},
      // The pieces after the last one ending in the extension are no part of the name.
      {app + "log1.log\nls: " + app + "x.log: Permission denied\n", {"log1.log"}},
      {app + "a\nb.log\nc\n", {"a\nb.log"}},
      // The end never came (the listing was cut): what there is, for the caller to refuse.
      {app + "notes.txt\n", {"notes.txt"}},
      {app + "notes.txt\nz\n", {"notes.txt"}},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(ListedFileNames(Lines(entry.bytes), "/sdcard/VordaARApp", "log"), entry.names)
        << entry.bytes;
  }
}

TEST(DeviceAnswersTest, DeviceStateFromGetState) {
  const struct {
    std::string_view bytes;
    DeviceState state;
  } cases[] = {
      {"device\n", DeviceState::Ready},  // the simulator through the real adb
      {"device\r\n", DeviceState::Ready},
      {"offline\n", DeviceState::Offline},
      {"unauthorized\n", DeviceState::Unauthorized},
      {"no permissions\n", DeviceState::NoPermission},
      // adb 34's states on the way to "device": the key prompt open, the handshake unfinished.
      {"authorizing\n", DeviceState::Authorizing},
      {"connecting\n", DeviceState::Connecting},
      // Further states in the adb binary's strings: attached, but not as a working system.
      {"recovery\n", DeviceState::Other},
      {"bootloader\n", DeviceState::Other},
      {"sideload\n", DeviceState::Other},
      {"rescue\n", DeviceState::Other},
      {"unknown\n", DeviceState::Other},
      {"devices\n", DeviceState::Other},
      {"device\ndevice\n", DeviceState::Other},
      // No device, several or an offline one: adb says so on standard error only.
      {"", DeviceState::None},
      {"\n", DeviceState::None},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(ParseDeviceState(Lines(entry.bytes)), entry.state)
        << '"' << std::string(entry.bytes) << '"';
  }
}

}  // namespace
}  // namespace Vorda
