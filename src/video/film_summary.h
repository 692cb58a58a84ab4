#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/ffmpeg_frames.h"
#include "bridge/job_progress.h"

namespace Vorda {

// "Film written: ./data/mpeg17.mpeg, 600 frames, 20.0 s"; the length only when the film's
// rate is known.
std::string DescribeFilm(const std::string& film, std::uint64_t frames, const FrameRate* rate);

// How far the encode is while ffmpeg is at `frame`: of the plan's frames, or of a total not
// known when the plan could not count them ("Encoding 120 / 600 frames", "Encoding frame 120").
JobProgress EncodingProgress(std::uint64_t frame, const std::optional<EncodePlan>& plan);

}  // namespace Vorda
