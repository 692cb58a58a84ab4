#include "video/merge_engine.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <ios>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace Vorda {

namespace {

// One buffer of this size serves the whole merge: frames are copied through it in pieces,
// so memory stays flat whatever the frame sizes and the number of frames.
constexpr std::size_t kCopyBufferSize = 2 * 1024 * 1024;
constexpr std::size_t kLengthFieldSize = 8;

constexpr std::uint64_t kBytesPerMiB = 1024 * 1024;

const std::string kIndexColumnName = "ImageIndex";
const std::string kOffsetColumnName = "ImageOffset";

// Reads a number the way strtol does, minus its silent clamping: leading white space, an
// optional sign, then at least one digit; whatever follows the digits is ignored. A value
// outside T's range counts as unreadable, because a clamped index or offset would quietly
// put a frame in the wrong place.
template <typename T>
std::optional<T> ReadLeadingNumber(const std::string& text) {
  const char* pos = text.data();
  const char* const end = pos + text.size();
  while (pos != end && std::isspace(static_cast<unsigned char>(*pos))) ++pos;
  // from_chars takes "-" but not "+"; after a "+" a digit must follow, so "+-5" stays
  // unreadable as it is for strtol.
  if (pos != end && *pos == '+') {
    ++pos;
    if (pos == end || !std::isdigit(static_cast<unsigned char>(*pos))) return std::nullopt;
  }
  T value{};
  const auto [next, error] = std::from_chars(pos, end, value, 10);
  if (error != std::errc{} || next == pos) return std::nullopt;
  return value;
}

// The position of the first field equal to `name`, or the number of fields when there is
// none: a column that lies past the end of every line, so no frame can be read.
std::size_t ColumnPosition(const std::vector<std::string>& header, const std::string& name) {
  return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                  header.begin());
}

// A frame table line without its line end. Tables written on Windows end their lines with
// CR LF; the CR would otherwise stick to the last field and to the header we copy.
bool ReadTableLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::string JoinFields(const std::vector<std::string>& fields, char separator) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) text += separator;
    text += fields[i];
  }
  return text;
}

std::uint64_t LittleEndian64(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = kLengthFieldSize; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// The size of a part's blob when the merge starts, or nothing when it is missing or no
// regular file (then its frames are checked by their reads alone).
std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

// A file descriptor that closes itself. The blobs are read and written with POSIX calls
// rather than streams: positioned reads need no seek per frame, and on Linux the frame data
// can go from file to file inside the kernel, as cat does, instead of through this process.
class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int fd) : m_fd(fd) {}
  Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  bool IsOpen() const { return m_fd >= 0; }
  int Get() const { return m_fd; }

  void Close() {
    // Not retried on EINTR: on Linux the descriptor is gone either way.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

private:
  int m_fd = -1;
};

// Reads exactly `size` bytes at `offset`; false at the end of the file or on an error.
bool ReadWholeAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool WriteWhole(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

struct PartSource {
  MergePart part;
  Descriptor blob;
  std::optional<std::uint64_t> blobSize;
};

class MergedBlob {
public:
  explicit MergedBlob(const std::string& path)
      : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}

  bool IsOpen() const { return m_fd.IsOpen(); }
  int Get() const { return m_fd.Get(); }
  std::uint64_t Size() const { return m_size; }

  bool Write(const char* data, std::size_t size) {
    if (!WriteWhole(m_fd.Get(), data, size)) return false;
    m_size += size;
    return true;
  }

  // Bytes that reached the file some other way than through Write.
  void Grew(std::uint64_t size) { m_size += size; }

  // Drops what was written after `size`, so a frame that could not be copied whole leaves
  // no trace.
  void CutBackTo(std::uint64_t size) {
    while (::ftruncate(m_fd.Get(), static_cast<off_t>(size)) != 0 && errno == EINTR) {
    }
    ::lseek(m_fd.Get(), static_cast<off_t>(size), SEEK_SET);
    m_size = size;
  }

  void Close() { m_fd.Close(); }

private:
  Descriptor m_fd;
  std::uint64_t m_size = 0;
};

