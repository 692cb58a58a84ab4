#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bridge/output_guard.h"

// Where each file of the local data folder came from. Records fetch their files into one
// folder under the files' own names, so two records (two folders on a device, two devices)
// may name the same local file; a merge or a film must never take one record's file for
// another's. The folder keeps a small book, ".origins", with one line per file the program
// fetched or made: the device, the path there, the description it belongs to, and the file's
// size and time when it was written whole. A file the book does not name (put there by hand,
// or fetched before the book was kept) is taken as it is.

namespace Vorda {

struct FileOrigin {
  std::string device;      // the serial named by the job; empty when adb picked the device
  std::string devicePath;  // the device file; for what the program made, its description's
  std::string record;      // the description's local name ("log2.log", "sub/log3.log")
  FileStamp stamp;         // the file as it was when the line was written

  // Whether this is the same device file as `other` names: same path, and the same device
  // when both say which.
  bool SameSource(const std::string& otherDevice, const std::string& otherPath) const;
};

// How a local file compares with what a record expects of it.
enum class OriginMatch {
  Missing,     // no such file
  Unknown,     // the book does not name it: taken as it is
  Same,        // it is what the record names, whole
  OtherSource, // it came from another device file or device
  Changed,     // it is not as it was when it arrived whole (cut short, or written since)
};

class FileOrigins {
public:
  // The book of `dataFolder`, read from disk; a missing or damaged one is an empty book.
  explicit FileOrigins(std::string dataFolder);

  // The book's own path.
  std::string BookPath() const;

  const FileOrigin* Find(const std::string& localFile) const;
  // Notes that `localFile` now holds, whole, what `origin` names (its stamp is taken now).
  void Note(const std::string& localFile, FileOrigin origin);
  // Writes the book; the earlier one stays until the new one is whole. False when it could not.
  bool Save() const;

  OriginMatch Check(const std::string& localFile, const std::string& device,
                    const std::string& devicePath) const;

  // A path as the book names it: the same file spelt "./data/a", "data//a" or "data\a" (on
  // Windows) is one key.
  static std::string Key(const std::string& path);

private:
  std::string m_folder;
  std::map<std::string, FileOrigin> m_origins;
};

// "/sdcard/VordaARApp/rec1/video_0.blob on R58M12345 (record log1.log)".
std::string DescribeSource(const FileOrigin& origin);

// One line for the operator about a file that is not what the record names, e.g.
// "video_0.blob came from /sdcard/VordaARApp/rec1/video_0.blob (record log1.log)".
std::string DescribeMismatch(const std::string& shownName, OriginMatch match,
                             const FileOrigin* origin);

}  // namespace Vorda
