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
  NoPermission,
  RemoteNotFound,
  NoSpace,
};

// Names the cause in adb's error text (its standard error, possibly with standard output
// appended: push and pull print their errors on standard output); None when no known cause is
// found. When the text names several, the one that says most about what to do wins.
AdbCause FindAdbCause(std::string_view errorText);

// The cause in words an operator understands, one or two sentences; empty for None.
std::string DescribeAdbCause(AdbCause cause);

// True for causes that concern the device itself (no device, the chosen one not attached,
// several, unauthorised, offline, no permission): every further adb call would fail the same way.
bool IsDeviceCause(AdbCause cause);

}  // namespace Vorda
