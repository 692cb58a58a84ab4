#pragma once

#include <cstdint>
#include <string>

#include "bridge/ffmpeg_frames.h"

namespace Vorda {

// "Film written: ./data/mpeg17.mpeg, 600 frames, 20.0 s"; the length only when the film's
// rate is known.
std::string DescribeFilm(const std::string& film, std::uint64_t frames, const FrameRate* rate);

}  // namespace Vorda
