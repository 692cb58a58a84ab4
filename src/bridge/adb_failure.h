#pragma once

#include <string>
#include <string_view>

namespace Vorda {

// Why adb failed, as far as its words tell.
enum class AdbCause {
  None,
  NoDevice,
  // The serial a command named (the device chosen in the window) is not attached.
  NotAttached,
  SeveralDevices,
  Unauthorized,
  Offline,
  // adb has found the device but not yet finished its handshake with it (newer adb says so;
  // older adb calls the device offline meanwhile).
  Connecting,
  NoPermission,
  RemoteNotFound,
  // The device's storage is full.
  NoSpace,
  // This computer's disk is full: adb could not write the file it pulls.
  LocalNoSpace,
  // This computer would not let the pulled file grow that large (its file system's bound, or
  // a limit on file sizes).
  LocalFileTooLarge,
  // adb lost the device in the middle of a conversation with it (a cable pulled mid-transfer).
  ConnectionLost,
};

// Names the cause in adb's error text (its standard error, possibly with standard output
// appended: push and pull print their errors on standard output); None when no known cause is
// found. When the text names several, the one that says most about what to do wins.
AdbCause FindAdbCause(std::string_view errorText);

// The cause in words an operator understands, one or two sentences; empty for None.
std::string DescribeAdbCause(AdbCause cause);

// The line in which the device's package manager refuses an install or uninstall
// ("Failure [INSTALL_FAILED_INVALID_APK]", "Failure [DELETE_FAILED_INTERNAL_ERROR]", or adb's
// "adb: failed to install x.apk: Failure [...]"); empty when none does. Older adb passes the
// answer on on standard output and exits with status 0, so the words are all there is.
std::string PackageManagerFailure(std::string_view output);

// True for causes that concern the device itself (no device, the chosen one not attached,
// several, unauthorised, offline, still connecting, no permission, the connection lost): every
// further adb call would fail the same way.
bool IsDeviceCause(AdbCause cause);

}  // namespace Vorda
