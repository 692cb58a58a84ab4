#include "sections/record_description.h"

#include <fstream>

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
         fileName.find('/') == std::string::npos;
}

}  // namespace Vorda
