#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Merging a recording's video parts into one blob and one frame table, ordered by frame
// index. No window code: the window's worker, the blobmerge tool and the tests share it.
//
// A blob is a sequence of frames, each an 8-byte little-endian length and that many bytes.
// A frame table is text: a header line naming the columns, then one line per frame, fields
// separated by ";". Its "ImageIndex" column orders the merge and its "ImageOffset" column
// gives the offset of the frame's length field in the part's blob. The first part's header
// names the columns for all parts; when it is missing or does not name both columns exactly,
// the merged table holds that header line alone (an empty line when there is none) and the
// merged blob stays empty. A line longer than kMaxTableLineLength ends its part's table
// there: the frames of the lines before it are merged, and a first header that long counts
// as missing.
//
// Whatever happens, the merged table on disk only points at whole frames of the merged blob,
// and the blob holds nothing behind the last frame the table points at.

namespace Vorda {

// A real frame line is a few dozen bytes. The cap keeps a damaged table (a file of zeros, a
// huge file without a line end) from taking all the memory while one line is read.
inline constexpr std::size_t kMaxTableLineLength = 64 * 1024;

// The text split at every separator: n separators give n + 1 fields, empty ones included.
std::vector<std::string> SplitFields(const std::string& text, char separator);

// One video part's frame table while it is being merged (its blob is read by the engine).
struct MergePart {
  std::ifstream supp;
  std::string line;                  // the frame table line read last
  std::vector<std::string> fields;   // that line split at ";"
  std::int32_t imageIndex = 0;
  std::int64_t imageOffset = 0;
  bool active = false;               // has a current frame not merged yet

  // Splits `line` and reads the two columns; a missing or unreadable one ends the part.
  void ParseFrameLine(std::size_t indexColumn, std::size_t offsetColumn);
};

struct VideoPartFiles {
  std::string blobPath;
  std::string suppPath;
};

struct MergeRequest {
  std::vector<VideoPartFiles> parts;
  std::string mergedBlobPath;
  std::string mergedSuppPath;
};

enum class MergeOutcome {
  Completed,           // every part ran out of frames
  Cancelled,           // stopped at the cancel flag; the files hold whole frames only
  CannotCreateOutput,  // a merged file could not be created; nothing was merged
  WriteFailed,         // writing a merged file failed (a full disk); the files hold whole frames
  OutOfMemory,         // memory ran out; the files hold whole frames
};

struct MergeResult {
  MergeOutcome outcome = MergeOutcome::Completed;
  // The frames the merged table on disk points at when the merge ended: the first ones of
  // the merge, in its order. A merge that ended before its header was written leaves both
  // files empty.
  std::uint64_t frames = 0;
  int writeError = 0;  // errno of the write that failed, with WriteFailed
  // The frames each part gave, in the order of the request's parts, once the merge ran (empty
  // when it ended before its first frame could be looked at). A part that gave none was
  // missing, unreadable or empty.
  std::vector<std::uint64_t> partFrames;
};

// Called after every merged frame with the bytes written to the merged blob so far and the
// sum of the part blobs' sizes.
using MergeProgress = std::function<void(std::uint64_t written, std::uint64_t total)>;

// Merges the parts. `cancel` is looked at before the first frame and after every frame.
// An allocation that fails, in the merge or in `onFrame`, ends the merge with OutOfMemory;
// any other exception from `onFrame` reaches the caller, the files cut back as after a
// failed write.
MergeResult MergeVideoParts(const MergeRequest& request, const std::atomic<bool>& cancel,
                            const MergeProgress& onFrame);

// What the merged files hold after a merge that stopped early, for the messages that say
// so: "no frame", "the first frame", "the first 12 frames".
std::string DescribeMergedFrames(std::uint64_t frames);

// "Processed %4llu / %4llu MB, press to cancel", in whole MiB rounded down.
std::string FormatMergeProgress(std::uint64_t written, std::uint64_t total);

}  // namespace Vorda
