// How many frames ffmpeg encodes from the operator's options, so that the progress total and
// the film's length match ffmpeg's own counter.

#include "bridge/ffmpeg_frames.h"

#include <gtest/gtest.h>


#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vorda {
namespace {

using Words = std::vector<std::string>;

// Counts read from the last "frame=" line of ffmpeg 5.1.9 (Debian 12) encoding N numbered BMP
// files with "-framerate IN -i PATTERN -c:v libx264 -force_key_frames expr:gte(t,n_forced)
// -r OUT -pix_fmt yuv420p -y film.mpeg": frames repeated (slower input), dropped (faster
// input), rates with fractions and names, a single frame.
TEST(FfmpegFramesTest, CountsTheFramesFfmpegEncodes) {
  const struct {
    const char* in;
    const char* out;
    std::uint64_t images;
    std::uint64_t frames;
  } cases[] = {
      {"30", "30", 40, 40},          {"4", "30", 40, 301},        {"1", "30", 40, 1200},
      {"25", "30", 40, 48},          {"7", "30", 40, 171},        {"10", "24", 40, 96},
      {"13", "30", 33, 76},          {"15", "37", 40, 98},        {"24", "30", 7, 9},
      {"30", "25", 40, 35},          {"30", "7", 40, 11},         {"60", "30", 40, 22},
      {"100", "3", 40, 3},           {"30", "2", 5, 2},           {"45", "30", 40, 29},
      {"29.97", "30", 40, 40},       {"30000/1001", "25", 40, 35}, {"25", "29.97", 40, 48},
      {"ntsc", "film", 40, 34},      {"film", "pal", 40, 42},     {"30", "60", 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " -> " + c.out + ", " + std::to_string(c.images));
    const std::optional<EncodePlan> plan =
        PlanFfmpegEncode({"-framerate", c.in},
                         {"-c:v", "libx264", "-force_key_frames", "expr:gte(t,n_forced)", "-r",
                          c.out, "-pix_fmt", "yuv420p"},
                         c.images);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->frames, c.frames);
    EXPECT_DOUBLE_EQ(plan->outputRate.Value(), ParseFrameRate(c.out)->Value());
  }
}

TEST(FfmpegFramesTest, WithoutRatesTheSequenceIsReadAt25AndKeptAsItIs) {
  const std::optional<EncodePlan> noOptions = PlanFfmpegEncode({}, {}, 40);
  ASSERT_TRUE(noOptions.has_value());
  EXPECT_EQ(noOptions->frames, 40u);
  EXPECT_DOUBLE_EQ(noOptions->outputRate.Value(), 25.0);
  // ffmpeg 5.1.9: 40 images without "-framerate", "-r 30" → 48 frames.
  const std::optional<EncodePlan> outputOnly = PlanFfmpegEncode({"-re"}, {"-r", "30"}, 40);
  ASSERT_TRUE(outputOnly.has_value());
  EXPECT_EQ(outputOnly->frames, 48u);
  const std::optional<EncodePlan> inputOnly = PlanFfmpegEncode({"-framerate", "4"}, {}, 40);
  ASSERT_TRUE(inputOnly.has_value());
  EXPECT_EQ(inputOnly->frames, 40u);
  EXPECT_DOUBLE_EQ(inputOnly->outputRate.Value(), 4.0);
}

