#include "store/record_store.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "bridge/job_control.h"
#include "bridge/safe_command_value.h"
#include "platform/path_text.h"
#include "platform/shared_file.h"
#include "platform/tool_paths.h"
#include "store/store_names.h"

namespace Vorda {

namespace fs = std::filesystem;

DeviceIdentity JobDevice(const JobControl& job) { return job.Identity(); }

RecordStore::RecordStore(std::string dataFolder) : m_folder(std::move(dataFolder)) {}

LocalDataFile RecordStore::File(const std::string& name) const {
  return LocalDataFile::In(m_folder, name);
}

RecordStore::BookStamp RecordStore::StampOfBook() const {
  const std::string path = LocalDataFile::Below(m_folder, std::string(kBookFileName)).Path();
  const FileStamp file = FileStamp::Of(path);
  if (!file.exists) return {};
  return {true, file.size, static_cast<long long>(file.written.time_since_epoch().count()),
          Platform::FileNodeNumber(path)};
}

// The book as it stands: read again only when its file is not the one read last (another
// program, or another store of this one, wrote it). A book replaced by a rename is another
// file even when its size and time came out the same.
std::shared_ptr<const FileOrigins> RecordStore::Book() const {
  std::lock_guard guard(m_mutex);
  if (m_book && StampOfBook() == m_bookStamp) return m_book;
  std::string problem;
  // Read under the lock: a writer's rename never lands between the stamp and the lines. A
  // folder without a book gets no lock file from a mere look.
  Platform::FileLock lock;
  if (StampOfBook().exists)
    lock = Platform::FileLock::Take(LocalDataFile::Below(m_folder, std::string(kBookLockFileName)).Path(), problem);
  m_bookStamp = StampOfBook();
  m_book = std::make_shared<const FileOrigins>(m_folder);
  return m_book;
}

template <typename Change>
bool RecordStore::ChangeBook(Change change) {
  std::shared_ptr<FileOrigins> book;
  BookStamp stamp;
  bool saved = false;
  {
    std::string problem;
    const Platform::FileLock lock =
        Platform::FileLock::Take(LocalDataFile::Below(m_folder, std::string(kBookLockFileName)).Path(), problem);
    if (!lock.Held()) return false;
    // What the book holds now, whoever wrote it last: a cached copy would drop their lines.
    book = std::make_shared<FileOrigins>(m_folder);
    if (!change(*book)) return true;
    saved = book->SaveLocked(problem);
    stamp = StampOfBook();
  }
  // After the folder's lock is released: a reader holding the mutex may be waiting for it.
  std::lock_guard guard(m_mutex);
  if (saved) {
    m_book = std::move(book);
    m_bookStamp = stamp;
  }
  return saved;
}

std::optional<FileOrigin> RecordStore::Find(const LocalDataFile& file) const {
  const std::shared_ptr<const FileOrigins> book = Book();
  if (const FileOrigin* origin = book->Find(file.Path())) return *origin;
  return std::nullopt;
}

namespace {

FileState Compare(const FileOrigin* origin, const FileStamp& now, const DeviceIdentity& device,
                  const DevicePath& devicePath) {
  if (!now.exists) return FileState::Missing;
  if (origin == nullptr) return FileState::Unknown;
  if (origin->devicePath != devicePath.text) return FileState::OtherRecord;
  // A job that named no device, or a line without one, leaves the device out of it.
  if (!origin->device.empty() && device.Known() && !device.Names(origin->device))
    return FileState::OtherDevice;
  // A line without a size and time vouches for nothing: anyone may write such a line.
  if (!origin->stamp.exists || origin->stamp != now) return FileState::Changed;
  return FileState::Own;
}

}  // namespace

FileState RecordStore::StateOf(const LocalDataFile& file, const DeviceIdentity& device,
                               const DevicePath& devicePath) const {
  const std::shared_ptr<const FileOrigins> book = Book();
  return Compare(book->Find(file.Path()), FileStamp::Of(file.Path()), device, devicePath);
}

FileState RecordStore::StateOfMade(const LocalDataFile& made, const DeviceIdentity& device,
                                   const DevicePath& devicePath) const {
  const std::shared_ptr<const FileOrigins> book = Book();
  const FileOrigin* origin = book->Find(made.Path());
  if (origin == nullptr) return FileState::Unknown;
  if (origin->devicePath != devicePath.text) return FileState::OtherRecord;
  if (!origin->device.empty() && device.Known() && !device.Names(origin->device))
    return FileState::OtherDevice;
  return FileState::Own;
}

FileJudgement RecordStore::Judge(StoreStep step, const LocalDataFile& file,
                                 const DeviceIdentity& device,
                                 const DevicePath& devicePath) const {
  const std::shared_ptr<const FileOrigins> book = Book();
  const FileOrigin* origin = book->Find(file.Path());
  const FileStamp now = FileStamp::Of(file.Path());
  FileJudgement judgement;
  judgement.state = Compare(origin, now, device, devicePath);
  judgement.action = ActionFor(step, judgement.state);
  if (judgement.state != FileState::Own && judgement.state != FileState::Unknown)
    judgement.reason = DescribeState(file.ShownName(), judgement.state, origin, now);
  return judgement;
}

FileOrigin RecordStore::RecordSource(const std::string& recordFile) const {
  if (std::optional<FileOrigin> origin = Find(File(recordFile))) {
    origin->record = recordFile;
    return *origin;
  }
  return {{}, recordFile, recordFile, {}};
}

bool RecordStore::Note(const std::vector<Arrival>& arrivals) {
  if (arrivals.empty()) return true;
  return ChangeBook([&arrivals](FileOrigins& book) {
    for (const Arrival& arrival : arrivals) book.Note(arrival.file.Path(), arrival.origin);
    return true;
  });
}

bool RecordStore::Move(const LocalDataFile& from, const LocalDataFile& to, std::string& problem) {
  std::error_code error;
  const fs::path target = Platform::PathFromUtf8(to.Path());
  fs::create_directories(target.parent_path(), error);
  if (error) {
    problem = "Cannot create the folder of " + to.Path() + ": " + error.message();
    return false;
  }
  fs::rename(Platform::PathFromUtf8(from.Path()), target, error);
  if (error) {
    problem = "Cannot move " + from.Path() + " to " + to.Path() + ": " + error.message();
    return false;
  }
  ChangeBook([&from, &to](FileOrigins& book) {
    // A description kept beside its successor takes its recording's notes with it.
    const bool notes = book.NotesOf(from.Name()) != nullptr;
    if (notes) book.MoveNotes(from.Name(), to.Name());
    const FileOrigin* origin = book.Find(from.Path());
    if (origin == nullptr) return notes;
    FileOrigin moved = *origin;
    book.Forget(from.Path());
    // A rename keeps the file's size and time: the line still vouches for it.
    book.Put(to.Path(), std::move(moved));
    return true;
  });
  return true;
}

bool RecordStore::Forget(const LocalDataFile& file) {
  return ChangeBook([&file](FileOrigins& book) {
    if (book.Find(file.Path()) == nullptr) return false;
    book.Forget(file.Path());
    return true;
  });
}

bool RecordStore::NoteFilm(const std::string& record, FilmNote film) {
  film.stamp = FileStamp::Of(film.film);
  return ChangeBook([&](FileOrigins& book) {
    book.NotesFor(record).film = film;
    return true;
  });
}

std::optional<FilmStanding> RecordStore::FilmOf(const std::string& record) const {
  const std::shared_ptr<const FileOrigins> book = Book();
  const RecordNotes* notes = book->NotesOf(record);
  if (notes == nullptr || !notes->film) return std::nullopt;
  const FileStamp now = FileStamp::Of(notes->film->film);
  FilmStanding standing{*notes->film,
                        !now.exists || !notes->film->stamp.exists || now != notes->film->stamp};
  for (const FilmSource& source : notes->film->sources) {
    const FileStamp sourceNow = FileStamp::Of(source.path);
    if (sourceNow.exists && sourceNow != source.stamp) standing.sourcesChanged = true;
  }
  return standing;
}

std::vector<FilmSource> RecordStore::SourcesAsTheyAre(const std::vector<std::string>& paths) {
  std::vector<FilmSource> sources;
  for (const std::string& path : paths) sources.push_back({path, FileStamp::Of(path)});
  return sources;
}

bool RecordStore::NoteDeviceListing(const std::string& record, const DeviceIdentity& device,
                                    const std::vector<ListedDeviceFile>& files) {
  if (files.empty()) return true;
  return ChangeBook([&](FileOrigins& book) {
    std::optional<DeviceListing>& listing = book.NotesFor(record).listing;
    if (!listing || listing->device != device.BookName())
      listing = DeviceListing{device.BookName(), {}};
    for (const ListedDeviceFile& file : files) {
      const auto known =
          std::find_if(listing->files.begin(), listing->files.end(),
                       [&](const ListedDeviceFile& old) { return old.devicePath == file.devicePath; });
      if (known != listing->files.end())
        *known = file;
      else
        listing->files.push_back(file);
    }
    return true;
  });
}

std::optional<DeviceListing> RecordStore::DeviceListingOf(const std::string& record) const {
  const std::shared_ptr<const FileOrigins> book = Book();
  const RecordNotes* notes = book->NotesOf(record);
  if (notes == nullptr) return std::nullopt;
  return notes->listing;
}

bool RecordStore::NoteFreed(const std::string& record, const DeviceIdentity& device) {
  return ChangeBook([&](FileOrigins& book) {
    book.NotesFor(record).freedOn = device.BookName();
    return true;
  });
}

bool RecordStore::FreedOnDevice(const std::string& record) const {
  const std::shared_ptr<const FileOrigins> book = Book();
  const RecordNotes* notes = book->NotesOf(record);
  return notes != nullptr && notes->freedOn.has_value();
}

FreeVerdict RecordStore::MayFree(const std::string& record,
                                 const std::vector<ExpectedFile>& files,
                                 const DeviceIdentity& device) const {
  FreeVerdict verdict;
  const std::optional<FilmStanding> film = FilmOf(record);
  if (!film || !film->note.checked)
    verdict.reasons.push_back("the film is not checked");
  else if (film->changedSince)
    verdict.reasons.push_back("the film changed since it was checked");
  else if (film->sourcesChanged)
    verdict.reasons.push_back("its video parts changed since the film was made");

  std::optional<DeviceListing> listing = DeviceListingOf(record);
  if (!listing) {
    verdict.reasons.push_back("the device's sizes were never listed");
  } else if (device.Known() && !device.Names(listing->device)) {
    // Another device's sizes say nothing of this one's files.
    verdict.reasons.push_back("the device's sizes were listed on another device (" +
                              ShownValue(listing->device) + ")");
    listing.reset();
  }
  for (const ExpectedFile& expected : files) {
    const std::string deviceName = ShownValue(DevicePath{expected.devicePath}.Name());
    if (expected.file.Empty()) {
      verdict.reasons.push_back(deviceName + " is not kept on this computer");
      continue;
    }
    const std::string name = ShownValue(expected.file.ShownName());
    const FileJudgement judgement =
        Judge(StoreStep::FreeOnDevice, expected.file, device, expected.devicePath);
    if (judgement.action != FileAction::Take) {
      verdict.reasons.push_back(judgement.state == FileState::Unknown
                                    ? name + " here is not known to be the device's file"
                                    : judgement.reason);
      continue;
    }
    if (!listing) continue;
    const auto listed = std::find_if(
        listing->files.begin(), listing->files.end(),
        [&](const ListedDeviceFile& file) { return file.devicePath == expected.devicePath.text; });
    if (listed == listing->files.end()) {
      verdict.reasons.push_back(name + " was never listed on the device");
      continue;
    }
    if (!listed->size) {
      verdict.reasons.push_back(name + " was not on the device when it was last listed");
      continue;
    }
    const std::uintmax_t here = FileStamp::Of(expected.file.Path()).size;
    if (here != *listed->size)
      verdict.reasons.push_back(name + " is " + GroupedNumber(here) + " bytes here, " +
                                GroupedNumber(*listed->size) + " on the device");
  }
  return verdict;
}

std::string GroupedNumber(std::uintmax_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string DescribeState(const std::string& shownName, FileState state,
                          const FileOrigin* origin, const FileStamp& now) {
  const std::string name = ShownValue(shownName);
  switch (state) {
    case FileState::Missing:
      return name + " is missing";
    case FileState::Changed:
      if (origin == nullptr) break;
      if (!origin->stamp.exists)
        return name + " is noted without the size and time it arrived with, so it is not known "
                      "to be the file that arrived";
      if (now.size != origin->stamp.size)
        return name + " is " + GroupedNumber(now.size) + " bytes, " +
               GroupedNumber(origin->stamp.size) + " when it arrived";
      return name + " was written " + Platform::LocalMinuteText(now.written) +
             (now.written > origin->stamp.written ? ", after it arrived"
                                                  : ", not at the time it arrived with");
    case FileState::OtherRecord:
    case FileState::OtherDevice:
      if (origin != nullptr) return name + " came from " + DescribeSource(*origin);
      return name + " came from another record";
    case FileState::Own:
    case FileState::Unknown:
      break;
  }
  return name;
}

}  // namespace Vorda
