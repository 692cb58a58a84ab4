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

// The frames an earlier run left under a pattern, set aside while blob2bmp writes anew, so that
// the folder ends up holding one run's frames and never a mixture: frames of the new run beside
// earlier ones it did not reach (a shorter recording, a run that stopped) would join the film.
// They wait in a hidden folder inside the frame folder.
class EarlierFrames {
public:
  // Moves every frame of the pattern out of its folder. A hidden folder left by a program that
  // ended before it settled goes first: the frames in the folder are the newer ones.
  explicit EarlierFrames(const std::string& pattern);
  // Not settled: settles.
  ~EarlierFrames();
  EarlierFrames(const EarlierFrames&) = delete;
  EarlierFrames& operator=(const EarlierFrames&) = delete;

  // Empty when the earlier frames are aside (or there were none); otherwise why not, and the
  // frames must not be written.
  const std::string& Problem() const { return m_problem; }

  // Settles after blob2bmp's run. When it wrote frames, the earlier ones go, and the result is
  // how many of them it did not write again (its numbers ended sooner, or another width of the
  // pattern). When it wrote none, the earlier frames come back as they were, and the result
  // is 0.
  std::uint64_t Settle();

private:
  void Restore();

  std::string m_pattern;
  std::string m_aside;
  std::string m_problem;
  bool m_settled = false;
};

// Removes a folder and everything in it, one entry at a time so that a cancel is seen soon,
// telling the job how many files are gone. A missing folder is no failure.
StepOutcome RemoveFrameFolder(const std::string& folder, const JobControl& job);

}  // namespace Vorda
