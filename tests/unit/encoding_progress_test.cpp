// What the progress says while "Convert BMP to MPEG" encodes, from the two option fields as the
// operator typed them: a total where the frames can be counted, the frame alone where not.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bridge/ffmpeg_frames.h"
#include "bridge/progress_words.h"
#include "video/film_summary.h"
#include "video/option_words.h"

namespace Vorda {
namespace {

std::string WordsAt(std::uint64_t frame, const char* inputField, const char* outputField,
                    std::uint64_t images) {
  const std::optional<EncodePlan> plan =
      PlanFfmpegEncode(SplitOptionWords(inputField, Platform::WordRule::Posix).words,
                       SplitOptionWords(outputField, Platform::WordRule::Posix).words, images);
  return StatusWords(EncodingProgress(frame, plan));
}

TEST(EncodingProgressTest, FromTheOptionFields) {
  const struct {
    const char* input;
    const char* output;
    const char* words;
  } cases[] = {
      {"-framerate 4", "-c:v libx264 -r 30 -pix_fmt yuv420p", "Encoding 7 / 301 frames"},
      // Rates no 64-bit product holds: these once ended the program with SIGFPE.
      {"-framerate 4294967296", "-c:v libx264 -r 1/4294967296 -pix_fmt yuv420p",
       "Encoding frame 7"},
      {"-framerate 65536", "-c:v libx264 -r 1/281474976710656 -pix_fmt yuv420p",
       "Encoding frame 7"},
      {"-framerate 30", "-vf fps=10", "Encoding frame 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " | " + c.output);
    EXPECT_EQ(WordsAt(7, c.input, c.output, 40), c.words);
  }
}

}  // namespace
}  // namespace Vorda
