#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_line.h"

// How many frames a written film holds, counted by decoding it with the ffmpeg the program
// runs anyway (there is no ffprobe beside it): its first video stream is decoded and thrown
// away, and ffmpeg tells on its standard output how many frames it decoded.

namespace Vorda {

// `ffmpeg -nostdin -v error -i FILM -map 0:v:0 -f null -progress pipe:1 -nostats -`: the
// muxer that writes nothing keeps every decoded frame, as `ffprobe -count_frames` counts them.
CommandLine FilmFrameCountCommand(const std::string& film);

// Reads that command's standard output, one line at a time: "frame=N" lines, each block of
// them closed by "progress=continue", the last by "progress=end".
class DecodedFrameCounter {
public:
  // The frames decoded so far when `line` tells them; nullopt for any other line.
  std::optional<std::uint64_t> Take(std::string_view line);
  // The count ffmpeg ended with; nullopt until it said it had ended.
  std::optional<std::uint64_t> Final() const;

private:
  std::optional<std::uint64_t> m_frames;
  bool m_ended = false;
};

}  // namespace Vorda
