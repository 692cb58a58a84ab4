#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bridge/job_control.h"
#include "bridge/step_outcome.h"

// Whether a film ffmpeg has written holds the frames it was meant to: the frames a decode of
// the film finds are compared with what ffmpeg says it encoded and with what the stream sent.
// ffmpeg repeats or drops frames when the film's rate (-r) is not the input's, so the stream's
// frames are compared at the film's rate.

namespace Vorda {

struct FilmCounts {
  std::optional<std::uint64_t> streamed;    // blob2bmp's summary "N frames streamed"
  std::optional<std::uint64_t> atFilmRate;  // those frames at the film's rate, when the
                                            // options tell it
  std::optional<std::uint64_t> encoded;     // ffmpeg's own last "frame=" while encoding
  std::optional<std::uint64_t> counted;     // the frames the decode of the film found
};

struct FilmVerdict {
  bool checked = false;
  // For the status bar, after the film's name: "checked", "not checked: it holds 29 frames,
  // ffmpeg wrote 30".
  std::string words;
};

FilmVerdict JudgeFilm(const FilmCounts& counts);

// The decode of `film`, as a step of the job: its outcome (a cancel, or ffmpeg's failure in
// its words), and the frames it found when it ended. `progress` gets each count ffmpeg tells
// on the way.
struct FilmFrameCount {
  StepOutcome outcome = StepOutcome::Success();
  std::optional<std::uint64_t> frames;
};
FilmFrameCount CountFilmFrames(const std::string& film, const JobControl& job,
                               const std::function<void(std::uint64_t)>& progress);

}  // namespace Vorda
