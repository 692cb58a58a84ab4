#include "video/film_check.h"

#include <functional>
#include <utility>

#include "bridge/film_frame_count.h"
#include "bridge/local_tools.h"

namespace Vorda {

namespace {

std::string Frames(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

}  // namespace

FilmVerdict JudgeFilm(const FilmCounts& counts) {
  if (!counts.counted) return {false, "not checked: its frames could not be counted"};
  const std::uint64_t holds = *counts.counted;
  if (counts.encoded && holds != *counts.encoded)
    return {false, "not checked: it holds " + Frames(holds) + ", ffmpeg wrote " +
                       std::to_string(*counts.encoded)};
  const bool rateChanges = counts.streamed && counts.atFilmRate && *counts.atFilmRate != *counts.streamed;
  if (counts.atFilmRate && holds != *counts.atFilmRate) {
    if (!rateChanges)
      return {false, "not checked: it holds " + Frames(holds) + " of the " +
                         std::to_string(*counts.atFilmRate) + " streamed"};
    return {false, "not checked: it holds " + Frames(holds) + ", the " +
                       std::to_string(*counts.streamed) + " streamed make " +
                       std::to_string(*counts.atFilmRate) + " at its rate"};
  }
  if (counts.encoded && counts.atFilmRate) {
    if (!rateChanges) return {true, "checked"};
    return {true, "checked: the " + std::to_string(*counts.streamed) + " frames streamed make " +
                      std::to_string(holds) + " at its rate"};
  }
  if (counts.encoded) return {true, "checked against ffmpeg's count alone"};
  if (counts.atFilmRate) return {true, "checked against the frames streamed alone"};
  return {false, "not checked: nothing tells how many frames it should hold"};
}

FilmFrameCount CountFilmFrames(const std::string& film, const JobControl& job,
                               const std::function<void(std::uint64_t)>& progress) {
  DecodedFrameCounter counter;
  Platform::RunOptions options;
  options.onLine = [&](Platform::OutputStream stream, std::string_view line) {
    if (stream != Platform::OutputStream::Output) return;
    if (const std::optional<std::uint64_t> frames = counter.Take(line); frames && progress)
      progress(*frames);
  };
  FilmFrameCount count;
  count.outcome = LocalTools::RunStep("Checking the film " + film, FilmFrameCountCommand(film),
                                      job, std::move(options));
  if (count.outcome.Done()) count.frames = counter.Final();
  return count;
}

}  // namespace Vorda
