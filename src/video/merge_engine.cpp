#include "video/merge_engine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <ios>
#include <memory>
#include <new>
#include <optional>
#include <streambuf>
#include <system_error>
#include <utility>

#include "platform/file_io.h"
#include "platform/path_text.h"

namespace Vorda {

namespace {

// One buffer of this size serves the whole merge: frames are copied through it in pieces,
// so memory stays flat whatever the frame sizes and the number of frames.
constexpr std::size_t kCopyBufferSize = 2 * 1024 * 1024;
constexpr std::size_t kLengthFieldSize = 8;
// Frames are written out once this much has collected behind them. Few enough writes per
// frame, and the bytes are still in the processor's cache when they are written: waiting
// for a full copy buffer made the merge markedly slower and very uneven (bench/README.md).
constexpr std::size_t kWriteOutSize = 512 * 1024;
// Table lines wait for their frames to reach the blob; past this much text the blob is
// written out early, so tiny frames cannot make the waiting lines grow without bound.
constexpr std::size_t kPendingLinesLimit = 64 * 1024;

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

struct FrameColumns {
  std::size_t index;
  std::size_t offset;
};

// Where the first header names both columns, each by the first field that matches it exactly.
// Nothing when either is missing: any stand-in position would be some other field of the
// later parts' lines, read as index or offset, and would merge their frames in a wrong order.
std::optional<FrameColumns> FindFrameColumns(const std::vector<std::string>& header) {
  const auto index = std::find(header.begin(), header.end(), kIndexColumnName);
  const auto offset = std::find(header.begin(), header.end(), kOffsetColumnName);
  if (index == header.end() || offset == header.end()) return std::nullopt;
  return FrameColumns{static_cast<std::size_t>(index - header.begin()),
                      static_cast<std::size_t>(offset - header.begin())};
}

enum class TableLine { Read, End, TooLong };

// A frame table line without its line end, at most kMaxTableLineLength bytes. Tables written
// on Windows end their lines with CR LF; the CR would otherwise stick to the last field and
// to the header we copy. A longer line is not kept, nor read further: its part's table is
// damaged from there on.
TableLine ReadTableLine(std::istream& in, std::string& line) {
  using Traits = std::char_traits<char>;
  line.clear();
  std::streambuf& buffer = *in.rdbuf();
  for (;;) {
    const Traits::int_type c = buffer.sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      if (line.empty()) return TableLine::End;
      break;
    }
    if (Traits::to_char_type(c) == '\n') break;
    // One byte past the cap may still be the CR of a CR LF.
    if (line.size() > kMaxTableLineLength) {
      line.clear();
      return TableLine::TooLong;
    }
    line.push_back(Traits::to_char_type(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxTableLineLength) {
    line.clear();
    return TableLine::TooLong;
  }
  return TableLine::Read;
}

void AppendJoined(std::string& text, const std::vector<std::string>& fields, char separator) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) text += separator;
    text += fields[i];
  }
}

