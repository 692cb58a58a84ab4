#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The progress lines of the tools the program runs. Tools rewrite a progress line in place with
// a carriage return; a line given here may be one such rewrite or several still joined by CR,
// in which case the last one counts.

namespace Vorda {

// adb's transfer progress line as printed to a terminal, e.g.
// "[ 42%] /sdcard/VordaARApp/rec1/part0.blob" (possibly with an ESC[K clear-line sequence) → 42.
// adb prints these only when its standard output is a terminal whose TERM is not "dumb".
std::optional<int> ParseAdbTransferPercent(std::string_view line);

// ffmpeg's statistics line "frame=  300 fps= 25 q=28.0 size=..." → 300 (also the final
// "frame= 600 ... Lsize=..." line); other lines → nullopt.
std::optional<std::uint64_t> ParseFfmpegFrame(std::string_view line);

struct FrameProgress {
  std::uint64_t written = 0;
  std::uint64_t total = 0;
};

// blob2bmp's progress line "frame W of T" → written/total.
std::optional<FrameProgress> ParseBlob2BmpProgress(std::string_view line);

// blob2bmp's summary of a stream, "30 frames streamed" or "1 frame streamed, 2 frames
// skipped" → the frames it sent.
std::optional<std::uint64_t> ParseBlob2BmpStreamed(std::string_view line);

// A picture's size in pixels, as ffmpeg's "-s WxH" takes it.
struct PictureDimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PictureDimensions&) const = default;
};

// The largest side a JPEG frame can have: a larger "size" is not one blob2bmp could have read.
inline constexpr std::uint32_t kMaxPictureSide = 65535;

// blob2bmp's answer to --yuv-size, "1920x1080" (one line feed or CR LF after it at most) →
// 1920 by 1080; a side of 0 or above kMaxPictureSide, or anything else → nullopt.
std::optional<PictureDimensions> ParseBlob2BmpSize(std::string_view answer);

// The words ffmpeg takes for it: "1920x1080".
std::string SizeWords(PictureDimensions size);

}  // namespace Vorda
