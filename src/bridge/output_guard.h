#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// A step that writes a file the operator already has (a film encoded again, a record pulled
// again, a merge run again) may fail or be cancelled halfway. The earlier copy must survive
// that: it is set aside under a hidden name beside it while the tool writes, and comes back
// unless the step completes. Renames inside one folder never copy the data, so a film of
// gigabytes is set aside at once.

namespace Vorda {

// What a file looks like from outside: whether it is there, when it was written, how long.
struct FileStamp {
  bool exists = false;
  std::filesystem::file_time_type written{};
  std::uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;

  static FileStamp Of(const std::string& path);
};

// The hidden name an earlier copy of `path` waits under while its successor is written.
std::string SetAsidePath(const std::string& path);
// The note beside it that says this program set it aside, and which file it set aside: only a
// copy the note vouches for is ever put back. A hidden file of that name that came another way
// (fetched from a device, put there by hand) is left alone.
std::string SetAsideNotePath(const std::string& path);

class ReplacedFile {
public:
  // What a step that did not complete leaves when there was no earlier copy: nothing (a film
  // that ends in the middle would mislead), or what it wrote (the merge cuts its files back to
  // whole frames and says how many).
  enum class WithoutEarlier { RemoveNew, KeepNew };

  // Sets an existing file at `path` aside. A copy left aside by a program that ended before it
  // could put it back is put back first, over whatever its unfinished step left; a hidden file
  // under that name that the program did not set aside is a problem, and stays as it is.
  explicit ReplacedFile(std::string path, WithoutEarlier withoutEarlier = WithoutEarlier::RemoveNew);
  // Not kept: the earlier copy comes back.
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Empty when the earlier copy is safe (set aside, or there was none); otherwise why it could
  // not be set aside — the step must then not write the file.
  const std::string& Problem() const { return m_problem; }
  bool HadEarlier() const { return m_setAside; }

  // The step completed: its file stays and the earlier copy goes.
  void Keep();
  // The step failed or was cancelled: what it wrote goes and the earlier copy comes back.
  void Restore();

private:
  std::string m_path;
  std::string m_aside;
  WithoutEarlier m_withoutEarlier;
  bool m_setAside = false;
  bool m_settled = false;
  std::string m_problem;
};

}  // namespace Vorda
