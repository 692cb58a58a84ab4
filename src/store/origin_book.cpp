#include "store/origin_book.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string_view>
#include <system_error>
#include <utility>

#include "bridge/bounded_line.h"
#include "bridge/safe_command_value.h"
#include "platform/path_text.h"
#include "platform/shared_file.h"
#include "store/data_paths.h"
#include "store/store_names.h"

namespace Vorda {

namespace fs = std::filesystem;

namespace {

// The longest line the book writes: four names of at most 4,096 bytes (the longest path a
// device or this computer takes), each byte escaped to at most three, and a few numbers. A
// longer line is damage, and is not read into memory whole.
constexpr std::size_t kMaxBookLineBytes = 4 * 3 * 4096 + 256;
constexpr std::size_t kMaxBookLines = 1u << 20;

// Fields are separated by tabs and lines by line feeds; a name may hold either (a device can
// use any byte but "/" and NUL), so those and the escape itself are written as %XX.
std::string Escape(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      static const char kHex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

template <class Number>
bool ParseNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty();
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', begin);
    fields.push_back(line.substr(begin, tab == std::string::npos ? std::string::npos : tab - begin));
    if (tab == std::string::npos) return fields;
    begin = tab + 1;
  }
}

// The kinds of note lines. Each has a number of fields a file's line (six) never has, so the
// files' reader, this one's and any earlier one's, passes over them.
constexpr std::string_view kFilmKind = ":film";
constexpr std::size_t kFilmFields = 9;
constexpr std::string_view kFilmSourceKind = ":filmfrom";
constexpr std::size_t kFilmSourceFields = 5;
constexpr std::string_view kListedKind = ":listed";
constexpr std::size_t kListedFields = 5;
constexpr std::string_view kFreedKind = ":freed";
constexpr std::size_t kFreedFields = 3;
constexpr std::string_view kNotOnDevice = "-";

FileStamp StampFrom(std::uintmax_t size, std::int64_t ticks) {
  FileStamp stamp;
  stamp.exists = size != 0 || ticks != 0;
  stamp.size = size;
  stamp.written = fs::file_time_type(fs::file_time_type::duration(ticks));
  return stamp;
}

// A note line into `notes`; false when the line is of no note kind (or damaged).
bool ReadNote(const std::vector<std::string>& fields, std::map<std::string, RecordNotes>& notes) {
  std::string record;
  if (fields.size() < 2 || !Unescape(fields[1], record)) return false;
  if (fields[0] == kFilmKind && fields.size() == kFilmFields) {
    FilmNote film;
    std::uintmax_t size = 0;
    std::int64_t ticks = 0;
    int checked = 0;
    if (!Unescape(fields[2], film.film) || !ParseNumber(fields[3], film.streamed) ||
        !ParseNumber(fields[4], film.encoded) || !ParseNumber(fields[5], film.counted) ||
        !ParseNumber(fields[6], checked) || !ParseNumber(fields[7], size) ||
        !ParseNumber(fields[8], ticks))
      return false;
    film.checked = checked == 1;
    film.stamp = StampFrom(size, ticks);
    notes[record].film = std::move(film);
    return true;
  }
  if (fields[0] == kFilmSourceKind && fields.size() == kFilmSourceFields) {
    // Written after its film's line; without that line it tells of no film.
    const auto known = notes.find(record);
    FilmSource source;
    std::uintmax_t size = 0;
    std::int64_t ticks = 0;
    if (known == notes.end() || !known->second.film || !Unescape(fields[2], source.path) || !ParseNumber(fields[3], size) ||
        !ParseNumber(fields[4], ticks))
      return false;
    source.stamp = StampFrom(size, ticks);
    known->second.film->sources.push_back(std::move(source));
    return true;
  }
  if (fields[0] == kListedKind && fields.size() == kListedFields) {
    ListedDeviceFile file;
    std::string device;
    if (!Unescape(fields[2], device) || !Unescape(fields[3], file.devicePath)) return false;
    if (fields[4] != kNotOnDevice) {
      std::uint64_t size = 0;
      if (!ParseNumber(fields[4], size)) return false;
      file.size = size;
    }
    std::optional<DeviceListing>& listing = notes[record].listing;
    // One listing per record: lines of another device start it afresh.
    if (!listing || listing->device != device) listing = DeviceListing{device, {}};
    listing->files.push_back(std::move(file));
    return true;
  }
  if (fields[0] == kFreedKind && fields.size() == kFreedFields) {
    std::string device;
    if (!Unescape(fields[2], device)) return false;
    notes[record].freedOn = std::move(device);
    return true;
  }
  return false;
}

void WriteNotes(std::ostream& out, const std::string& record, const RecordNotes& notes) {
  const std::string name = Escape(record);
  if (notes.film) {
    const FilmNote& film = *notes.film;
    out << kFilmKind << '\t' << name << '\t' << Escape(film.film) << '\t' << film.streamed
        << '\t' << film.encoded << '\t' << film.counted << '\t' << (film.checked ? 1 : 0)
        << '\t' << film.stamp.size << '\t' << film.stamp.written.time_since_epoch().count()
        << '\n';
    for (const FilmSource& source : film.sources)
      out << kFilmSourceKind << '\t' << name << '\t' << Escape(source.path) << '\t'
          << source.stamp.size << '\t' << source.stamp.written.time_since_epoch().count() << '\n';
  }
  if (notes.listing)
    for (const ListedDeviceFile& file : notes.listing->files) {
      out << kListedKind << '\t' << name << '\t' << Escape(notes.listing->device) << '\t'
          << Escape(file.devicePath) << '\t';
      if (file.size)
        out << *file.size;
      else
        out << kNotOnDevice;
      out << '\n';
    }
  if (notes.freedOn)
    out << kFreedKind << '\t' << name << '\t' << Escape(*notes.freedOn) << '\n';
}

}  // namespace

