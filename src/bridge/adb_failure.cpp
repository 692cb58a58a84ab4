#include "bridge/adb_failure.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace Vorda {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsNoCase(std::string_view text, std::string_view phrase) {
  return std::search(text.begin(), text.end(), phrase.begin(), phrase.end(), [](char a, char b) {
           return LowerAscii(a) == LowerAscii(b);
         }) != text.end();
}

// Which file adb's words are about. adb names the file it writes on this computer in "cannot
// write '%s': %s", "cannot create '%s': %s" and "cannot create file/directory '%s': %s"; the
// device's side says "remote write failed", "remote couldn't create file" or "remote %s".
enum class Side { Either, ThisComputer };

struct CauseWords {
  AdbCause cause;
  std::string_view phrase;
  Side side = Side::Either;
};

// Ordered by precedence. A text about one device's state says more than one that only counts
// devices ("no devices" can follow from a device adb cannot use), and a device cause comes
// before a file cause because the file operation failed on account of it.
constexpr std::array kCauseWords{
    CauseWords{AdbCause::NoPermission, "insufficient permissions for device"},
    CauseWords{AdbCause::NoPermission, "no permissions"},
    CauseWords{AdbCause::Unauthorized, "device unauthorized"},
    // The device shows its key prompt meanwhile; the operator's answer is the same.
    CauseWords{AdbCause::Unauthorized, "device still authorizing"},
    CauseWords{AdbCause::Offline, "device offline"},
    CauseWords{AdbCause::Connecting, "device still connecting"},
    CauseWords{AdbCause::SeveralDevices, "more than one device"},
    CauseWords{AdbCause::SeveralDevices, "more than one emulator"},
    CauseWords{AdbCause::NoDevice, "no devices/emulators found"},
    CauseWords{AdbCause::NoDevice, "no devices found"},
    // adb 29 ends itself with "adb F ... protocol fault: failed to read stat response" when the
    // device's side of a transfer goes silent.
    CauseWords{AdbCause::ConnectionLost, "protocol fault"},
    CauseWords{AdbCause::LocalNoSpace, "no space left on device", Side::ThisComputer},
    CauseWords{AdbCause::LocalFileTooLarge, "file too large", Side::ThisComputer},
    CauseWords{AdbCause::NoSpace, "no space left on device"},
    CauseWords{AdbCause::NoSpace, "INSTALL_FAILED_INSUFFICIENT_STORAGE"},
};

int Precedence(AdbCause cause) {
  for (std::size_t i = 0; i < kCauseWords.size(); ++i)
    if (kCauseWords[i].cause == cause) return static_cast<int>(i);
  return static_cast<int>(kCauseWords.size());
}

// "device 'SERIAL' not found": a serial given with -s that is not attached.
bool NamesMissingSerial(std::string_view line) {
  const std::size_t start = line.find("device '");
  if (start == std::string_view::npos) return false;
  return line.find("' not found", start + 8) != std::string_view::npos;
}

// Only the device's side of a transfer: "No such file or directory" alone is also what adb
// says about a missing file on this computer.
bool NamesMissingRemoteFile(std::string_view line) {
  return ContainsNoCase(line, "remote object") &&
         (ContainsNoCase(line, "does not exist") || ContainsNoCase(line, "no such file"));
}

// The line with the names in it left out, so that a cause is read from adb's and the device's
// own words only: a file or a serial may be called "Device Offline.csv" or "no permissions".
// adb puts a name between single quotes ("remote object '/sdcard/x' does not exist", "failed to
// copy 'A' to 'B': ...") and its own words before the first and after the last; the name may
// hold a quote itself, so everything from the first quote to the last goes, and an empty pair
// stays in its place. The device's tools print "rm: /sdcard/x: No such file or directory", the
// name unquoted between the tool's name and the last ": ".
std::string AdbsOwnWords(std::string_view line) {
  for (const std::string_view tool : {"rm: ", "ls: ", "mkdir: "}) {
    if (!line.starts_with(tool)) continue;
    const std::size_t last = line.rfind(": ");
    if (last >= tool.size()) return std::string(tool) + std::string(line.substr(last + 2));
  }
  // push's and pull's summary, "NAME: 0 files pushed, 0 skipped. ...", names the local file.
  const std::size_t summary = line.rfind(": ");
  if (summary != std::string_view::npos) {
    const std::string_view rest = line.substr(summary + 2);
    const std::size_t count = std::min(rest.find_first_not_of("0123456789"), rest.size());
    const std::string_view words = rest.substr(count);
    if (count > 0 && words.find('\'') == std::string_view::npos &&
        (words.starts_with(" file pushed, ") || words.starts_with(" files pushed, ") ||
         words.starts_with(" file pulled, ") || words.starts_with(" files pulled, ")))
      return std::string(rest);
  }
  const std::size_t first = line.find('\'');
  const std::size_t last = line.rfind('\'');
  if (first == last) return std::string(line);
  return std::string(line.substr(0, first + 1)) + std::string(line.substr(last));
}

