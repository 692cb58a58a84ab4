#include "preview/record_frames.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/file_io.h"
#include "platform/path_text.h"

namespace Vorda {

namespace {

const std::string kTimestampColumnName = "Timestamp";

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return !path.empty() &&
         std::filesystem::is_regular_file(Platform::PathFromUtf8(path), error);
}

// The whole field as a whole number, blanks around it allowed: a time read from the front of
// "12.5" or "7ms" would be a different time than the device meant.
std::optional<std::int64_t> ReadTimestamp(const std::string& field) {
  const char* begin = field.data();
  const char* end = begin + field.size();
  while (begin != end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  while (end != begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  std::int64_t value = 0;
  const auto [next, error] = std::from_chars(begin, end, value, 10);
  if (error != std::errc{} || next != end || begin == end) return std::nullopt;
  return value;
}

std::optional<std::size_t> ColumnNamed(const std::string& header, const std::string& name) {
  const std::vector<std::string> names = SplitFields(header, ';');
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<std::size_t>(found - names.begin());
}

// The frame lines of a table: its lines after the header, blank ones at its end left out (the
// order stops at a blank line anyway). A merged table whose every line gave a frame was read to
// its end.
std::size_t TableFrameLines(const std::string& path) {
  Platform::File file = Platform::File::OpenForReading(path);
  if (!file.IsOpen()) return 0;
  std::size_t lines = 0;         // ended lines and an unended last one that holds something
  std::size_t blankAtEnd = 0;    // of those, the blank ones since the last line with text
  bool lineHasText = false;
  bool inLine = false;
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const long long got = file.Read(buffer.data(), buffer.size());
    if (got <= 0) break;
    for (long long i = 0; i < got; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      if (c == '\n') {
        ++lines;
        blankAtEnd = lineHasText ? 0 : blankAtEnd + 1;
        lineHasText = false;
        inLine = false;
      } else {
        inLine = true;
        if (c != '\r') lineHasText = true;
      }
    }
  }
  if (inLine && lineHasText) {
    ++lines;
    blankAtEnd = 0;
  }
  lines -= std::min(lines, blankAtEnd);
  return lines > 0 ? lines - 1 : 0;
}

// Every frame the order gives; a frame's blob is its part.
void CollectFrames(FrameOrder& order, RecordFrames& frames) {
  const std::optional<std::size_t> indexColumn = ColumnNamed(order.Header(), "ImageIndex");
  const std::optional<std::size_t> timeColumn = ColumnNamed(order.Header(), kTimestampColumnName);
  while (const std::optional<OrderedFrame> frame = order.Next()) {
    const std::vector<std::string>& fields = *frame->fields;
    RecordFrame entry;
    // The order gave the frame, so its index was read as a number (strtol's way) already.
    entry.index = std::strtoll(fields[*indexColumn].c_str(), nullptr, 10);
    entry.blob = frame->part;
    entry.dataOffset = frame->DataOffset();
    entry.length = frame->length;
    if (timeColumn && *timeColumn < fields.size()) {
      entry.timestamp = ReadTimestamp(fields[*timeColumn]);
    }
    frames.frames.push_back(entry);
  }
  order.Close();
}

}  // namespace

RecordFrames ReadRecordFrames(const std::vector<VideoPartFiles>& parts,
                              const std::string& mergedBlob, const std::string& mergedSupp) {
  if (IsRegularFile(mergedBlob) && IsRegularFile(mergedSupp)) {
    RecordFrames merged;
    merged.blobs = {mergedBlob};
    merged.fromMergedBlob = true;
    FrameOrder order({VideoPartFiles{mergedBlob, mergedSupp}});
    CollectFrames(order, merged);
    if (merged.frames.size() == TableFrameLines(mergedSupp)) return merged;
  }

  RecordFrames fromParts;
  // A path that is not a file (a description that names no file name leaves the data folder
  // in its place) is missing, and is not handed to the reader, which would fail reading a
  // folder; the part keeps its place, so the frames' blob numbers stay the parts' own.
  std::vector<VideoPartFiles> readable;
  for (const VideoPartFiles& part : parts) {
    fromParts.blobs.push_back(part.blobPath);
    VideoPartFiles& files = readable.emplace_back();
    for (auto [path, kept] : {std::pair{&part.blobPath, &files.blobPath},
                              std::pair{&part.suppPath, &files.suppPath}}) {
      if (IsRegularFile(*path))
        *kept = *path;
      else
        fromParts.missing.push_back(*path);
    }
  }
  FrameOrder order(readable);
  CollectFrames(order, fromParts);
  return fromParts;
}

}  // namespace Vorda