// Copies `length` bytes at `offset` of `in` to the end of the merged blob, at most one copy
// buffer at a time. False when they could not all be read or written.
bool CopyBytes(int in, std::uint64_t offset, std::uint64_t length, MergedBlob& merged,
               std::vector<char>& buffer, bool& kernelCopy) {
  while (length > 0) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
#if defined(__linux__)
    if (kernelCopy) {
      auto from = static_cast<off_t>(offset);
      const ssize_t copied = ::copy_file_range(in, &from, merged.Get(), nullptr, piece, 0);
      if (copied > 0) {
        merged.Grew(static_cast<std::uint64_t>(copied));
        offset += static_cast<std::uint64_t>(copied);
        length -= static_cast<std::uint64_t>(copied);
        continue;
      }
      if (copied == 0) return false;  // the part ends before the frame does
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
          errno != EPERM) {
        return false;
      }
      // Files this kernel will not copy between (other file systems, special files): the
      // rest of the merge goes through the buffer.
      kernelCopy = false;
    }
#endif
    if (!ReadWholeAt(in, buffer.data(), piece, offset)) return false;
    if (!merged.Write(buffer.data(), piece)) return false;
    offset += piece;
    length -= piece;
  }
  return true;
}

// Copies the frame whose length field is at `offset` in the part's blob to the merged blob.
// Returns false, with the merged blob as it was before, when the frame is not there whole.
bool CopyFrame(PartSource& source, MergedBlob& merged, std::vector<char>& buffer,
               bool& kernelCopy) {
  const std::int64_t offset = source.part.imageOffset;
  if (offset < 0 || !source.blob.IsOpen()) return false;
  const auto start = static_cast<std::uint64_t>(offset);
  if (source.blobSize && (*source.blobSize < start ||
                          *source.blobSize - start < kLengthFieldSize)) {
    return false;
  }

  char lengthField[kLengthFieldSize];
  if (!ReadWholeAt(source.blob.Get(), lengthField, kLengthFieldSize, start)) return false;
  const std::uint64_t length = LittleEndian64(reinterpret_cast<unsigned char*>(lengthField));
  if (source.blobSize && *source.blobSize - start - kLengthFieldSize < length) return false;

  // The size was checked when the merge started; a part that shrank since still must not
  // leave half a frame behind.
  const std::uint64_t frameStart = merged.Size();
  if (!merged.Write(lengthField, kLengthFieldSize) ||
      !CopyBytes(source.blob.Get(), start + kLengthFieldSize, length, merged, buffer,
                 kernelCopy)) {
    merged.CutBackTo(frameStart);
    return false;
  }
  return true;
}

void ReadNextFrame(MergePart& part, std::size_t indexColumn, std::size_t offsetColumn) {
  if (!ReadTableLine(part.supp, part.line)) {
    part.active = false;
    return;
  }
  part.ParseFrameLine(indexColumn, offsetColumn);
}

// The part whose current frame goes next: the smallest index, the earlier part on a tie.
PartSource* NextSource(std::vector<PartSource>& sources) {
  PartSource* next = nullptr;
  for (PartSource& source : sources) {
    if (source.part.active && (!next || source.part.imageIndex < next->part.imageIndex)) {
      next = &source;
    }
  }
  return next;
}

}  // namespace

std::vector<std::string> SplitFields(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find(separator, begin);
    if (end == std::string::npos) {
      fields.emplace_back(text, begin);
      return fields;
    }
    fields.emplace_back(text, begin, end - begin);
    begin = end + 1;
  }
}

void MergePart::ParseFrameLine(std::size_t indexColumn, std::size_t offsetColumn) {
  fields = SplitFields(line, ';');
  std::optional<std::int32_t> index;
  std::optional<std::int64_t> offset;
  if (indexColumn < fields.size()) index = ReadLeadingNumber<std::int32_t>(fields[indexColumn]);
  if (offsetColumn < fields.size()) {
    offset = ReadLeadingNumber<std::int64_t>(fields[offsetColumn]);
  }
  if (!index || !offset) {
    active = false;
    return;
  }
  imageIndex = *index;
  imageOffset = *offset;
}

