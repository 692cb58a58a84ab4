#include "sections/record_summary.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <turbojpeg.h>

#include "bridge/device_bridge.h"
#include "bridge/progress_words.h"
#include "platform/file_io.h"
#include "platform/path_text.h"
#include "preview/record_frames.h"
#include "preview/time_span.h"
#include "store/record_store.h"

namespace Vorda {

namespace {

// A frame larger than this is no camera picture; its header is not looked for.
constexpr std::uint64_t kMaxHeaderFrameBytes = 64ull << 20;

// Gives no value for a missing path, a folder or a size that cannot be read. The overloads taking
// an error code report such failures without throwing.
std::optional<std::uint64_t> SizeOf(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file = Platform::PathFromUtf8(path);
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  return size;
}

void CountFiles(const RecordSummaryInput& input, RecordSummary& summary) {
  const std::shared_ptr<const RecordStore> store =
      input.store ? input.store : std::make_shared<const RecordStore>(input.dataFolder);
  for (const Transfer& pull : input.plan.pulls) {
    ++summary.namedFiles;
    const std::string name = pull.localPath.empty() ? DevicePath{pull.devicePath}.Name()
                                                    : LocalDataFile::At(pull.localPath, input.dataFolder).Name();
    const std::optional<std::uint64_t> size =
        pull.localPath.empty() ? std::nullopt : SizeOf(pull.localPath);
    if (!size) {
      summary.missing.push_back(name);
      continue;
    }
    summary.bytesHere.Add(*size);
    // The device is left out: the book is asked whether this is the record's file, not
    // whether it came from the device chosen now.
    const FileJudgement judgement = store->Judge(StoreStep::Details, store->FileAt(pull.localPath),
                                                 {}, {pull.devicePath});
    if (judgement.action == FileAction::Take)
      ++summary.filesHere;
    else
      summary.notWhole.push_back(name);
  }
}

void ReadFrameSize(const RecordFrames& frames, RecordSummary& summary) {
  if (frames.frames.empty()) return;
  const RecordFrame& first = frames.frames.front();
  // Tested before the buffer below is allocated, since its size is taken from the frame's recorded
  // length.
  if (first.length > kMaxHeaderFrameBytes) {
    summary.sizeProblem = "the first frame is too large to be a picture";
    return;
  }
  Platform::File blob = Platform::File::OpenForReading(frames.blobs[first.blob]);
  std::vector<unsigned char> data(static_cast<std::size_t>(first.length));
  // A short read is treated like a failed one, so the JPEG header is never sought in a partly
  // filled buffer.
  if (!blob.IsOpen() ||
      blob.ReadAt(data.data(), data.size(), first.dataOffset) !=
          static_cast<long long>(data.size())) {
    summary.sizeProblem = "the first frame cannot be read";
    return;
  }
  std::string why;
  if (const auto size = JpegImageSize(data.data(), data.size(), why)) {
    summary.width = size->first;
    summary.height = size->second;
  } else {
    // `why` is worded to follow these words, as in "the first frame has no readable JPEG header".
    summary.sizeProblem = "the first frame " + why;
  }
}

void CountFrames(const RecordSummaryInput& input, RecordSummary& summary) {
  const RecordPlan& plan = input.plan;
  std::vector<VideoPartFiles> parts;
  for (std::size_t i = 0; i < plan.blobParts.size(); ++i) {
    const std::string supp = i < plan.suppParts.size() ? plan.suppParts[i].fileName : "";
    parts.push_back({LocalDataFile::Below(input.dataFolder, plan.blobParts[i].fileName).Path(),
                     supp.empty() ? std::string() : LocalDataFile::Below(input.dataFolder, supp).Path()});
  }
  const RecordFrames frames = ReadRecordFrames(parts, input.mergedBlob, input.mergedSupp);
  summary.frames = frames.frames.size();
  summary.fromMergedBlob = frames.fromMergedBlob;
  for (const DamagedTable& table : frames.damaged)
    summary.damaged.push_back({LocalDataFile::At(table.path, input.dataFolder).Name(), table.why});
  std::optional<std::int64_t> firstTime;
  std::optional<std::int64_t> lastTime;
  for (std::size_t i = 0; i < frames.frames.size(); ++i) {
    const RecordFrame& frame = frames.frames[i];
    if (const std::optional<std::int64_t> time = frame.Timestamp()) {
      ++summary.framesWithTime;
      if (!firstTime) firstTime = time;
      lastTime = time;
    }
    if (i == 0) continue;
    // The frame order reads indexes as 32-bit numbers, so their step fits here.
    const std::int64_t step =
        std::int64_t{frame.index} - std::int64_t{frames.frames[i - 1].index};
    if (step == 1) continue;
    ++summary.gaps;
    if (step > 1) summary.framesInGaps += static_cast<std::uint64_t>(step - 1);
  }
  if (firstTime) summary.seconds = SpanBetween(*firstTime, *lastTime).Seconds();
  if (input.frameSize) ReadFrameSize(frames, summary);
}

// "a, b and 3 more": names for a short line.
std::string FirstNames(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 2;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i)
    text += (i == 0 ? "" : ", ") + names[i];
  // Five names show two and end in "and 3 more"; with two or fewer nothing is added.
  if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
  return text;
}

std::string Counted(std::uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::optional<std::pair<int, int>> JpegImageSize(const unsigned char* data, std::size_t size,
                                                 std::string& why) {
  // The deleter frees the decoder on every way out of the function.
  const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), &tjDestroy);
  if (!handle) {
    why = "cannot be looked at (no JPEG decoder)";
    return std::nullopt;
  }
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  // Reads the header alone and decodes no pixels. A size of zero or less is refused like an
  // unreadable header, so callers get positive numbers.
  if (tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(size), &width, &height,
                          &subsampling, &colorspace) != 0 ||
      width <= 0 || height <= 0) {
    why = "has no readable JPEG header";
    return std::nullopt;
  }
  return std::pair{width, height};
}

