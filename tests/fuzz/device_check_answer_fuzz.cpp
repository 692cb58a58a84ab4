// Reads what a device's shell answered to the sizes loop of "Check on device", cut into lines
// as the program captures them, for any number of paths asked. Whatever the answer holds, the
// reader either refuses it or gives one entry for each path asked: a size exactly where the
// line is a whole decimal number, nothing exactly where it is "-". Sizes the fuzzer chooses,
// printed as a device prints them (LF or CR LF), come back as themselves. And the paths it
// names are put in runs that each stay within a device shell command: every path that fits
// one is asked once, in order, and only those that do not are refused.

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "bridge/captured_output.h"
#include "bridge/device_file_sizes.h"
#include "fuzz_input.h"

namespace {

Vorda::CapturedOutput Lines(const std::string& bytes) {
  Vorda::CapturedOutputBuilder builder;
  builder.Append(bytes);
  return builder.Finish(false);
}

bool IsDecimal(const std::string& line) {
  if (line.empty()) return false;
  for (const char c : line)
    if (c < '0' || c > '9') return false;
  return true;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VordaFuzz::Input input(data, size);
  const std::uint64_t choice = input.Number();
  const std::size_t count = choice % 300;

  // Any answer at all.
  const std::string answer = input.Piece();
  const Vorda::CapturedOutput lines = Lines(answer);
  const auto sizes = Vorda::ParseFileSizes(lines, count);
  if (sizes) {
    Check(sizes->size() == count && lines.size() == count);
    for (std::size_t i = 0; i < count; ++i) {
      std::string line = lines[i];
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if ((*sizes)[i]) {
        Check(IsDecimal(line) && std::strtoull(line.c_str(), nullptr, 10) == *(*sizes)[i]);
      } else {
        Check(line == "-");
      }
    }
    std::vector<std::string> paths(count, "/sdcard/VordaARApp/rec/video0.blob");
    Vorda::DeviceCheckText(paths, *sizes, {});
  }

  // Sizes chosen by the fuzzer, printed as the device prints them, are read back as they are.
  std::vector<std::optional<std::uint64_t>> chosen;
  std::string printed;
  const bool crlf = (choice >> 16) % 2 == 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t value = input.Number();
    if (value % 5 == 0)
      chosen.emplace_back();
    else
      chosen.emplace_back(value >> 3);
    printed += chosen.back() ? std::to_string(*chosen.back()) : "-";
    printed += crlf ? "\r\n" : "\n";
  }
  Check(Vorda::ParseFileSizes(Lines(printed), count) == chosen);

  // The paths the rest names, in runs.
  std::deque<std::string> remaining;
  for (std::string piece = input.Piece(); !piece.empty(); piece = input.Piece())
    remaining.push_back(piece);
  const std::size_t limit = 64 + (choice >> 24) % Vorda::kMaxShellCommandBytes;
  std::vector<std::string> fitting;  // the paths that fit a run alone, in the order given
  for (const std::string& path : remaining)
    if (Vorda::FileSizesCommand({path}).size() <= limit) fitting.push_back(path);
  std::vector<std::string> asked;
  while (!remaining.empty()) {
    const std::size_t before = remaining.size();
    Vorda::FileSizesBatch batch = Vorda::TakeFileSizesBatch(remaining, limit);
    Check(remaining.size() < before);
    if (!batch.paths.empty()) Check(Vorda::FileSizesCommand(batch.paths).size() <= limit);
    for (const std::string& path : batch.tooLong)
      Check(Vorda::FileSizesCommand({path}).size() > limit);
    asked.insert(asked.end(), batch.paths.begin(), batch.paths.end());
  }
  Check(asked == fitting);
  return 0;
}
