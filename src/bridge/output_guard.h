#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// A tool stopped halfway leaves half a file (a pulled file, a film). Its output is removed
// then, but only when the tool has touched it: an older copy that the tool never reached
// stays. Comparing the file's own stamp before and after needs no clock, so the coarse time
// stamps of file systems cannot mislead it.

namespace Vorda {

// What a file looks like from outside: whether it is there, when it was written, how long.
struct FileStamp {
  bool exists = false;
  std::filesystem::file_time_type written{};
  std::uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;

  static FileStamp Of(const std::string& path);
};

class OutputGuard {
public:
  explicit OutputGuard(std::string path);

  // Removes the file if it is new or changed since the guard was made.
  void RemoveIfWritten() const;

private:
  std::string m_path;
  FileStamp m_before;
};

}  // namespace Vorda