MergeOutcome MergeVideoParts(const MergeRequest& request, const std::atomic<bool>& cancel,
                             const MergeProgress& onFrame) {
  // Value-initialised: zero-filled once, then reused for every piece of every frame.
  std::vector<char> buffer(kCopyBufferSize);

  MergedBlob mergedBlob(request.mergedBlobPath);
  if (!mergedBlob.IsOpen()) return MergeOutcome::CannotCreateOutput;
  // Opened in binary mode as well, so the table gets "\n" line ends on every system.
  std::ofstream mergedSupp(request.mergedSuppPath,
                           std::ios::binary | std::ios::out | std::ios::trunc);
  // The merged blob, already created and empty, is left as it is: it holds no frame, so
  // nothing points into it.
  if (!mergedSupp.is_open()) return MergeOutcome::CannotCreateOutput;

  std::uint64_t total = 0;
  std::vector<PartSource> sources(request.parts.size());
  for (std::size_t i = 0; i < request.parts.size(); ++i) {
    const VideoPartFiles& files = request.parts[i];
    PartSource& source = sources[i];
    source.blobSize = RegularFileSize(files.blobPath);
    total += source.blobSize.value_or(0);
    source.blob = Descriptor(::open(files.blobPath.c_str(), O_RDONLY | O_CLOEXEC));
    source.part.supp.open(files.suppPath, std::ios::in);
    source.part.active = source.part.supp.is_open();
  }

  for (PartSource& source : sources) {
    if (source.part.active && !ReadTableLine(source.part.supp, source.part.line)) {
      source.part.active = false;
    }
  }

  // Only the first part's header names the columns; the others are assumed to match.
  const std::string header = sources.empty() ? std::string() : sources.front().part.line;
  mergedSupp << header << '\n';
  const std::vector<std::string> headerFields = SplitFields(header, ';');
  const std::size_t indexColumn = ColumnPosition(headerFields, kIndexColumnName);
  const std::size_t offsetColumn = ColumnPosition(headerFields, kOffsetColumnName);

  for (PartSource& source : sources) {
    if (source.part.active) ReadNextFrame(source.part, indexColumn, offsetColumn);
  }

  bool kernelCopy = true;
  bool cancelled = cancel.load();
  while (!cancelled) {
    PartSource* source = NextSource(sources);
    if (!source) break;
    MergePart& part = source->part;

    const std::uint64_t position = mergedBlob.Size();
    if (!CopyFrame(*source, mergedBlob, buffer, kernelCopy)) {
      // The rest of this part cannot be trusted to line up with its blob either.
      part.active = false;
      continue;
    }
    // The line goes out after its frame, so the table never points past the blob's end.
    // The fields are read afresh with the next line, so they can take the new offset.
    part.fields[offsetColumn] = std::to_string(position);
    mergedSupp << JoinFields(part.fields, ';') << '\n';
    mergedSupp.flush();

    ReadNextFrame(part, indexColumn, offsetColumn);
    if (onFrame) onFrame(mergedBlob.Size(), total);
    cancelled = cancel.load();
  }

  for (PartSource& source : sources) {
    source.part.supp.close();
    source.blob.Close();
  }
  mergedSupp.close();
  mergedBlob.Close();
  return cancelled ? MergeOutcome::Cancelled : MergeOutcome::Completed;
}

std::string FormatMergeProgress(std::uint64_t written, std::uint64_t total) {
  char text[96];
  std::snprintf(text, sizeof text, "Processed %4llu / %4llu MB, press to cancel",
                static_cast<unsigned long long>(written / kBytesPerMiB),
                static_cast<unsigned long long>(total / kBytesPerMiB));
  return text;
}

}  // namespace Vorda
