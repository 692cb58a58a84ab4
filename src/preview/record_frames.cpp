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
// its end. Counting stops once there are more than `most`: then more than `most` is all that
// is told.
std::size_t TableFrameLines(const std::string& path, std::uint64_t most) {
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
        // Blank lines only ever come off the end: lines with text past `most` stay past it.
        if (blankAtEnd == 0 && lines - 1 > most) return lines - 1;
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

// How many frames a blob has room for; nothing when it is no regular file (its frames are then
// found out by their reads alone).
std::optional<std::uint64_t> FramesRoom(const std::string& blobPath) {
  std::error_code error;
  const std::filesystem::path path = Platform::PathFromUtf8(blobPath);
  if (blobPath.empty() || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size) / kSmallestFrameBytes;
}

const char* const kTooManyFrames = "lists more frames than its blob can hold";
const char* const kLineTooLong = "has a line longer than any frame's";

// Every frame the order gives; a frame's blob is its part.
void CollectFrames(FrameOrder& order, RecordFrames& frames) {
  const std::optional<std::size_t> indexColumn = ColumnNamed(order.Header(), "ImageIndex");
  const std::optional<std::size_t> timeColumn = ColumnNamed(order.Header(), kTimestampColumnName);
  while (const std::optional<OrderedFrame> frame = order.Next()) {
    const std::vector<std::string>& fields = *frame->fields;
    RecordFrame entry;
    // The order gave the frame, so its index was read as a 32-bit number (strtol's way)
    // already.
    entry.index = static_cast<std::int32_t>(std::strtol(fields[*indexColumn].c_str(), nullptr, 10));
    entry.blob = static_cast<std::uint32_t>(frame->part);
    entry.dataOffset = frame->DataOffset();
    entry.length = frame->length;
    if (timeColumn && *timeColumn < fields.size()) {
      entry.time = ReadTimestamp(fields[*timeColumn]).value_or(RecordFrame::kNoTime);
    }
    frames.frames.push_back(entry);
  }
  order.Close();
}

}  // namespace

RecordFrames ReadRecordFrames(const std::vector<VideoPartFiles>& parts,
                              const std::string& mergedBlob, const std::string& mergedSupp) {
  std::vector<DamagedTable> damaged;
  if (IsRegularFile(mergedBlob) && IsRegularFile(mergedSupp)) {
    const std::uint64_t room = FramesRoom(mergedBlob).value_or(0);
    const std::size_t lines = TableFrameLines(mergedSupp, room);
    if (lines > room) {
      damaged.push_back({mergedSupp, kTooManyFrames});
    } else {
      RecordFrames merged;
      merged.blobs = {mergedBlob};
      merged.fromMergedBlob = true;
      merged.frames.reserve(lines);
      FrameOrder order({VideoPartFiles{mergedBlob, mergedSupp}});
      CollectFrames(order, merged);
      const bool lineTooLong = order.LineTooLong(0);
      if (lineTooLong) damaged.push_back({mergedSupp, kLineTooLong});
      if (merged.frames.size() == lines && !lineTooLong) return merged;
    }
  }

  RecordFrames fromParts;
  fromParts.damaged = std::move(damaged);
  // A path that is not a file (a description that names no file name leaves the data folder
  // in its place) is missing, and is not handed to the reader, which would fail reading a
  // folder; the part keeps its place, so the frames' blob numbers stay the parts' own.
  std::vector<VideoPartFiles> readable;
  std::vector<std::size_t> overfull;
  std::uint64_t listable = 0;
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
    if (files.suppPath.empty()) continue;
    // A table that names more frames than its blob can hold gives none: its lines cannot all
    // be frames, and listing them would take memory no real part ever needs.
    if (const std::optional<std::uint64_t> room = FramesRoom(files.blobPath)) {
      const std::size_t lines = TableFrameLines(files.suppPath, *room);
      if (lines > *room) {
        fromParts.damaged.push_back({part.suppPath, kTooManyFrames});
        overfull.push_back(readable.size() - 1);
        continue;
      }
      listable += lines;
    }
  }
  fromParts.frames.reserve(static_cast<std::size_t>(listable));
  FrameOrder order(readable);
  // Its header still names the columns when it is the first part's.
  for (const std::size_t part : overfull) order.EndPart(part);
  CollectFrames(order, fromParts);
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (order.LineTooLong(i)) fromParts.damaged.push_back({parts[i].suppPath, kLineTooLong});
  return fromParts;
}

}  // namespace Vorda
