#include "sections/record_description.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "store/store_names.h"
#include "bridge/safe_command_value.h"
#include "platform/file_names.h"
#include "platform/path_text.h"

namespace Vorda {

bool MatchRecordKey(const std::string& key, const std::string& line, RecordFileEntry& entry) {
  const std::size_t n = key.size();
  // No key names no file (the video keys stay empty until the video section is built).
  if (n == 0 || line.size() <= n || line.compare(0, n, key) != 0 || line[n] != ' ') return false;
  // The entry is written only from here on, after every test has passed, so callers can try
  // several keys on the same entry.
  entry.devicePath = line.substr(n + 1);
  const std::size_t slash = entry.devicePath.rfind('/');
  entry.fileName =
      slash == std::string::npos ? entry.devicePath : entry.devicePath.substr(slash + 1);
  return true;
}

DescriptionRead ReadDescriptionLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream file(Platform::PathFromUtf8(path), std::ios::binary);
  if (!file) return {DescriptionFault::CannotRead};
  // Read in pieces up to one byte past the limit: that byte tells a file of exactly the limit
  // from a larger one, and nothing beyond it is read.
  std::string content;
  char piece[16384];
  while (content.size() <= kMaxDescriptionBytes && file) {
    // Never zero: the loop runs only while content is within the limit, so at least one byte is
    // asked for. With exactly 1048576 bytes read, the next request is for 1 byte.
    const std::size_t want = std::min(sizeof piece, kMaxDescriptionBytes + 1 - content.size());
    file.read(piece, static_cast<std::streamsize>(want));
    // The last read usually comes up short and ends the loop through the stream's state; gcount
    // still tells how many bytes of it count.
    content.append(piece, static_cast<std::size_t>(file.gcount()));
  }
  // Only a real read error sets bad(); reaching the end of the file sets other flags and is the
  // normal way out.
  if (file.bad()) return {DescriptionFault::CannotRead};
  if (content.size() > kMaxDescriptionBytes) return {DescriptionFault::TooLarge};

  // Lines collect here first, so a line found too long halfway through leaves the caller's list as
  // it was.
  std::vector<std::string> read;
  for (std::size_t start = 0; start < content.size();) {
    // For "a\r\nb" the first round finds end 2 and next 3, drops the CR and keeps "a"; the second
    // finds no line feed and keeps "b". A line feed at the very end adds no empty line, because
    // start then equals the size.
    std::size_t end = content.find('\n', start);
    const std::size_t next = end == std::string::npos ? content.size() : end + 1;
    if (end == std::string::npos) end = content.size();
    if (end > start && content[end - 1] == '\r') --end;
    if (end - start > kMaxDescriptionLineBytes) return {DescriptionFault::TooLarge};
    read.push_back(content.substr(start, end - start));
    start = next;
  }
  lines.insert(lines.end(), std::make_move_iterator(read.begin()),
               std::make_move_iterator(read.end()));
  return {};
}

std::string DescriptionReadRefusal(const DescriptionRead& read, const std::string& path) {
  switch (read.fault) {
    case DescriptionFault::None:
      return {};
    case DescriptionFault::CannotRead:
      return "The description " + path + " cannot be read.";
    case DescriptionFault::TooLarge:
      return "The description " + path + " is too large to be a record's description (more than " +
             std::to_string(kMaxDescriptionBytes >> 20) + " MiB, or a line longer than " +
             std::to_string(kMaxDescriptionLineBytes >> 10) + " KiB) and was not read.";
  }
  return {};
}

std::string RecordIdentifier(const std::string& listedName, std::size_t prefixLength,
                             std::size_t extensionLength) {
  if (listedName.size() <= prefixLength) return {};
  // The extra one is the dot. With prefix length 5 and extension length 3, "logs/log2.txt" has 13
  // characters and keeps 13 - 5 - 4 = 4 of them: "log2".
  const std::size_t suffixLength = extensionLength + 1;
  if (listedName.size() < prefixLength + suffixLength) return listedName.substr(prefixLength);
  return listedName.substr(prefixLength, listedName.size() - prefixLength - suffixLength);
}

bool IsLocalFileName(const std::string& fileName) {
  return Platform::IsPlainFileName(fileName) && !HoldsNulOrLineBreak(fileName);
}

std::string LocalFileNameRefusal(const std::string& fileName) {
  // The program's own names: fetched, a device's file would be taken for its book, its lock
  // or a copy it set aside.
  if (IsStoreOwnName(fileName))
    return "not fetched: the program keeps a file of its own under this name";
  if (IsLocalFileName(fileName)) return {};
  if (HoldsNulOrLineBreak(fileName))
    return "not fetched: its name holds a line break or a NUL byte";
  if (fileName.empty() || fileName == "." || fileName == ".." ||
      fileName.find('/') != std::string::npos)
    return "not fetched: its name does not end in a file name";
  return "not fetched: this computer cannot keep a file under its name";
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Compare the two numbers without converting them: no run of digits is too long.
      std::size_t aStart = i;
      std::size_t bStart = j;
      while (aStart < a.size() && a[aStart] == '0') ++aStart;
      while (bStart < b.size() && b[bStart] == '0') ++bStart;
      std::size_t aEnd = aStart;
      std::size_t bEnd = bStart;
      while (aEnd < a.size() && IsDigit(a[aEnd])) ++aEnd;
      while (bEnd < b.size() && IsDigit(b[bEnd])) ++bEnd;
      // With leading zeros skipped, the number with more digits is the larger one: "10" has two
      // and "2" has one, so log2 comes first. Only runs of equal length need comparing digit by
      // digit.
      if (aEnd - aStart != bEnd - bStart) return aEnd - aStart < bEnd - bStart;
      const int digits = a.compare(aStart, aEnd - aStart, b, bStart, bEnd - bStart);
      if (digits != 0) return digits < 0;
      // Both sides step over the whole number, zeros included, so i and j can differ from here on:
      // after the number in "log007a" and "log7a" they are 6 and 4.
      i = aEnd;
      j = bEnd;
      continue;
    }
    if (a[i] != b[j])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // One name has run out: the shorter sorts first, so "log2" comes before "log2b".
  if (i < a.size() || j < b.size()) return j < b.size() && i >= a.size();
  return a < b;  // same value, other spelling (leading zeros): any fixed order will do
}

}  // namespace Vorda