RecordSummary SummariseRecord(const RecordSummaryInput& input) {
  RecordSummary summary;
  summary.videoParts = input.plan.blobParts.size();
  // The array has a slot for each sensor key; an empty device path means that the description does
  // not name that file.
  for (const RecordFileEntry& sensor : input.plan.sensors)
    if (!sensor.devicePath.empty()) ++summary.sensorFiles;
  CountFiles(input, summary);
  CountFrames(input, summary);
  return summary;
}

std::string SummaryText(const RecordSummary& summary) {
  if (!summary.unreadable.empty())
    return "the record's files could not be read: " + summary.unreadable;
  std::string text = Counted(summary.videoParts, "video part") + ", " +
                     Counted(summary.sensorFiles, "sensor file") + "\nhere: ";
  if (summary.filesHere == summary.namedFiles)
    text += summary.namedFiles == 1 ? "the 1 file" : "all " + Counted(summary.namedFiles, "file");
  else
    text += std::to_string(summary.filesHere) + " of " + Counted(summary.namedFiles, "file");
  std::vector<std::string> damagedNames;
  for (const DamagedTable& table : summary.damaged) damagedNames.push_back(table.path);
  std::vector<std::string> parts;
  if (!summary.missing.empty()) parts.push_back(FirstNames(summary.missing) + " missing");
  if (!summary.notWhole.empty()) parts.push_back(FirstNames(summary.notWhole) + " not whole");
  if (!damagedNames.empty()) parts.push_back(FirstNames(damagedNames) + " damaged");
  if (!parts.empty()) {
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : "; ") + part;
    text += " (" + joined + ")";
  }
  if (summary.frames == 0) return text + ", no frames";
  text += ", " + Counted(summary.frames, "frame");
  if (summary.fromMergedBlob) text += " merged";
  if (summary.seconds) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", *summary.seconds);
    text += std::string(", ") + seconds;
  } else {
    text += ", no timestamps";
  }
  if (summary.gaps > 0)
    text += ", " + Counted(summary.gaps, "gap") + " (" + Counted(summary.framesInGaps, "frame") +
            ")";
  if (summary.width)
    text += ", " + std::to_string(*summary.width) + "x" + std::to_string(*summary.height);
  else
    text += ", frame size unknown";
  if (summary.bytesHere.Value() > 0) text += ", " + SizeText(summary.bytesHere);
  return text;
}

std::string SummaryDetails(const RecordSummary& summary) {
  std::string text;
  const auto list = [&text](const std::string& heading, const std::vector<std::string>& names) {
    if (names.empty()) return;
    if (!text.empty()) text += "\n";
    text += heading;
    for (const std::string& name : names) text += "\n  " + name;
  };
  list("Not in the data folder:", summary.missing);
  list("Cut short, written since, or another record's:", summary.notWhole);
  std::vector<std::string> damaged;
  for (const DamagedTable& table : summary.damaged) damaged.push_back(table.path + ": " + table.why);
  list("Damaged frame tables (their frames are not all listed):", damaged);
  if (!summary.sizeProblem.empty()) {
    if (!text.empty()) text += "\n";
    text += "Frame size unknown: " + summary.sizeProblem + ".";
  }
  return text;
}

}  // namespace Vorda
