#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/job_control.h"
#include "bridge/step_outcome.h"

// The numbered BMP frames on disk, as the frame and video steps find them. No window code:
// these run on a job's worker.

namespace Vorda {

// How many frames ffmpeg's image sequence will read through the pattern: the run of numbered
// files from the first one it looks for (0 to 4) up to the first gap. 0 for an invalid pattern.
std::uint64_t CountSequenceFrames(const std::string& pattern);

// The whole frames of a merged blob (each an 8-byte little-endian length and that many bytes),
// counted by skipping over them; a frame cut off at the end is not counted. nullopt when the
// blob cannot be read.
std::optional<std::uint64_t> CountBlobFrames(const std::string& blobPath);

// True when the file is a whole BMP: it starts with "BM" and is as long as its header says.
bool IsCompleteBmp(const std::string& path);

// Removes every frame numbered 1 to `last` that a stopped writer left incomplete.
void RemoveIncompleteFrames(const std::string& pattern, std::uint64_t last);

// What a frame folder holds besides the frames of its pattern.
struct FrameFolderSurvey {
  std::uint64_t frames = 0;
  // Every file, link or other entry that is not a frame, in folders below it too; a folder
  // itself is none.
  std::uint64_t others = 0;
  // The first of them by name (at most kShownOthers), relative to the folder.
  std::vector<std::string> shownOthers;

  static constexpr std::size_t kShownOthers = 10;
};

// Looks through the folder, one entry at a time so that a cancel is seen soon. Frames are the
// files directly in it whose names `fileNamePattern` gives (IsFrameName); a link is never
// followed. A missing folder holds nothing.
StepOutcome SurveyFrameFolder(const std::string& folder, const std::string& fileNamePattern,
                              const JobControl& job, FrameFolderSurvey& survey);

// Removes a folder and everything in it, one entry at a time so that a cancel is seen soon,
// telling the job how many files are gone. A missing folder is no failure.
StepOutcome RemoveFrameFolder(const std::string& folder, const JobControl& job);

}  // namespace Vorda
