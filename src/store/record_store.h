#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/device_identity.h"
#include "store/data_paths.h"
#include "store/file_rules.h"
#include "store/origin_book.h"

// The one owner of the local data folder and its origin book. Sections and jobs ask it what a
// local file is (the record's own, another's, changed, unknown, missing), what a step does
// with it (store/file_rules.h), and tell it what arrived or was made. It may be asked from
// any thread. The book is read once and kept while its file stays as it was; every change is
// read, made and written under the folder's lock, so two programs on one folder keep each
// other's lines.

namespace Vorda {

class JobControl;

// The device a job works with, as the store writes and compares it.
DeviceIdentity JobDevice(const JobControl& job);

// How one local file stands for one step, and the words that say what differs.
struct FileJudgement {
  FileState state = FileState::Missing;
  FileAction action = FileAction::Take;
  std::string reason;  // "video_0.blob came from …", "… is 3,145,728 bytes, …"; empty for
                       // the record's own and for files the book does not name
};

// A recording's film as the store knows it now.
struct FilmStanding {
  FilmNote note;
  bool changedSince = false;  // the film is not the one the note was written for
  // A file the film was made from is here but no longer as it was then (fetched anew,
  // merged again): the film may not hold what the recording now is. A source gone since
  // leaves the film as good as it was.
  bool sourcesChanged = false;
  // A film changed since its check, or made from files changed since, is no longer checked.
  bool Checked() const { return note.checked && !changedSince && !sourcesChanged; }
};

// Whether a recording's files may be deleted on the device, and when not, why not: one line for
// each reason ("the film is not checked", "video_0.blob is 3 bytes here, 4 on the device").
struct FreeVerdict {
  std::vector<std::string> reasons;
  bool MayFree() const { return reasons.empty(); }
};

class RecordStore {
public:
  explicit RecordStore(std::string dataFolder);
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  const std::string& Folder() const { return m_folder; }
  // A file of the folder by its name below it ("log1.log", "log1_from-X.log").
  LocalDataFile File(const std::string& name) const;
  // A file of the folder by the whole path a plan holds.
  LocalDataFile FileAt(const std::string& path) const { return LocalDataFile::At(path, m_folder); }

  FileState StateOf(const LocalDataFile& file, const DeviceIdentity& device,
                    const DevicePath& devicePath) const;
  FileJudgement Judge(StoreStep step, const LocalDataFile& file, const DeviceIdentity& device,
                      const DevicePath& devicePath) const;
  // The same for what the program made that is no single file (a frame pattern): its line has
  // no size and time, so only where it came from counts.
  FileState StateOfMade(const LocalDataFile& made, const DeviceIdentity& device,
                        const DevicePath& devicePath) const;
  std::optional<FileOrigin> Find(const LocalDataFile& file) const;
  // The chosen description as the book knows it: the device and path every file made from the
  // record is noted with; one put here by hand is known by its local name alone.
  FileOrigin RecordSource(const std::string& recordFile) const;

  struct Arrival {
    LocalDataFile file;
    FileOrigin origin;  // its stamp is taken when the book is written
  };
  // Notes each file as holding, whole, what its origin names. False when the book could not be
  // written (the files stay; the book just does not vouch for them).
  bool Note(const std::vector<Arrival>& arrivals);
  // Moves a file of the folder, its book line following it.
  bool Move(const LocalDataFile& from, const LocalDataFile& to, std::string& problem);
  bool Forget(const LocalDataFile& file);

  // The notes the store keeps of a recording, under its description's local name ("log5.log").
  // Notes the film the one-press film wrote and checked (its stamp is taken now).
  bool NoteFilm(const std::string& record, FilmNote film);
  // The files a film is about to be made from, as they are now, for its note.
  static std::vector<FilmSource> SourcesAsTheyAre(const std::vector<std::string>& paths);
  std::optional<FilmStanding> FilmOf(const std::string& record) const;
  // Notes the sizes `device` told of these files of the record; the files it told of before
  // stay, unless it was another device.
  bool NoteDeviceListing(const std::string& record, const DeviceIdentity& device,
                         const std::vector<ListedDeviceFile>& files);
  std::optional<DeviceListing> DeviceListingOf(const std::string& record) const;
  // The record's files were deleted on `device` after its film was checked.
  bool NoteFreed(const std::string& record, const DeviceIdentity& device);
  bool FreedOnDevice(const std::string& record) const;
  // Whether the record's `files` may be deleted on `device`: only when its film is checked and
  // unchanged, and every file is here whole, its own, and of the size the device last listed.
  FreeVerdict MayFree(const std::string& record, const std::vector<ExpectedFile>& files,
                      const DeviceIdentity& device) const;

private:
  struct BookStamp {
    bool exists = false;
    std::uintmax_t size = 0;
    long long written = 0;
    std::uint64_t node = 0;
    bool operator==(const BookStamp&) const = default;
  };
  BookStamp StampOfBook() const;
  std::shared_ptr<const FileOrigins> Book() const;
  template <typename Change>
  bool ChangeBook(Change change);

  std::string m_folder;
  mutable std::mutex m_mutex;
  mutable std::shared_ptr<const FileOrigins> m_book;
  mutable BookStamp m_bookStamp;
};

// One line for the operator about a file that is not the record's own, e.g.
// "video_0.blob came from /sdcard/VordaARApp/rec1/video_0.blob on R58M12345 (record
// log1.log)", "video_0.blob is 3,145,728 bytes, 4,194,304 when it arrived".
std::string DescribeState(const std::string& shownName, FileState state,
                          const FileOrigin* origin, const FileStamp& now);

// "3,145,728".
std::string GroupedNumber(std::uintmax_t value);

}  // namespace Vorda
