#include "video/frame_order.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <ios>
#include <streambuf>
#include <system_error>

#include "bridge/bounded_line.h"
#include "platform/path_text.h"

namespace Vorda {

namespace {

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
// later parts' lines, read as index or offset, and would take their frames in a wrong order.
std::optional<FrameColumns> FindFrameColumns(const std::vector<std::string>& header) {
  const auto index = std::find(header.begin(), header.end(), kIndexColumnName);
  const auto offset = std::find(header.begin(), header.end(), kOffsetColumnName);
  if (index == header.end() || offset == header.end()) return std::nullopt;
  return FrameColumns{static_cast<std::size_t>(index - header.begin()),
                      static_cast<std::size_t>(offset - header.begin())};
}

// A frame table line, at most kMaxTableLineLength bytes (see ReadBoundedLine).
BoundedLine ReadTableLine(std::istream& in, std::string& line) {
  return ReadBoundedLine(in, line, kMaxTableLineLength);
}

// The size of a part's blob when it is opened, or nothing when it is missing or no regular
// file (then its frames are checked by their reads alone).
std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file = Platform::PathFromUtf8(path);
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size);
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

std::uint64_t ReadLittleEndian64(const char* bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = kFrameLengthFieldSize; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

std::size_t ReadAtLeast(Platform::File& file, char* data, std::size_t least, std::size_t most,
                        std::uint64_t offset) {
  std::size_t got = 0;
  while (got < least) {
    const long long n = file.ReadAt(data + got, most - got, offset + got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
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

FrameOrder::FrameOrder(const std::vector<VideoPartFiles>& parts) : m_sources(parts.size()) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const VideoPartFiles& files = parts[i];
    Source& source = m_sources[i];
    source.blobSize = RegularFileSize(files.blobPath);
    m_totalBlobBytes += source.blobSize.value_or(0);
    source.blob = Platform::File::OpenForReading(files.blobPath);
    source.part.supp.open(Platform::PathFromUtf8(files.suppPath), std::ios::in);
    source.part.active = source.part.supp.is_open();
  }

  for (Source& source : m_sources) {
    if (!source.part.active) continue;
    const BoundedLine read = ReadTableLine(source.part.supp, source.part.line);
    source.part.active = read == BoundedLine::Read;
    source.lineTooLong = read == BoundedLine::TooLong;
  }

  // Only the first part's header names the columns; the others are assumed to match.
  if (!m_sources.empty()) m_header = m_sources.front().part.line;
  const std::optional<FrameColumns> columns = FindFrameColumns(SplitFields(m_header, ';'));
  m_hasColumns = columns.has_value();
  if (columns) {
    m_indexColumn = columns->index;
    m_offsetColumn = columns->offset;
  }
  for (Source& source : m_sources) {
    if (!m_hasColumns) {
      source.part.active = false;
    } else if (source.part.active) {
      ReadNextLine(source);
    }
  }
}

std::optional<std::size_t> FrameOrder::OffsetColumn() const {
  if (!m_hasColumns) return std::nullopt;
  return m_offsetColumn;
}

void FrameOrder::ReadNextLine(Source& source) {
  MergePart& part = source.part;
  const BoundedLine read = ReadTableLine(part.supp, part.line);
  if (read != BoundedLine::Read) {
    part.active = false;
    source.lineTooLong = read == BoundedLine::TooLong;
    return;
  }
  part.ParseFrameLine(m_indexColumn, m_offsetColumn);
}

// The part whose current frame goes next: the smallest index, the earlier part on a tie.
FrameOrder::Source* FrameOrder::NextSource() {
  Source* next = nullptr;
  for (Source& source : m_sources) {
    if (source.part.active && (!next || source.part.imageIndex < next->part.imageIndex)) {
      next = &source;
    }
  }
  return next;
}

// The length of the frame at the part's current offset, or nothing when the frame is not
// there whole as far as can be told without reading its data.
std::optional<std::uint64_t> FrameOrder::FrameLength(Source& source) {
  const std::int64_t offset = source.part.imageOffset;
  if (offset < 0 || !source.blob.IsOpen()) return std::nullopt;
  const auto start = static_cast<std::uint64_t>(offset);
  if (source.blobSize &&
      (*source.blobSize < start || *source.blobSize - start < kFrameLengthFieldSize)) {
    return std::nullopt;
  }
  char field[kFrameLengthFieldSize];
  if (source.kept && source.keptOffset == start) {
    std::memcpy(field, source.keptField, kFrameLengthFieldSize);
  } else if (ReadAtLeast(source.blob, field, kFrameLengthFieldSize, kFrameLengthFieldSize,
                         start) < kFrameLengthFieldSize) {
    return std::nullopt;
  }
  source.kept = false;
  const std::uint64_t length = ReadLittleEndian64(field);
  if (source.blobSize && *source.blobSize - start - kFrameLengthFieldSize < length) {
    return std::nullopt;
  }
  return length;
}

std::optional<OrderedFrame> FrameOrder::Next() {
  if (m_lastPart) {
    Source& last = m_sources[*m_lastPart];
    m_lastPart.reset();
    if (last.part.active) ReadNextLine(last);
  }
  for (;;) {
    Source* source = NextSource();
    if (!source) return std::nullopt;
    const std::optional<std::uint64_t> length = FrameLength(*source);
    if (!length) {
      // The rest of this part cannot be trusted to line up with its blob either.
      source->part.active = false;
      continue;
    }
    const auto part = static_cast<std::size_t>(source - m_sources.data());
    m_lastPart = part;
    OrderedFrame frame;
    frame.part = part;
    frame.offset = static_cast<std::uint64_t>(source->part.imageOffset);
    frame.length = *length;
    frame.fields = &source->part.fields;
    return frame;
  }
}

bool FrameOrder::ReadData(const OrderedFrame& frame, char* data) {
  const auto length = static_cast<std::size_t>(frame.length);
  const std::size_t got = ReadAtLeast(Blob(frame.part), data, length,
                                      length + kFrameLengthFieldSize, frame.DataOffset());
  if (got < length) {
    EndPart(frame.part);
    return false;
  }
  if (got == length + kFrameLengthFieldSize) {
    KeepLengthField(frame.part, frame.DataOffset() + length, data + length);
  }
  return true;
}

void FrameOrder::EndPart(std::size_t part) {
  m_sources[part].part.active = false;
  if (m_lastPart == part) m_lastPart.reset();
}

void FrameOrder::KeepLengthField(std::size_t part, std::uint64_t offset, const char* field) {
  Source& source = m_sources[part];
  std::memcpy(source.keptField, field, kFrameLengthFieldSize);
  source.keptOffset = offset;
  source.kept = true;
}

void FrameOrder::Close() {
  for (Source& source : m_sources) {
    source.part.supp.close();
    source.blob.Close();
  }
}

}  // namespace Vorda