// Options that may change which frames are encoded, or words not understood: no total.
TEST(FfmpegFramesTest, OptionsThatCouldChangeTheCountGiveNoTotal) {
  const struct {
    const char* name;
    Words input;
    Words output;
  } cases[] = {
      {"a filter", {"-framerate", "30"}, {"-vf", "fps=10"}},
      {"a duration", {"-framerate", "30"}, {"-t", "2"}},
      {"a frame limit", {"-framerate", "30"}, {"-frames:v", "10"}},
      {"another start number", {"-start_number", "7", "-framerate", "30"}, {}},
      {"an unreadable rate", {"-framerate", "thirty"}, {}},
      {"a negative rate", {}, {"-r", "-30"}},
      {"a rate of nothing", {}, {"-r", "30/0"}},
      {"a rate without a value", {}, {"-r"}},
      {"another container", {}, {"-f", "avi"}},
      {"another input format", {"-f", "lavfi"}, {}},
      {"an unknown word", {"-framerate", "30", "extra"}, {}},
      {"a second output", {}, {"second.mpeg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(PlanFfmpegEncode(c.input, c.output, 40).has_value());
  }
}

TEST(FfmpegFramesTest, ReadsRatesAsFfmpegDoes) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"30", 30.0},       {"29.97", 29.97},     {"30000/1001", 30000.0 / 1001.0},
      {"24:1", 24.0},     {"ntsc", 30000.0 / 1001.0}, {"pal", 25.0},
      {"film", 24.0},     {"0.5", 0.5},         {"", std::nullopt},
      {"0", std::nullopt}, {"abc", std::nullopt}, {"30fps", std::nullopt},
      {"1/0", std::nullopt}, {"3.", std::nullopt},
      // ffmpeg keeps each part of a rate at most 1001000 and rounds anything finer.
      {"1001000", 1001000.0}, {"1/1001000", 1.0 / 1001000.0}, {"2002000/2", 1001000.0},
      {"0.000001", 0.000001}, {"1001001", std::nullopt}, {"1/1001001", std::nullopt},
      {"2002002/2", std::nullopt}, {"1000000.5", std::nullopt}, {"4294967296", std::nullopt},
      {"1/4294967296", std::nullopt}, {"1/281474976710656", std::nullopt},
      {"9223372036854775807/1", std::nullopt}, {"9223372036854775808", std::nullopt},
      {"1/9223372036854775807", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<FrameRate> rate = ParseFrameRate(c.text);
    ASSERT_EQ(rate.has_value(), c.value.has_value());
    if (rate) {
      EXPECT_DOUBLE_EQ(rate->Value(), *c.value);
    }
  }
}

// Rates ffmpeg would refuse or round, and counts past what its 64-bit clock holds, leave the
// total unknown: the progress counts frames alone, as for options it does not understand.
TEST(FfmpegFramesTest, RatesBeyondCountingGiveNoTotal) {
  const struct {
    const char* name;
    Words input;
    Words output;
    std::uint64_t images;
  } cases[] = {
      {"2^32 in, 2^-32 out",
       {"-framerate", "4294967296"},
       {"-c:v", "libx264", "-r", "1/4294967296", "-pix_fmt", "yuv420p"},
       40},
      {"2^16 in, 2^-48 out", {"-framerate", "65536"}, {"-r", "1/281474976710656"}, 40},
      {"the largest int64 in", {"-framerate", "9223372036854775807"}, {"-r", "30"}, 40},
      {"the largest int64 below", {}, {"-r", "1/9223372036854775807"}, 40},
      // Each image repeated about 10^12 times: the stamps pass 2^63 before the 10000th.
      {"stamps past 2^63", {"-framerate", "1/1001000"}, {"-r", "1001000"}, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<EncodePlan> plan = PlanFfmpegEncode(c.input, c.output, c.images);
    EXPECT_FALSE(plan.has_value()) << plan->frames;
  }
  EXPECT_FALSE(ConvertedFrameCount(40, {4294967296, 1}, {1, 4294967296}).has_value());
  EXPECT_FALSE(ConvertedFrameCount(40, {0, 1}, {30, 1}).has_value());
  EXPECT_FALSE(ConvertedFrameCount(40, {30, 1}, {30, -1}).has_value());
}

// At the largest rates ffmpeg holds exactly a count is still given, and it is the product of
// images and repeats, not a sum that wrapped.
TEST(FfmpegFramesTest, RatesAtTheEdgeAreStillCounted) {
  const std::optional<EncodePlan> slowest =
      PlanFfmpegEncode({"-framerate", "1/1001000"}, {"-r", "1001000"}, 2);
  ASSERT_TRUE(slowest.has_value());
  // Two images, each shown for 1001000 s at 1001000 frames a second (ffmpeg rounds the repeat
  // through a float, so not to the frame).
  EXPECT_GT(slowest->frames, 2'000'000'000'000u);
  EXPECT_LT(slowest->frames, 3'010'000'000'000u);
  const std::optional<EncodePlan> fastest =
      PlanFfmpegEncode({"-framerate", "1001000"}, {"-r", "1/1001000"}, 40);
  ASSERT_TRUE(fastest.has_value());
  // The first image, then the others dropped, and the end's repeat (as "30" to "2" above).
  EXPECT_EQ(fastest->frames, 2u);
}

}  // namespace
}  // namespace Vorda