std::string FileOrigins::Key(const std::string& path) {
  // The generic form in the path's own characters: the key stays UTF-8 on every system.
  const fs::path normal = Platform::PathFromUtf8(path).lexically_normal();
  return Platform::Utf8FromPath(normal.generic_string<fs::path::value_type>());
}

FileOrigins::FileOrigins(std::string dataFolder) : m_folder(std::move(dataFolder)) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(Platform::PathFromUtf8(BookPath()), error);
  if (error || size > kMaxBookLines * 256) return;
  std::ifstream book(Platform::PathFromUtf8(BookPath()), std::ios::binary);
  if (!book) return;
  std::string line;
  std::size_t lines = 0;
  // A book saved again by an editor on Windows ends its lines in CR LF; a CR in a name is
  // written as %0D, so one at the end is the line's. The book is damaged from a line too long
  // to be one of its own on: nothing after it is trusted, nor read.
  while (lines++ < kMaxBookLines &&
         ReadBoundedLine(book, line, kMaxBookLineBytes) == BoundedLine::Read) {
    const std::vector<std::string> fields = SplitTabs(line);
    if (ReadNote(fields, m_notes) || fields.size() != 6) continue;
    std::string file;
    FileOrigin origin;
    std::int64_t ticks = 0;
    if (!Unescape(fields[0], file) || !Unescape(fields[1], origin.device) ||
        !Unescape(fields[2], origin.devicePath) || !Unescape(fields[3], origin.record) ||
        !ParseNumber(fields[4], origin.stamp.size) || !ParseNumber(fields[5], ticks))
      continue;
    // A line for what is no single file (a frame pattern) has no stamp.
    origin.stamp = StampFrom(origin.stamp.size, ticks);
    m_origins[Key(file)] = std::move(origin);
  }
}

std::string FileOrigins::BookPath() const { return LocalDataFile::Below(m_folder, std::string(kBookFileName)).Path(); }

std::string FileOrigins::LockPath() const {
  return LocalDataFile::Below(m_folder, std::string(kBookLockFileName)).Path();
}

const FileOrigin* FileOrigins::Find(const std::string& localFile) const {
  const auto found = m_origins.find(Key(localFile));
  return found == m_origins.end() ? nullptr : &found->second;
}

void FileOrigins::Note(const std::string& localFile, FileOrigin origin) {
  origin.stamp = FileStamp::Of(localFile);
  m_origins[Key(localFile)] = std::move(origin);
}

void FileOrigins::Put(const std::string& localFile, FileOrigin origin) {
  m_origins[Key(localFile)] = std::move(origin);
}

void FileOrigins::Forget(const std::string& localFile) { m_origins.erase(Key(localFile)); }

const RecordNotes* FileOrigins::NotesOf(const std::string& record) const {
  const auto found = m_notes.find(record);
  return found == m_notes.end() || found->second.Empty() ? nullptr : &found->second;
}

void FileOrigins::MoveNotes(const std::string& fromRecord, const std::string& toRecord) {
  const auto found = m_notes.find(fromRecord);
  if (found == m_notes.end()) return;
  RecordNotes notes = std::move(found->second);
  m_notes.erase(found);
  m_notes[toRecord] = std::move(notes);
}

bool FileOrigins::Save() const {
  std::string problem;
  const Platform::FileLock lock = Platform::FileLock::Take(LockPath(), problem);
  if (!lock.Held()) return false;
  return SaveLocked(problem);
}

bool FileOrigins::SaveLocked(std::string& problem) const {
  const std::string next = LocalDataFile::Below(m_folder, std::string(kBookNextFileName)).Path();
  {
    std::ofstream out(Platform::PathFromUtf8(next), std::ios::binary | std::ios::trunc);
    for (const auto& [file, origin] : m_origins) {
      out << Escape(file) << '\t' << Escape(origin.device) << '\t' << Escape(origin.devicePath)
          << '\t' << Escape(origin.record) << '\t' << origin.stamp.size << '\t'
          << origin.stamp.written.time_since_epoch().count() << '\n';
    }
    for (const auto& [record, notes] : m_notes) WriteNotes(out, record, notes);
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(Platform::PathFromUtf8(next), ignored);
      problem = "Cannot write " + next;
      return false;
    }
  }
  // One rename: the earlier book is never removed first, so a reader (this program's or
  // another's) always finds a whole book.
  if (Platform::ReplaceByRename(next, BookPath(), problem)) return true;
  std::error_code ignored;
  fs::remove(Platform::PathFromUtf8(next), ignored);
  return false;
}

std::string DescribeSource(const FileOrigin& origin) {
  std::string from = ShownValue(origin.devicePath);
  if (!origin.device.empty()) from += " on " + ShownValue(origin.device);
  if (!origin.record.empty()) from += " (record " + ShownValue(origin.record) + ")";
  return from;
}

}  // namespace Vorda
