#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/ffmpeg_frames.h"

namespace Vorda {

// "Film written: ./data/mpeg17.mpeg, 600 frames, 20.0 s"; the length only when the film's
// rate is known.
std::string DescribeFilm(const std::string& film, std::uint64_t frames, const FrameRate* rate);

// The encoding button's label while ffmpeg is at `frame`: "Encoding 120 / 600 frames, press to
// cancel", or "Encoding frame 120, …" when the plan could not count the frames.
std::string EncodingProgress(std::uint64_t frame, const std::optional<EncodePlan>& plan);

}  // namespace Vorda
