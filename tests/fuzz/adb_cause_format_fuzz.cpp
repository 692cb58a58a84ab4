// Writes adb's and the device's complaints exactly as they print them, with a name the fuzzer
// chooses in the place of the file or the serial, and reads the cause back: it must be the one
// the complaint's own words give, whatever the name says.

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "bridge/adb_failure.h"
#include "fuzz_input.h"

namespace {

struct Complaint {
  const char* before;
  const char* between;  // a second name follows it, when not null
  const char* after;
  Vorda::AdbCause cause;
};

constexpr Complaint kComplaints[] = {
    {"adb: error: remote object '", nullptr, "' does not exist", Vorda::AdbCause::RemoteNotFound},
    {"adb: error: failed to copy '", "' to '", "': remote No space left on device",
     Vorda::AdbCause::NoSpace},
    {"adb: error: failed to copy '", "' to '", "': remote couldn't create file: Is a directory",
     Vorda::AdbCause::None},
    {"adb: error: failed to copy '", "' to '", "': remote write failed: No space left on device",
     Vorda::AdbCause::NoSpace},
    {"adb: error: cannot write '", nullptr, "': No space left on device",
     Vorda::AdbCause::LocalNoSpace},
    {"adb: error: cannot write '", nullptr, "': File too large", Vorda::AdbCause::LocalFileTooLarge},
    {"adb: error: cannot stat '", nullptr, "': No such file or directory", Vorda::AdbCause::None},
    {"adb: error: cannot create file/directory '", nullptr, "': No such file or directory",
     Vorda::AdbCause::None},
    {"error: device '", nullptr, "' not found", Vorda::AdbCause::NotAttached},
    {"adb: error: failed to get feature set: device '", nullptr, "' not found",
     Vorda::AdbCause::NotAttached},
    {"rm: ", nullptr, ": No such file or directory", Vorda::AdbCause::None},
    {"rm: ", nullptr, ": Permission denied", Vorda::AdbCause::None},
    {"rm: ", nullptr, ": No space left on device", Vorda::AdbCause::NoSpace},
    {"", nullptr, ": 0 files pushed, 0 skipped. 0.0 MB/s (3 bytes in 0.001s)",
     Vorda::AdbCause::None},
};

// A name cannot end adb's line; on the device it cannot hold a NUL.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text)
    if (c != '\n' && c != '\0') line += c;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VordaFuzz::Input input(data, size);
  const std::uint64_t choice = input.Number();
  const Complaint& complaint = kComplaints[choice % std::size(kComplaints)];
  const std::string name = OneLine(input.Piece());
  const std::string second = OneLine(input.Rest());
  std::string text = complaint.before + name;
  if (complaint.between != nullptr) text += complaint.between + second;
  text += complaint.after;
  if ((choice >> 8) % 2 == 0) text += "\n";
  if (Vorda::FindAdbCause(text) != complaint.cause) std::abort();
  return 0;
}