std::uint64_t LittleEndian64(const char* bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = kLengthFieldSize; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

// The size of a part's blob when the merge starts, or nothing when it is missing or no
// regular file (then its frames are checked by their reads alone).
std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file = Platform::PathFromUtf8(path);
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

// The merge's files are read and written through descriptors rather than streams: a
// positioned read needs no seek and lands straight in the copy buffer. System calls are what
// the merge spends beyond cat's copying (bench/README.md, "Merge"), so a frame typically
// costs one read, which also fetches the next frame's length field, and a share of one write.
// The merged table goes through a descriptor too: a stream keeps bytes it could not write and
// writes them again when it is flushed or closed, after the files were cut back to a
// matching pair.
using Platform::File;

// Reads at least `least` and at most `most` bytes at `offset`. Returns how many arrived:
// fewer than `least` only at the end of the file or on an error.
std::size_t ReadAt(File& file, char* data, std::size_t least, std::size_t most,
                   std::uint64_t offset) {
  std::size_t got = 0;
  while (got < least) {
    const long long n = file.ReadAt(data + got, most - got, offset + got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Returns 0 when every byte was written, else the error of the write that failed; bytes
// written before it stay in the file.
int WriteAll(File& file, const char* data, std::size_t size) {
  while (size > 0) {
    const long long put = file.Write(data, size);
    if (put < 0) return errno;
    // Not to be seen for a regular file; taken as a failure rather than a reason to spin.
    if (put == 0) return EIO;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

struct PartSource {
  MergePart part;
  File blob;
  std::optional<std::uint64_t> blobSize;
  // The length field stored right behind the frame merged last, read along with it: a part's
  // next frame usually follows its previous one, and then needs no read of its own.
  bool peeked = false;
  std::uint64_t peekedOffset = 0;
  char peekedLength[kLengthFieldSize] = {};
  std::uint64_t merged = 0;  // frames of this part copied so far
};

// The merged blob and table. Frames collect in the copy buffer and go out a few at a time;
// their table lines wait until the frames they point at are in the file, so the table on
// disk only ever points at whole frames, even while the merge runs. Whatever fails, the two
// files are cut back to the last table line that reached the disk whole and the frames it
// points at, and nothing more is written.
class MergedOutput {
public:
  enum class Whole { Pages, All };

  MergedOutput(File blob, File table)
      : m_blob(std::move(blob)), m_table(std::move(table)) {}

  // The merge's one large allocation, so the likeliest to fail. Asked for without an
  // exception, it fails alike under every allocator: AddressSanitizer's, told to refuse
  // large requests, ends the program where a throwing one fails.
  bool AllocateBuffer() {
    m_buffer.reset(new (std::nothrow) char[kCopyBufferSize]);
    return m_buffer != nullptr;
  }

  std::uint64_t Size() const { return m_written + m_fill; }
  bool Failed() const { return m_error != 0; }
  int Error() const { return m_error; }
  // The frames the table on disk points at.
  std::uint64_t Frames() const { return m_frames; }

  char* Tail() { return m_buffer.get() + m_fill; }
  std::size_t Room() const { return kCopyBufferSize - m_fill; }
  void Commit(std::size_t size) { m_fill += size; }

  // The header goes out at once: a table that lost it must not count as merged.
  bool WriteHeader(const std::string& header) {
    const std::string text = header + std::string(Platform::kTextLineEnd);
    if (const int error = WriteAll(m_table, text.data(), text.size())) {
      Fail(error);
      return false;
    }
    m_tableSize = text.size();
    return true;
  }

  // The line of the frame that ends at Size().
  void AddLine(const std::string& line) {
    m_pendingLines += line;
    m_pendingLines += Platform::kTextLineEnd;
    m_pendingEnds.push_back({m_pendingLines.size(), Size()});
    if (m_pendingLines.size() >= kPendingLinesLimit) {
      Flush(Whole::All);
    } else if (m_fill >= kWriteOutSize) {
      Flush(Whole::Pages);
    }
  }

  // Writes the buffered bytes, then the lines of the frames now whole in the file. Whole
  // pages only, unless asked for all: the rest of a page waits in the buffer, so the file
  // grows by whole pages (unaligned writes made the merge markedly slower), and it is only
  // ever a few KB.
  bool Flush(Whole whole) {
    if (Failed()) return false;
    std::size_t out = m_fill;
    if (whole == Whole::Pages) {
      const std::uint64_t end = (m_written + m_fill) / kPageSize * kPageSize;
      out = end > m_written ? static_cast<std::size_t>(end - m_written) : 0;
    }
    if (const int error = WriteAll(m_blob, m_buffer.get(), out)) {
      Fail(error);
      return false;
    }
    m_written += out;
    m_fill -= out;
    if (m_fill > 0) std::memmove(m_buffer.get(), m_buffer.get() + out, m_fill);

    std::size_t lines = 0;
    while (lines < m_pendingEnds.size() && m_pendingEnds[lines].frameEnd <= m_written) ++lines;
    if (lines == 0) return true;
    const PendingEnd last = m_pendingEnds[lines - 1];
    if (const int error = WriteAll(m_table, m_pendingLines.data(), last.textEnd)) {
      Fail(error);
      return false;
    }
    m_tableSize += last.textEnd;
    m_safeSize = last.frameEnd;
    m_frames += lines;
    m_pendingLines.erase(0, last.textEnd);
    m_pendingEnds.erase(m_pendingEnds.begin(), m_pendingEnds.begin() + lines);
    for (PendingEnd& end : m_pendingEnds) end.textEnd -= last.textEnd;
    return true;
  }

  // Drops everything after `size`, so a frame that could not be copied whole leaves no trace.
  void CutBackTo(std::uint64_t size) {
    if (size >= m_written) {
      m_fill = static_cast<std::size_t>(size - m_written);
      return;
    }
    m_fill = 0;
    m_blob.CutTo(size);
    m_written = size;
  }

  // Writes what is left. False when that or an earlier write failed.
  bool Close() {
    const bool written = Flush(Whole::All);
    m_blob.Close();
    m_table.Close();
    return written;
  }

  // After an exception, which may have come between any two steps of the methods above:
  // what waits in memory is dropped and the files go back to the last whole line.
  void Abandon() noexcept {
    m_fill = 0;
    m_pendingLines.clear();
    m_pendingEnds.clear();
    CutBack();
  }

private:
  static constexpr std::uint64_t kPageSize = 4096;

  struct PendingEnd {
    std::size_t textEnd;      // in m_pendingLines, after the line's end
    std::uint64_t frameEnd;   // in the merged blob
  };

  void Fail(int error) {
    m_error = error;
    Abandon();
  }

  // Part of a write may have reached either file: the table back to its last whole line, the
  // blob back to the end of that line's frame.
  void CutBack() {
    if (m_table.IsOpen()) m_table.CutTo(m_tableSize);
    if (m_blob.IsOpen()) m_blob.CutTo(m_safeSize);
    m_written = m_safeSize;
  }

  std::unique_ptr<char[]> m_buffer;
  File m_blob;
  File m_table;
  std::size_t m_fill = 0;       // bytes in the buffer, not yet in the file
  std::uint64_t m_written = 0;  // bytes in the blob file
  std::string m_pendingLines;   // lines whose frames may not be in the file yet
  std::vector<PendingEnd> m_pendingEnds;
  std::uint64_t m_tableSize = 0;  // the table file's header and whole lines
  std::uint64_t m_safeSize = 0;   // where the frame of the last line in the table ends
  std::uint64_t m_frames = 0;     // lines in the table file
  int m_error = 0;
};

// Copies the frame whose length field is at the part's current offset to the merged blob.
// Returns false, with the merged blob as it was before, when the frame is not there whole.
bool CopyFrame(PartSource& source, MergedOutput& merged) {
  const std::int64_t offset = source.part.imageOffset;
  if (offset < 0 || !source.blob.IsOpen()) return false;
  const auto start = static_cast<std::uint64_t>(offset);
  if (source.blobSize && (*source.blobSize < start ||
                          *source.blobSize - start < kLengthFieldSize)) {
    return false;
  }
  File& in = source.blob;

  char lengthField[kLengthFieldSize];
  if (source.peeked && source.peekedOffset == start) {
    std::memcpy(lengthField, source.peekedLength, kLengthFieldSize);
  } else if (ReadAt(in, lengthField, kLengthFieldSize, kLengthFieldSize, start) <
             kLengthFieldSize) {
    return false;
  }
  source.peeked = false;
  const std::uint64_t length = LittleEndian64(lengthField);
  if (source.blobSize && *source.blobSize - start - kLengthFieldSize < length) return false;

  // Room behind the data for the next frame's length field, read in the same call.
  constexpr std::size_t kPeekRoom = kLengthFieldSize;
  const std::uint64_t frameStart = merged.Size();
  const auto pages = MergedOutput::Whole::Pages;
  if (merged.Room() < kLengthFieldSize + kPeekRoom + 1 && !merged.Flush(pages)) return false;
  std::memcpy(merged.Tail(), lengthField, kLengthFieldSize);
  merged.Commit(kLengthFieldSize);

  std::uint64_t position = start + kLengthFieldSize;
  std::uint64_t left = length;
  for (;;) {
    const auto piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, merged.Room() - kPeekRoom));
    const bool last = piece == left;
    const std::size_t got = ReadAt(in, merged.Tail(), piece, piece + (last ? kPeekRoom : 0),
                                   position);
    // The size was checked when the merge started; a part that shrank since still must not
    // leave half a frame behind.
    if (got < piece) {
      merged.CutBackTo(frameStart);
      return false;
    }
    merged.Commit(piece);
    position += piece;
    left -= piece;
    if (last) {
      if (got == piece + kPeekRoom) {
        std::memcpy(source.peekedLength, merged.Tail(), kLengthFieldSize);
        source.peekedOffset = position;
        source.peeked = true;
      }
      return true;
    }
    if (!merged.Flush(pages)) return false;
  }
}

void ReadNextFrame(MergePart& part, std::size_t indexColumn, std::size_t offsetColumn) {
  if (ReadTableLine(part.supp, part.line) != TableLine::Read) {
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

MergeResult MergeInto(MergedOutput& merged, const MergeRequest& request,
                      const std::atomic<bool>& cancel, const MergeProgress& onFrame) {
  if (!merged.AllocateBuffer()) return {MergeOutcome::OutOfMemory, 0, 0, {}};

  std::uint64_t total = 0;
  std::vector<PartSource> sources(request.parts.size());
  for (std::size_t i = 0; i < request.parts.size(); ++i) {
    const VideoPartFiles& files = request.parts[i];
    PartSource& source = sources[i];
    source.blobSize = RegularFileSize(files.blobPath);
    total += source.blobSize.value_or(0);
    source.blob = File::OpenForReading(files.blobPath);
    source.part.supp.open(Platform::PathFromUtf8(files.suppPath), std::ios::in);
    source.part.active = source.part.supp.is_open();
  }

  for (PartSource& source : sources) {
    if (source.part.active && ReadTableLine(source.part.supp, source.part.line) !=
                                  TableLine::Read) {
      source.part.active = false;
    }
  }

  // Only the first part's header names the columns; the others are assumed to match.
  const std::string header = sources.empty() ? std::string() : sources.front().part.line;
  if (!merged.WriteHeader(header)) return {MergeOutcome::WriteFailed, 0, merged.Error(), {}};
  const std::optional<FrameColumns> columns = FindFrameColumns(SplitFields(header, ';'));
  // Without both columns the table keeps its header alone: no part is left with a frame to
  // merge, so the stand-in positions below are never used.
  const std::size_t indexColumn = columns ? columns->index : 0;
  const std::size_t offsetColumn = columns ? columns->offset : 0;

  for (PartSource& source : sources) {
    if (!columns) {
      source.part.active = false;
    } else if (source.part.active) {
      ReadNextFrame(source.part, indexColumn, offsetColumn);
    }
  }

  std::string line;
  bool cancelled = cancel.load();
  while (!cancelled && !merged.Failed()) {
    PartSource* source = NextSource(sources);
    if (!source) break;
    MergePart& part = source->part;

    const std::uint64_t position = merged.Size();
    if (!CopyFrame(*source, merged)) {
      // The rest of this part cannot be trusted to line up with its blob either.
      part.active = false;
      continue;
    }
    // The fields are read afresh with the next line, so they can take the new offset.
    part.fields[offsetColumn] = std::to_string(position);
    line.clear();
    AppendJoined(line, part.fields, ';');
    merged.AddLine(line);
    ++source->merged;

    ReadNextFrame(part, indexColumn, offsetColumn);
    if (onFrame) onFrame(merged.Size(), total);
    cancelled = cancel.load();
  }

  std::vector<std::uint64_t> partFrames;
  for (PartSource& source : sources) {
    source.part.supp.close();
    source.blob.Close();
    partFrames.push_back(source.merged);
  }
  // A merged file that could not be written stops the merge: what is in the files is whole,
  // the rest is missing.
  if (!merged.Close())
    return {MergeOutcome::WriteFailed, merged.Frames(), merged.Error(), std::move(partFrames)};
  return {cancelled ? MergeOutcome::Cancelled : MergeOutcome::Completed, merged.Frames(), 0,
          std::move(partFrames)};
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

MergeResult MergeVideoParts(const MergeRequest& request, const std::atomic<bool>& cancel,
                            const MergeProgress& onFrame) {
  File mergedBlob = File::CreateForWriting(request.mergedBlobPath);
  if (!mergedBlob.IsOpen()) return {MergeOutcome::CannotCreateOutput, 0, 0, {}};
  // The merged blob, already created and empty, is left as it is: it holds no frame, so
  // nothing points into it.
  File mergedSupp = File::CreateForWriting(request.mergedSuppPath);
  if (!mergedSupp.IsOpen()) return {MergeOutcome::CannotCreateOutput, 0, 0, {}};

  MergedOutput merged(std::move(mergedBlob), std::move(mergedSupp));
  try {
    return MergeInto(merged, request, cancel, onFrame);
  } catch (const std::bad_alloc&) {
    // Running out of memory ends the merge like a full disk: what the files hold is whole.
    merged.Abandon();
    return {MergeOutcome::OutOfMemory, merged.Frames(), 0, {}};
  } catch (...) {
    merged.Abandon();
    throw;
  }
}

std::string DescribeMergedFrames(std::uint64_t frames) {
  if (frames == 0) return "no frame";
  if (frames == 1) return "the first frame";
  return "the first " + std::to_string(frames) + " frames";
}

std::string FormatMergeProgress(std::uint64_t written, std::uint64_t total) {
  char text[96];
  std::snprintf(text, sizeof text, "Processed %4llu / %4llu MB, press to cancel",
                static_cast<unsigned long long>(written / kBytesPerMiB),
                static_cast<unsigned long long>(total / kBytesPerMiB));
  return text;
}

}  // namespace Vorda
