#include "sections/record_description.h"

#include <fstream>

#include "bridge/safe_command_value.h"

namespace Vorda {

bool MatchRecordKey(const std::string& key, const std::string& line, RecordFileEntry& entry) {
  const std::size_t n = key.size();
  // No key names no file (the video keys stay empty until the video section is built).
  if (n == 0 || line.size() <= n || line.compare(0, n, key) != 0 || line[n] != ' ') return false;
  entry.devicePath = line.substr(n + 1);
  const std::size_t slash = entry.devicePath.rfind('/');
  entry.fileName =
      slash == std::string::npos ? entry.devicePath : entry.devicePath.substr(slash + 1);
  return true;
}

bool ReadDescriptionLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return true;
}

std::string RecordIdentifier(const std::string& listedName, std::size_t prefixLength,
                             std::size_t extensionLength) {
  if (listedName.size() <= prefixLength) return {};
  const std::size_t suffixLength = extensionLength + 1;
  if (listedName.size() < prefixLength + suffixLength) return listedName.substr(prefixLength);
  return listedName.substr(prefixLength, listedName.size() - prefixLength - suffixLength);
}

bool IsLocalFileName(const std::string& fileName) {
  return !fileName.empty() && fileName != "." && fileName != ".." &&
         fileName.find('/') == std::string::npos && !HoldsNulOrLineBreak(fileName);
}

std::string LocalFileNameRefusal(const std::string& fileName) {
  if (IsLocalFileName(fileName)) return {};
  if (HoldsNulOrLineBreak(fileName))
    return "not fetched: its name holds a line break or a NUL byte";
  return "not fetched: its name does not end in a file name";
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
      if (aEnd - aStart != bEnd - bStart) return aEnd - aStart < bEnd - bStart;
      const int digits = a.compare(aStart, aEnd - aStart, b, bStart, bEnd - bStart);
      if (digits != 0) return digits < 0;
      i = aEnd;
      j = bEnd;
      continue;
    }
    if (a[i] != b[j])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return j < b.size() && i >= a.size();
  return a < b;  // same value, other spelling (leading zeros): any fixed order will do
}

}  // namespace Vorda
