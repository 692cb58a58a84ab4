#include "bridge/adb_failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

namespace Vorda {
namespace {

struct AdbText {
  const char* origin;
  std::string_view text;
  AdbCause cause;
};

// What adb 29.0.6-debian says. "run": printed by the real adb on a private server, with the
// simulated device, two of them, or none; push and pull print their errors on standard output,
// the others on standard error. "strings": the binary does not let the situation be made here,
// so the text is put together from the pieces `strings` shows in it, behind adb's "error: %s"
// or "adb: error: ".
const AdbText kAdbTexts[] = {
    {"run: adb get-state / shell, nothing attached", "error: no devices/emulators found\n",
     AdbCause::NoDevice},
    {"run: adb pull, nothing attached",
     "adb: error: failed to get feature set: no devices/emulators found\n", AdbCause::NoDevice},
    {"run: adb install, nothing attached (stderr, then stdout)",
     "error: no devices/emulators found\nadb: need APK file on command line\n"
     "Performing Push Install\n",
     AdbCause::NoDevice},
    {"run: adb uninstall, nothing attached (then it waits)",
     "error: no devices/emulators found\n- waiting for device -\n", AdbCause::NoDevice},
    {"run: adb -s with a serial that is not attached", "error: device 'bogus:1' not found\n",
     AdbCause::NotAttached},
    {"run: adb -s ... pull with a serial that is not attached",
     "adb: error: failed to get feature set: device 'bogus:1' not found\n", AdbCause::NotAttached},
    {"strings", "error: no devices found\n", AdbCause::NoDevice},

    {"run: two simulators attached", "error: more than one device/emulator\n",
     AdbCause::SeveralDevices},
    {"run: adb push, two simulators attached",
     "adb: error: failed to get feature set: more than one device/emulator\n",
     AdbCause::SeveralDevices},
    {"strings", "error: more than one device\n", AdbCause::SeveralDevices},

    {"strings: device unauthorized. / This adb server's $ADB_VENDOR_KEYS is / not set / Try ... "
     "/ Otherwise ...",
     "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
     "Try 'adb kill-server' if that seems wrong.\n"
     "Otherwise check for a confirmation dialog on your device.\n",
     AdbCause::Unauthorized},
    {"strings", "error: device still authorizing\n", AdbCause::Unauthorized},

    {"run: simulator ended while attached", "error: device offline\n", AdbCause::Offline},
    {"run: adb pull, simulator ended while attached",
     "adb: error: failed to get feature set: device offline\n", AdbCause::Offline},
    {"strings", "error: device offline (no transport)\n", AdbCause::Offline},
    {"strings", "error: device offline (transport offline)\n", AdbCause::Offline},
    {"adb 34's format strings: a device found, its handshake not finished",
     "adb: device still connecting\n", AdbCause::Connecting},
    {"run: adb pull of several files, simulator ended during the second",
     "adb F 01-04 06:50:01 29995 29995 file_sync_client.cpp:354] protocol fault: failed to read "
     "stat response: Success\n",
     AdbCause::ConnectionLost},
    {"strings", "protocol fault (couldn't read status length)\n", AdbCause::ConnectionLost},

    {"strings: insufficient permissions for device / user in plugdev group; are your udev rules "
     "wrong?",
     "error: insufficient permissions for device: user in plugdev group; are your udev rules "
     "wrong?\n",
     AdbCause::NoPermission},

    {"run: adb pull of a file the simulator does not have",
     "adb: error: remote object '/sdcard/VordaARApp/log9.log' does not exist\n",
     AdbCause::RemoteNotFound},

    {"strings: failed to copy '%s' to '%s': remote %s, with the device's ENOSPC text",
     "adb: error: failed to copy 'data/blob1.blob' to '/sdcard/VordaARApp/blob1.blob': remote "
     "No space left on device\n",
     AdbCause::NoSpace},
    {"the package manager's answer to adb install", "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n",
     AdbCause::NoSpace},

    // Failures on this computer's side, or ones no cause is known for.
    {"run: adb push of a local file that is missing",
     "adb: error: cannot stat 'nonexist.txt': No such file or directory\n", AdbCause::None},
    {"run: adb pull into a local folder that is missing",
     "adb: error: cannot create file/directory '/nonexist/dir/': No such file or directory\n",
     AdbCause::None},
    {"run: adb push below a file on the simulator",
     "adb: error: failed to copy 'f.txt' to '/sdcard/f.txt/sub': remote couldn't create file: Is "
     "a directory\nf.txt: 0 files pushed, 0 skipped. 0.0 MB/s (3 bytes in 0.001s)\n",
     AdbCause::None},
    {"run: the simulator's shell removing a missing file", "rm: /sdcard/none: No such file or directory\n",
     AdbCause::None},
    {"run: adb with a wrong argument", "adb: unknown type device; expected 'any', 'local', or 'usb'\n",
     AdbCause::None},
    {"nothing", "", AdbCause::None},
};

TEST(AdbFailureTest, NamesTheCauseInAdbsOwnWords) {
  for (const AdbText& entry : kAdbTexts) {
    EXPECT_EQ(FindAdbCause(entry.text), entry.cause) << entry.origin << "\n" << entry.text;
  }
}

// adb's words tell which disk is full: "cannot write/create '...'" names the file it writes
// on this computer, "remote write failed" and "remote couldn't create file" the device's.
// Standard output of Debian's adb 29.0.6 and adb 34.0.5 with the simulated device, as
// recorded in the project's collection of adb's texts; rows marked "format" are put together
// from adb's own format strings ("cannot write '%s': %s", "cannot create '%s': %s") around the
// error texts a write on this computer gives.
TEST(AdbFailureTest, TellsWhichDiskIsFull) {
  const AdbText cases[] = {
      {"29 and 34: pull into a full local folder",
       "adb: error: cannot write 'W/localFull//big.blob': No space left on device\n"
       "[  6%] /sdcard/VordaARApp/big.blob\n",
       AdbCause::LocalNoSpace},
      {"format: pull into a file past the file-size limit (EFBIG)",
       "adb: error: cannot write 'W/data//big.blob': File too large\n", AdbCause::LocalFileTooLarge},
      {"format: the local file cannot be created on a full disk",
       "adb: error: cannot create 'W/data/big.blob': No space left on device\n",
       AdbCause::LocalNoSpace},
      {"format: the local folder cannot be created on a full disk",
       "adb: error: cannot create file/directory 'W/data/rec1': No space left on device\n",
       AdbCause::LocalNoSpace},
      {"29: push onto a full device",
       "adb: error: failed to copy 'W/local/big.bin' to '/sdcard/big.bin': remote write failed: No "
       "space left on device\nW/local/big.bin: 0 files pushed, 0 skipped. RATE\n",
       AdbCause::NoSpace},
      {"34: push onto a full device",
       "W/local/big.bin: 1 file pushed, 0 skipped. RATE\nadb: error: failed to copy "
       "'W/local/big.bin' to '/sdcard/big.bin': remote write failed: No space left on device\n",
       AdbCause::NoSpace},
      {"29: install onto a full device",
       "Performing Push Install\nadb: error: failed to copy 'W/local/Big.apk' to "
       "'/data/local/tmp/Big.apk': remote write failed: No space left on device\nW/local/Big.apk: "
       "0 files pushed, 0 skipped. RATE\n",
       AdbCause::NoSpace},
      {"34: install onto a full device",
       "Performing Push Install\nW/local/Big.apk: 1 file pushed, 0 skipped. RATE\nadb: error: "
       "failed to copy 'W/local/Big.apk' to '/data/local/tmp/Big.apk': remote write failed: No "
       "space left on device\n",
       AdbCause::NoSpace},
      {"format: the device cannot create the file on its full storage",
       "adb: error: failed to copy 'W/local/big.bin' to '/sdcard/big.bin': remote couldn't create "
       "file: No space left on device\n",
       AdbCause::NoSpace},
      {"29 and 34: push to a read-only folder of the device",
       "adb: error: failed to copy 'W/local/small.bin' to '/system/small.bin': remote couldn't "
       "create file: Permission denied\n",
       AdbCause::None},
      // A name is no one's words: device files called so are still on the device's disk.
      {"format: files named like adb's words for this computer's",
       "adb: error: failed to copy 'W/cannot write x' to '/sdcard/cannot write y': remote write "
       "failed: No space left on device\n",
       AdbCause::NoSpace},
  };
  for (const AdbText& entry : cases)
    EXPECT_EQ(FindAdbCause(entry.text), entry.cause) << entry.origin << "\n" << entry.text;
  EXPECT_NE(DescribeAdbCause(AdbCause::LocalNoSpace), DescribeAdbCause(AdbCause::NoSpace));
  EXPECT_TRUE(DescribeAdbCause(AdbCause::LocalNoSpace).starts_with("This computer's disk is full"));
  EXPECT_FALSE(IsDeviceCause(AdbCause::LocalNoSpace));
}

// A name adb or the device quotes is the device's or the operator's text, not adb's: a file
// called "Device Offline.csv" that is missing is a missing file, and says nothing about the
// device. The names hold each phrase a cause is read from.
TEST(AdbFailureTest, ANameInTheComplaintNamesNoCause) {
  const struct {
    std::string text;
    AdbCause cause;
  } cases[] = {
      {"adb: error: remote object '/sdcard/x/Device Offline.csv' does not exist\n",
       AdbCause::RemoteNotFound},
      {"adb: error: remote object '/sdcard/x/no permissions' does not exist\n",
       AdbCause::RemoteNotFound},
      {"adb: error: remote object '/sdcard/more than one device.log' does not exist\n",
       AdbCause::RemoteNotFound},
      {"adb: error: remote object '/sdcard/no devices found' does not exist\n",
       AdbCause::RemoteNotFound},
      {"adb: error: remote object '/sdcard/device unauthorized' does not exist\n",
       AdbCause::RemoteNotFound},
      {"adb: error: remote object '/sdcard/no space left on device' does not exist\n",
       AdbCause::RemoteNotFound},
      // A quote inside the name does not end it early.
      {"adb: error: remote object '/sdcard/it's a device offline' does not exist\n",
       AdbCause::RemoteNotFound},
      {"adb: error: cannot create file/directory '/tmp/device offline/': No such file or "
       "directory\n",
       AdbCause::None},
      {"error: device 'device offline' not found\n", AdbCause::NotAttached},
      {"rm: /sdcard/VordaARApp/r1/device offline.csv: No such file or directory\n",
       AdbCause::None},
      {"rm: /sdcard/VordaARApp/r1/no permissions: Permission denied\n", AdbCause::None},
      {"adb: error: failed to copy 'f.txt' to '/sdcard/f.txt/sub': remote couldn't create file: "
       "Is a directory\nno space left on device: 0 files pushed, 0 skipped. 0.0 MB/s (3 bytes in "
       "0.001s)\n",
       AdbCause::None},
      // The causes adb names after the quoted names are still read.
      {"adb: error: failed to copy '/sdcard/a.csv' to './a.csv': remote No space left on device\n",
       AdbCause::NoSpace},
      {"rm: /sdcard/VordaARApp/r1/a.csv: No space left on device\n", AdbCause::NoSpace},
      {"adb: error: remote object '/sdcard/Device Offline.csv' does not exist\n"
       "error: device offline\n",
       AdbCause::Offline},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(FindAdbCause(entry.text), entry.cause) << entry.text;
    EXPECT_EQ(DescribeAdbCause(FindAdbCause(entry.text)), DescribeAdbCause(entry.cause))
        << entry.text;
  }
}

TEST(AdbFailureTest, ReadsTheWordsInAnyCaseAndWithoutATrailingLineEnd) {
  EXPECT_EQ(FindAdbCause("ERROR: DEVICE OFFLINE"), AdbCause::Offline);
  EXPECT_EQ(FindAdbCause("write failed: No Space Left On Device"), AdbCause::NoSpace);
  EXPECT_EQ(FindAdbCause("error: device unauthorized.\r\n"), AdbCause::Unauthorized);
}

// A device cause explains a failed transfer, so it wins over the transfer's own complaint; a
// particular device's state says more than a count of devices.
TEST(AdbFailureTest, TheMostTellingOfSeveralCausesWins) {
  const struct {
    std::string_view text;
    AdbCause cause;
  } cases[] = {
      {"adb: error: remote object '/sdcard/a' does not exist\nerror: device offline\n",
       AdbCause::Offline},
      {"error: no devices/emulators found\nremote No space left on device\n", AdbCause::NoDevice},
      {"error: more than one device/emulator\nerror: insufficient permissions for device\n",
       AdbCause::NoPermission},
      {"error: device unauthorized.\nerror: no devices/emulators found\n", AdbCause::Unauthorized},
      {"remote No space left on device\nadb: error: remote object '/sdcard/a' does not exist\n",
       AdbCause::NoSpace},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(FindAdbCause(entry.text), entry.cause) << entry.text;
  }
}

TEST(AdbFailureTest, OnlyDeviceCausesStopEveryFurtherCall) {
  const std::set<AdbCause> deviceCauses = {AdbCause::NoDevice, AdbCause::NotAttached,
                                           AdbCause::SeveralDevices,
                                           AdbCause::Unauthorized, AdbCause::Offline,
                                           AdbCause::Connecting, AdbCause::NoPermission,
                                           AdbCause::ConnectionLost};
  for (const AdbText& entry : kAdbTexts) {
    EXPECT_EQ(IsDeviceCause(FindAdbCause(entry.text)), deviceCauses.contains(entry.cause))
        << entry.origin;
  }
}

// The words end up in a message box: each cause its own short text, none for no cause.
TEST(AdbFailureTest, DescribesEachCauseInOneOrTwoSentences) {
  EXPECT_EQ(DescribeAdbCause(AdbCause::None), "");
  std::set<std::string> seen;
  for (const AdbCause cause :
       {AdbCause::NoDevice, AdbCause::NotAttached, AdbCause::SeveralDevices,
        AdbCause::Unauthorized, AdbCause::Offline, AdbCause::Connecting,
        AdbCause::NoPermission, AdbCause::RemoteNotFound, AdbCause::NoSpace,
        AdbCause::LocalNoSpace, AdbCause::LocalFileTooLarge, AdbCause::ConnectionLost}) {
    const std::string text = DescribeAdbCause(cause);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '.') << text;
    const auto sentences = std::count(text.begin(), text.end(), '.');
    EXPECT_TRUE(sentences >= 1 && sentences <= 2) << text;
    EXPECT_TRUE(seen.insert(text).second) << "said for two causes: " << text;
  }
}

// The package manager's refusal, as adb passes it on: on standard output after its own lines
// (adb 29 with a device without the shell protocol, exit status 0), or in adb's own sentence
// on standard error (newer adb, exit status 1). Its success and other words are no refusal.
TEST(AdbFailureTest, FindsThePackageManagersRefusal) {
  const struct {
    const char* output;
    const char* refusal;
  } cases[] = {
      {"Performing Push Install\n./VordaARApp.apk: 1 file pushed, 0 skipped. 9.1 MB/s (42 bytes in "
       "0.000s)\n\tpkg: /data/local/tmp/VordaARApp.apk\nFailure [INSTALL_FAILED_INVALID_APK]\n",
       "Failure [INSTALL_FAILED_INVALID_APK]"},
      {"Failure [DELETE_FAILED_INTERNAL_ERROR]\n", "Failure [DELETE_FAILED_INTERNAL_ERROR]"},
      {"Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\r\n", "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]"},
      {"adb: failed to install VordaARApp.apk: Failure [INSTALL_FAILED_OLDER_SDK: Requires newer "
       "sdk version #30 (current version is #28)]\n",
       "adb: failed to install VordaARApp.apk: Failure [INSTALL_FAILED_OLDER_SDK: Requires newer "
       "sdk version #30 (current version is #28)]"},
      {"  Failure [not installed for 0]", "Failure [not installed for 0]"},
      {"Performing Push Install\nSuccess\n", ""},
      {"Success\n", ""},
      {"", ""},
      {"./Failure.apk: 1 file pushed\nSuccess\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(PackageManagerFailure(c.output), c.refusal);
  }
}

}  // namespace
}  // namespace Vorda
