// A description file is whatever the device wrote: its lines, the file names taken from them
// and the order records are listed in must hold their promises for any bytes.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "sections/record_description.h"

namespace {

void CheckEntry(const std::string& key, const std::string& line) {
  Vorda::RecordFileEntry entry;
  if (!Vorda::MatchRecordKey(key, line, entry)) return;
  if (key.empty() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ' ')
    std::abort();
  if (entry.devicePath != line.substr(key.size() + 1)) std::abort();
  if (entry.fileName.find('/') != std::string::npos) std::abort();
  if (!entry.devicePath.ends_with(entry.fileName)) std::abort();
  if (Vorda::IsLocalFileName(entry.fileName) &&
      (entry.fileName == "." || entry.fileName == ".." || entry.fileName.empty()))
    std::abort();
}

// NaturalLess must be a strict weak order, or sorting the chooser's items is undefined.
void CheckOrder(const std::string& a, const std::string& b, const std::string& c) {
  if (Vorda::NaturalLess(a, a)) std::abort();
  if (Vorda::NaturalLess(a, b) && Vorda::NaturalLess(b, a)) std::abort();
  if (Vorda::NaturalLess(a, b) && Vorda::NaturalLess(b, c) && !Vorda::NaturalLess(a, c))
    std::abort();
  if (a != b && !Vorda::NaturalLess(a, b) && !Vorda::NaturalLess(b, a)) std::abort();
}

// The lines read back from a file holding these bytes.
void CheckFileLines(const std::string& bytes) {
  char path[] = "/tmp/vorda-fuzz-description-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  const bool written =
      write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  std::vector<std::string> lines;
  const bool read = written && Vorda::ReadDescriptionLines(path, lines);
  unlink(path);
  if (!read) return;
  std::size_t total = 0;
  for (const std::string& line : lines) {
    if (line.find('\n') != std::string::npos) std::abort();
    total += line.size();
  }
  if (total > bytes.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VordaFuzz::Input input(data, size);
  const std::string key = input.Piece();
  const std::string line = input.Piece();
  const std::string other = input.Piece();
  const std::string rest = input.Rest();

  CheckEntry(key, line);
  CheckOrder(line, other, rest);
  const std::string identifier = Vorda::RecordIdentifier(line, key.size(), other.size());
  if (identifier.size() > line.size()) std::abort();
  CheckFileLines(rest);
  return 0;
}
