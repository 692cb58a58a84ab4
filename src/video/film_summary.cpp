#include "video/film_summary.h"

#include <cstdio>

#include "sections/background_jobs.h"

namespace Vorda {

std::string DescribeFilm(const std::string& film, std::uint64_t frames, const FrameRate* rate) {
  std::string text = "Film written: " + film + ", " + CountedText(frames, "frame");
  // A null rate or a numerator not above zero leaves the length out; 600 frames at a rate of 30
  // give ", 20.0 s".
  if (rate != nullptr && rate->num > 0) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, ", %.1f s",
                  static_cast<double>(frames) / rate->Value());
    text += seconds;
  }
  return text;
}

JobProgress EncodingProgress(std::uint64_t frame, const std::optional<EncodePlan>& plan) {
  JobProgress progress = ProgressOf(JobStep::Encoding);
  progress.done = frame;
  if (plan) progress.total = plan->frames;
  return progress;
}

}  // namespace Vorda
