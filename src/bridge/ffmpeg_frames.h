#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How many frames ffmpeg will encode from an image sequence, worked out from the operator's
// options the way ffmpeg 5 works it out, so that the progress "Encoding 120 / 300 frames" and
// the film's length speak of the same frames as ffmpeg's own counter.

namespace Vorda {

// ffmpeg reads a rate into a fraction whose parts are at most this; a rate that needs more it
// rounds to a nearby one, whose frames this program could not count the same way.
inline constexpr std::int64_t kMaxRatePart = 1001000;

// A frame rate as ffmpeg reads one: "30", "29.97", "30000/1001", "ntsc", "pal", "film"...
struct FrameRate {
  std::int64_t num = 0;
  std::int64_t den = 1;
  double Value() const { return static_cast<double>(num) / static_cast<double>(den); }
  // Positive, and held by ffmpeg as it is: no rounding comes between the two counts.
  bool Exact() const { return num > 0 && den > 0 && num <= kMaxRatePart && den <= kMaxRatePart; }
};

// Nothing for a rate ffmpeg refuses or would have to round ("4294967296", "1/1001001").
std::optional<FrameRate> ParseFrameRate(std::string_view text);

struct EncodePlan {
  std::uint64_t frames = 0;  // what ffmpeg's "frame=" counter reaches at the end
  FrameRate outputRate;      // the film's frames per second
};

// The encode of `images` numbered files with the input options (before "-i") and the output
// options (after it), each one word per entry. Without "-framerate" ffmpeg reads an image
// sequence at 25 frames per second; without "-r" the film keeps that rate. Options that may
// change which or how many frames are encoded (filters, "-t", "-frames:v", another output
// format...) or that are not known here give nullopt: the caller shows the frame number alone.
std::optional<EncodePlan> PlanFfmpegEncode(const std::vector<std::string>& inputOptions,
                                           const std::vector<std::string>& outputOptions,
                                           std::uint64_t images);

// ffmpeg's constant-frame-rate conversion (its "vsync cfr" for one image-sequence input):
// every input frame is kept, dropped or repeated so that the film runs at `out`. Nothing when
// a rate is not Exact() or the count outgrows what ffmpeg's 64-bit clock can tell.
std::optional<std::uint64_t> ConvertedFrameCount(std::uint64_t images, FrameRate in,
                                                 FrameRate out);

}  // namespace Vorda
