#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bridge/output_guard.h"

// The data folder's book of where each file came from, as it stands on disk: one line per
// file the program fetched or made — the device, the path there, the description it belongs
// to, and the file's size and time when it was written whole. Only the record store
// (store/record_store.h) reads and writes it; everyone else asks the store.

namespace Vorda {

struct FileOrigin {
  std::string device;      // the device's book name; empty when adb picked the device
  std::string devicePath;  // the device file; for what the program made, its description's
  std::string record;      // the description's local name ("log2.log", "sub/log3.log")
  FileStamp stamp;         // the file as it was when the line was written
};

class FileOrigins {
public:
  // The book of `dataFolder`, read from disk as it is now; a missing or damaged one is an
  // empty book. Reads without the folder's lock: the store takes it around this.
  explicit FileOrigins(std::string dataFolder);

  std::string BookPath() const;
  std::string LockPath() const;

  const FileOrigin* Find(const std::string& localFile) const;
  const std::map<std::string, FileOrigin>& Lines() const { return m_origins; }
  // Notes that `localFile` now holds, whole, what `origin` names (its stamp is taken now).
  void Note(const std::string& localFile, FileOrigin origin);
  // The line as it is, stamp and all, under `localFile`.
  void Put(const std::string& localFile, FileOrigin origin);
  void Forget(const std::string& localFile);
  // Writes the book whole under the folder's lock: for a book made afresh. The store's own
  // changes go through its read-modify-write instead.
  bool Save() const;
  // Writes the book; the caller holds the folder's lock. The earlier book stays until the new
  // one is whole, and is never removed: another program may have just written it.
  bool SaveLocked(std::string& problem) const;

  // A path as the book names it: the same file spelt "./data/a", "data//a" or "data\a" (on
  // Windows) is one key.
  static std::string Key(const std::string& path);

private:
  std::string m_folder;
  std::map<std::string, FileOrigin> m_origins;
};

// "/sdcard/VordaARApp/rec1/video_0.blob on R58M12345 (record log1.log)".
std::string DescribeSource(const FileOrigin& origin);

}  // namespace Vorda
