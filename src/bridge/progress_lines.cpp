#include "bridge/progress_lines.h"

#include <charconv>
#include <cstddef>
#include <string>

namespace Vorda {

namespace {

// The last non-empty piece between carriage returns: what a terminal would show.
std::string_view LastRewrite(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t cut = line.rfind('\r');
  return cut == std::string_view::npos ? line : line.substr(cut + 1);
}

// Terminal control sequences (ESC [ parameters final-byte) removed: adb clears the rest of the
// line after each rewrite.
std::string WithoutControlSequences(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
      continue;
    }
    plain.push_back(text[i]);
  }
  return plain;
}

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool TakeSuffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// A decimal number at the front of text, taken off it; nullopt when there is none or it does
// not fit.
std::optional<std::uint64_t> TakeNumber(std::string_view& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

}  // namespace

std::optional<int> ParseAdbTransferPercent(std::string_view line) {
  const std::string plain = WithoutControlSequences(LastRewrite(line));
  std::string_view text = plain;
  if (!TakePrefix(text, "[")) return std::nullopt;
  SkipBlanks(text);
  const std::optional<std::uint64_t> percent = TakeNumber(text);
  if (!percent || *percent > 100 || !TakePrefix(text, "%]")) return std::nullopt;
  return static_cast<int>(*percent);
}

std::optional<std::uint64_t> ParseFfmpegFrame(std::string_view line) {
  std::string_view text = LastRewrite(line);
  SkipBlanks(text);
  // Encoders log their own "frame I:4 ..." statistics; only the line that starts with the
  // counter is ffmpeg's progress.
  if (!TakePrefix(text, "frame=")) return std::nullopt;
  SkipBlanks(text);
  const std::optional<std::uint64_t> frame = TakeNumber(text);
  if (!frame || !(text.empty() || text.front() == ' ')) return std::nullopt;
  return frame;
}

std::optional<FrameProgress> ParseBlob2BmpProgress(std::string_view line) {
  std::string_view text = LastRewrite(line);
  if (!TakePrefix(text, "frame ")) return std::nullopt;
  const std::optional<std::uint64_t> written = TakeNumber(text);
  if (!written || !TakePrefix(text, " of ")) return std::nullopt;
  const std::optional<std::uint64_t> total = TakeNumber(text);
  if (!total || !text.empty() || *written > *total) return std::nullopt;
  return FrameProgress{*written, *total};
}

std::optional<std::uint64_t> ParseBlob2BmpStreamed(std::string_view text) {
  const std::optional<std::uint64_t> streamed = TakeNumber(text);
  if (!streamed || !TakePrefix(text, *streamed == 1 ? " frame streamed" : " frames streamed"))
    return std::nullopt;
  if (text.empty()) return streamed;
  if (!TakePrefix(text, ", ")) return std::nullopt;
  const std::optional<std::uint64_t> skipped = TakeNumber(text);
  if (!skipped || !TakePrefix(text, *skipped == 1 ? " frame skipped" : " frames skipped") ||
      !text.empty())
    return std::nullopt;
  return streamed;
}

std::optional<PictureDimensions> ParseBlob2BmpSize(std::string_view answer) {
  if (TakeSuffix(answer, "\n")) TakeSuffix(answer, "\r");
  // Signs and blanks are not blob2bmp's; from_chars would let neither through anyway.
  const std::optional<std::uint64_t> width = TakeNumber(answer);
  if (!width || !TakePrefix(answer, "x")) return std::nullopt;
  const std::optional<std::uint64_t> height = TakeNumber(answer);
  if (!height || !answer.empty()) return std::nullopt;
  if (*width == 0 || *height == 0 || *width > kMaxPictureSide || *height > kMaxPictureSide)
    return std::nullopt;
  return PictureDimensions{static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height)};
}

std::string SizeWords(PictureDimensions size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace Vorda