// Read from adb's own words, the name taken out: a file may be called "cannot write ''".
bool AboutThisComputersFile(std::string_view ownWords) {
  for (const std::string_view words :
       {"cannot write ''", "cannot create ''", "cannot create file/directory ''"})
    if (ContainsNoCase(ownWords, words)) return true;
  return false;
}

AdbCause LineCause(std::string_view fullLine) {
  const std::string ownWords = AdbsOwnWords(fullLine);
  const std::string_view line = ownWords;
  const bool local = AboutThisComputersFile(line);
  for (const CauseWords& words : kCauseWords) {
    if (words.side == Side::ThisComputer && !local) continue;
    if (ContainsNoCase(line, words.phrase)) return words.cause;
  }
  if (NamesMissingSerial(line)) return AdbCause::NotAttached;
  if (NamesMissingRemoteFile(line)) return AdbCause::RemoteNotFound;
  return AdbCause::None;
}

}  // namespace

AdbCause FindAdbCause(std::string_view errorText) {
  AdbCause found = AdbCause::None;
  while (!errorText.empty()) {
    const std::size_t end = errorText.find('\n');
    const std::string_view line = errorText.substr(0, end);
    errorText.remove_prefix(end == std::string_view::npos ? errorText.size() : end + 1);
    const AdbCause cause = LineCause(line);
    if (cause != AdbCause::None && (found == AdbCause::None || Precedence(cause) < Precedence(found)))
      found = cause;
  }
  return found;
}

std::string DescribeAdbCause(AdbCause cause) {
  switch (cause) {
    case AdbCause::None:
      return {};
    case AdbCause::NoDevice:
      return "No device is attached. Attach the device by USB and turn on USB debugging.";
    case AdbCause::NotAttached:
      return "The chosen device is not attached. Attach it again, or choose another one in the "
             "device list at the top of the window.";
    case AdbCause::SeveralDevices:
      return "Several devices are attached. Choose the one to prepare in the device list at the "
             "top of the window.";
    case AdbCause::Unauthorized:
      return "The device has not authorised this computer. Unlock it and accept this computer's "
             "key on its screen.";
    case AdbCause::Offline:
      return "The device is offline. Reconnect its cable.";
    case AdbCause::Connecting:
      return "The device is still connecting. Wait until the device line says it is ready, then "
             "try again.";
    case AdbCause::NoPermission:
      return "This computer has no permission to use the USB device. Add a udev rule for it and "
             "put your user in the plugdev group.";
    case AdbCause::RemoteNotFound:
      return "The file is not on the device.";
    case AdbCause::NoSpace:
      return "The device has no space left.";
    case AdbCause::LocalNoSpace:
      return "This computer's disk is full. Make room on the disk of the working folder and try "
             "again.";
    case AdbCause::LocalFileTooLarge:
      return "This computer did not let the file grow that large (the disk's file system or a "
             "limit on file sizes).";
    case AdbCause::ConnectionLost:
      return "The connection to the device broke off. Check that it is still attached and "
             "reconnect its cable.";
  }
  return {};
}

bool IsDeviceCause(AdbCause cause) {
  switch (cause) {
    case AdbCause::NoDevice:
    case AdbCause::NotAttached:
    case AdbCause::SeveralDevices:
    case AdbCause::Unauthorized:
    case AdbCause::Offline:
    case AdbCause::Connecting:
    case AdbCause::NoPermission:
    case AdbCause::ConnectionLost:
      return true;
    case AdbCause::None:
    case AdbCause::RemoteNotFound:
    case AdbCause::NoSpace:
    case AdbCause::LocalNoSpace:
    case AdbCause::LocalFileTooLarge:
      return false;
  }
  return false;
}

std::string PackageManagerFailure(std::string_view output) {
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    const std::size_t text = line.find_first_not_of(" \t");
    if (text == std::string_view::npos) continue;
    line.remove_prefix(text);
    if (line.starts_with("Failure") || line.find(": Failure [") != std::string_view::npos)
      return std::string(line);
  }
  return {};
}

}  // namespace Vorda
