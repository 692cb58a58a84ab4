#pragma once

#include <cstdint>
#include <map>
#include <optional>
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

// A file a film was made from (a video part, or the merged blob and table), as it was when the
// film's frames were read from it.
struct FilmSource {
  std::string path;
  FileStamp stamp;
  bool operator==(const FilmSource&) const = default;
};

// A recording's film as the one-press film last made and checked it.
struct FilmNote {
  std::string film;            // the film's local path
  std::uint64_t streamed = 0;  // frames blob2bmp streamed into ffmpeg
  std::uint64_t encoded = 0;   // frames ffmpeg said it wrote
  std::uint64_t counted = 0;   // frames a decode of the written film found
  bool checked = false;        // the film holds the frames it was meant to
  FileStamp stamp;             // the film as it was when the note was written
  std::vector<FilmSource> sources;
  bool operator==(const FilmNote&) const = default;
};

// One of a record's files as the device last listed it.
struct ListedDeviceFile {
  std::string devicePath;
  std::optional<std::uint64_t> size;  // none: the device did not hold it
  bool operator==(const ListedDeviceFile&) const = default;
};

// What the device last told of a record's files.
struct DeviceListing {
  std::string device;  // the device's book name
  std::vector<ListedDeviceFile> files;
  bool operator==(const DeviceListing&) const = default;
};

// Beside the files' lines the book keeps notes of each recording, under its description's
// local name: its film, the device's last listing of its files, and whether its files were
// freed on the device. They are lines of other kinds, each with its own number of fields, so
// a reader that knows only the files' lines passes over them.
struct RecordNotes {
  std::optional<FilmNote> film;
  std::optional<DeviceListing> listing;
  std::optional<std::string> freedOn;  // the device the files were deleted on
  bool Empty() const { return !film && !listing && !freedOn; }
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

  // The notes of the recording `record` ("log5.log"); nullptr when it has none.
  const RecordNotes* NotesOf(const std::string& record) const;
  // Its notes to change; empty ones are not written.
  RecordNotes& NotesFor(const std::string& record) { return m_notes[record]; }
  // The notes follow a description that is renamed.
  void MoveNotes(const std::string& fromRecord, const std::string& toRecord);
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
  std::map<std::string, RecordNotes> m_notes;
};

// "/sdcard/VordaARApp/rec1/video_0.blob on R58M12345 (record log1.log)".
std::string DescribeSource(const FileOrigin& origin);

}  // namespace Vorda
