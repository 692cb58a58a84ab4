#include "bridge/ffmpeg_frames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

namespace Vorda {

namespace {

// Options that leave the number of encoded frames as it is, with whether they take a value.
// Anything else could change it (or is not understood), so no total is promised then.
struct KnownOption {
  std::string_view name;
  bool takesValue;
};

constexpr std::array kNeutralInputOptions{
    KnownOption{"-re", false},        KnownOption{"-y", false},
    KnownOption{"-n", false},         KnownOption{"-hide_banner", false},
    KnownOption{"-nostdin", false},   KnownOption{"-stats", false},
    KnownOption{"-loglevel", true},   KnownOption{"-v", true},
    KnownOption{"-threads", true},    KnownOption{"-c:v", true},
    KnownOption{"-vcodec", true},     KnownOption{"-codec:v", true},
    KnownOption{"-pix_fmt", true},
};

constexpr std::array kNeutralOutputOptions{
    KnownOption{"-y", false},          KnownOption{"-n", false},
    KnownOption{"-an", false},         KnownOption{"-sn", false},
    KnownOption{"-dn", false},         KnownOption{"-hide_banner", false},
    KnownOption{"-nostdin", false},    KnownOption{"-stats", false},
    KnownOption{"-loglevel", true},    KnownOption{"-v", true},
    KnownOption{"-threads", true},     KnownOption{"-c:v", true},
    KnownOption{"-c", true},           KnownOption{"-codec", true},
    KnownOption{"-codec:v", true},     KnownOption{"-vcodec", true},
    KnownOption{"-pix_fmt", true},     KnownOption{"-force_key_frames", true},
    KnownOption{"-b:v", true},         KnownOption{"-crf", true},
    KnownOption{"-qp", true},          KnownOption{"-preset", true},
    KnownOption{"-tune", true},        KnownOption{"-profile:v", true},
    KnownOption{"-level", true},       KnownOption{"-g", true},
    KnownOption{"-bf", true},          KnownOption{"-q:v", true},
    KnownOption{"-qscale:v", true},    KnownOption{"-maxrate", true},
    KnownOption{"-minrate", true},     KnownOption{"-bufsize", true},
    KnownOption{"-x264-params", true}, KnownOption{"-x264opts", true},
    KnownOption{"-metadata", true},    KnownOption{"-aspect", true},
    KnownOption{"-s", true},           KnownOption{"-movflags", true},
};

template <std::size_t N>
const KnownOption* Find(const std::array<KnownOption, N>& options, std::string_view name) {
  for (const KnownOption& option : options)
    if (option.name == name) return &option;
  return nullptr;
}

std::optional<std::int64_t> WholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<FrameRate> Reduced(std::int64_t num, std::int64_t den) {
  if (num <= 0 || den <= 0) return std::nullopt;
  const std::int64_t divisor = std::gcd(num, den);
  const FrameRate rate{num / divisor, den / divisor};
  if (!rate.Exact()) return std::nullopt;
  return rate;
}

// floor(log2(x)) for x > 0, as libavutil's av_log2.
int Log2(std::int64_t x) {
  int bits = 0;
  while (x > 1) {
    x >>= 1;
    ++bits;
  }
  return bits;
}

// a * b / c rounded to the nearest, halves away from zero (libavutil's AV_ROUND_NEAR_INF), for
// a, b >= 0 and c > 0; nothing when it does not fit a time stamp.
std::optional<std::int64_t> RescaleNear(std::int64_t a, std::int64_t b, std::int64_t c) {
  const unsigned __int128 product =
      static_cast<unsigned __int128>(a) * static_cast<unsigned __int128>(b);
  const unsigned __int128 quotient = (product + static_cast<unsigned __int128>(c / 2)) /
                                     static_cast<unsigned __int128>(c);
  if (quotient > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return static_cast<std::int64_t>(quotient);
}

}  // namespace

std::optional<FrameRate> ParseFrameRate(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, FrameRate>, 8> kNames{{
      {"ntsc", {30000, 1001}},
      {"pal", {25, 1}},
      {"qntsc", {30000, 1001}},
      {"qpal", {25, 1}},
      {"sntsc", {30000, 1001}},
      {"spal", {25, 1}},
      {"film", {24, 1}},
      {"ntsc-film", {24000, 1001}},
  }};
  for (const auto& [name, rate] : kNames)
    if (text == name) return rate;
  if (const std::size_t slash = text.find_first_of("/:"); slash != std::string_view::npos) {
    const std::optional<std::int64_t> num = WholeNumber(text.substr(0, slash));
    const std::optional<std::int64_t> den = WholeNumber(text.substr(slash + 1));
    if (!num || !den) return std::nullopt;
    return Reduced(*num, *den);
  }
  // A decimal: digits, at most one point, a few digits after it.
  const std::size_t point = text.find('.');
  std::string digits(text.substr(0, point));
  std::int64_t den = 1;
  if (point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    if (fraction.empty() || fraction.size() > 6) return std::nullopt;
    digits += fraction;
    for (std::size_t i = 0; i < fraction.size(); ++i) den *= 10;
  }
  if (digits.empty() || digits.size() > 12) return std::nullopt;
  const std::optional<std::int64_t> num = WholeNumber(digits);
  if (!num) return std::nullopt;
  return Reduced(*num, den);
}

// ffmpeg 5's do_video_out for one image-sequence input into an MPEG file: the input frame i
// has the time stamp i in the time base 1/in; each is placed on the film's clock 1/out and
// repeated (nb_frames > 1) or dropped (0) to keep the film's rate constant; at the end the
// last frame is repeated as often as the median of the last three repeats of a frame before.
std::optional<std::uint64_t> ConvertedFrameCount(std::uint64_t images, FrameRate in,
                                                 FrameRate out) {
  if (!in.Exact() || !out.Exact()) return std::nullopt;
  if (images == 0) return 0;
  const double ratio = in.Value() > 0 ? out.Value() / in.Value() : 1.0;
  // The encoder's time base is 1/out; ffmpeg adds extra bits to place input stamps on it.
  const int extraBits = std::clamp(29 - Log2(out.num), 0, 16);
  const std::int64_t scale = std::int64_t{1} << extraBits;
  // Each image lasts one tick of the input clock: `ratio` film frames, rounded.
  // long long: a long holds only 32 bits on Windows, less than the largest ratio.
  const long long rounded = std::llrintf(static_cast<float>(ratio));
  const double frameDuration = rounded > 0 ? static_cast<double>(rounded) : std::min(ratio, 1.0);

  std::int64_t next = 0;  // the film's next frame number (ffmpeg's sync_opts)
  std::uint64_t written = 0;
  std::array<std::int64_t, 3> lastRepeats{0, 0, 0};
  // Both rates hold at most kMaxRatePart (below 2^20) in each part, so these products stay
  // below 2^56 and 2^40; only the stamps and the sums below can outgrow 64 bits.
  const std::int64_t stampScale = in.den * out.num * scale;
  const std::int64_t stampDivisor = in.num * out.den;
  for (std::uint64_t i = 0; i < images; ++i) {
    if (i > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    const std::optional<std::int64_t> stamp =
        RescaleNear(static_cast<std::int64_t>(i), stampScale, stampDivisor);
    // ffmpeg's own stamps would wrap there: whatever it counts, this cannot tell.
    if (!stamp) return std::nullopt;
    double at = static_cast<double>(*stamp) / static_cast<double>(scale);
    // ffmpeg keeps stamps off exact midpoints.
    at += (at > 0 ? 1.0 : -1.0) / static_cast<double>(1 << 17);
    double duration = frameDuration;
    double delta0 = at - static_cast<double>(next);
    double delta = delta0 + duration;
    if (delta0 < 0 && delta > 0) {
      duration += delta0;
      delta0 = 0;
    }
    if (written == 0 && delta0 >= 0.5) {
      // The first frame starts the film where it stands (ffmpeg's "vscfr").
      delta = duration;
      delta0 = 0;
      next = std::llrint(at);
    }
    std::int64_t copies = 1;
    std::int64_t repeatsOfLast = 0;
    if (delta < -1.1) {
      copies = 0;
    } else if (delta > 1.1) {
      copies = std::llrintf(static_cast<float>(delta));
      if (delta0 > 1.1) repeatsOfLast = std::llrint(delta0 - 0.6);
    }
    repeatsOfLast = std::min(repeatsOfLast, copies);
    lastRepeats = {repeatsOfLast, lastRepeats[0], lastRepeats[1]};
    if (copies < 0 || __builtin_add_overflow(next, copies, &next) ||
        __builtin_add_overflow(written, static_cast<std::uint64_t>(copies), &written))
      return std::nullopt;
  }
  std::array<std::int64_t, 3> sorted = lastRepeats;
  std::sort(sorted.begin(), sorted.end());
  std::uint64_t total = 0;
  if (__builtin_add_overflow(written, static_cast<std::uint64_t>(std::max<std::int64_t>(sorted[1], 0)),
                             &total))
    return std::nullopt;
  return total;
}

std::optional<EncodePlan> PlanFfmpegEncode(const std::vector<std::string>& inputOptions,
                                           const std::vector<std::string>& outputOptions,
                                           std::uint64_t images) {
  // An image sequence is read at 25 frames per second unless told otherwise.
  FrameRate inputRate{25, 1};
  for (std::size_t i = 0; i < inputOptions.size(); ++i) {
    const std::string& word = inputOptions[i];
    const bool hasValue = i + 1 < inputOptions.size();
    if (word == "-framerate" && hasValue) {
      const std::optional<FrameRate> rate = ParseFrameRate(inputOptions[++i]);
      if (!rate) return std::nullopt;
      inputRate = *rate;
    } else if (word == "-f" && hasValue) {
      if (inputOptions[++i] != "image2") return std::nullopt;
    } else if (const KnownOption* option = Find(kNeutralInputOptions, word)) {
      if (option->takesValue && !hasValue) return std::nullopt;
      if (option->takesValue) ++i;
    } else {
      return std::nullopt;
    }
  }
  std::optional<FrameRate> outputRate;
  for (std::size_t i = 0; i < outputOptions.size(); ++i) {
    const std::string& word = outputOptions[i];
    const bool hasValue = i + 1 < outputOptions.size();
    if (word == "-r" && hasValue) {
      outputRate = ParseFrameRate(outputOptions[++i]);
      if (!outputRate) return std::nullopt;
    } else if (word == "-f" && hasValue) {
      // The film is an MPEG program stream; another container may keep time its own way.
      if (outputOptions[++i] != "mpeg") return std::nullopt;
    } else if (const KnownOption* option = Find(kNeutralOutputOptions, word)) {
      if (option->takesValue && !hasValue) return std::nullopt;
      if (option->takesValue) ++i;
    } else {
      return std::nullopt;
    }
  }
  if (!outputRate) return EncodePlan{images, inputRate};
  const std::optional<std::uint64_t> frames = ConvertedFrameCount(images, inputRate, *outputRate);
  if (!frames) return std::nullopt;
  return EncodePlan{*frames, *outputRate};
}

}  // namespace Vorda
