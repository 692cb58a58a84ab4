#include "bridge/film_frame_count.h"

#include <utility>
#include <vector>

#include "bridge/progress_lines.h"

namespace Vorda {

CommandLine FilmFrameCountCommand(const std::string& film) {
  return ToolCommand(Tool::Ffmpeg, {"-nostdin", "-v", "error", "-i", film, "-map", "0:v:0", "-f",
                                    "null", "-progress", "pipe:1", "-nostats", "-"});
}

std::optional<std::uint64_t> DecodedFrameCounter::Take(std::string_view line) {
  if (line == "progress=end") {
    m_ended = true;
    return std::nullopt;
  }
  const std::optional<std::uint64_t> frames = ParseFfmpegFrame(line);
  if (frames) m_frames = frames;
  return frames;
}

std::optional<std::uint64_t> DecodedFrameCounter::Final() const {
  // A film without a video stream ends without any "frame=": nothing was counted.
  if (!m_ended) return std::nullopt;
  return m_frames;
}

}  // namespace Vorda
