#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bridge/job_progress.h"
#include "video/frame_order.h"

// Merging a recording's video parts into one blob and one frame table, ordered by frame
// index. No window code: the window's worker, the blobmerge tool and the tests share it.
//
// The frames are taken in the order of FrameOrder (frame_order.h), which says what is merged
// and in which order. The merged table starts with the first part's header; when that does
// not name both columns, the merged table holds that header line alone (an empty line when
// there is none) and the merged blob stays empty. Each merged line is the part's line with
// its ImageOffset field set to the frame's offset in the merged blob.
//
// Whatever happens, the merged table on disk only points at whole frames of the merged blob,
// and the blob holds nothing behind the last frame the table points at.

namespace Vorda {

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

// How far the merge is: `written` of `total` bytes of the parts.
JobProgress MergeProgressOf(std::uint64_t written, std::uint64_t total);
// Its button's words: "Processed %4llu / %4llu MB, press to cancel", in whole MiB rounded down.
std::string FormatMergeProgress(std::uint64_t written, std::uint64_t total);

}  // namespace Vorda
