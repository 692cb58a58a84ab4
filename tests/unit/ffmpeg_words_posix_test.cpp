// The installed ffmpeg itself: what the program tells of its failures, and how many frames it
// encodes, against what the program works out beforehand.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ffmpeg_frames.h"
#include "bridge/progress_lines.h"
#include "bridge/step_outcome.h"
#include "platform/process.h"
#include "support/temporary_folder.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;

const std::string kFfmpeg = "/usr/bin/ffmpeg";

class FfmpegWordsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kFfmpeg)) << kFfmpeg << " is needed (Debian package ffmpeg)";
  }

  // `count` numbered BMP files of `size` ("32x32") made by ffmpeg's own test source.
  std::string MakeFrames(const std::string& name, int count, const std::string& size) {
    const fs::path folder = m_folder.Path() / name;
    fs::create_directories(folder);
    const std::string pattern = (folder / "img_%05d.bmp").string();
    const Platform::ToolResult made = Platform::RunTool(
        {kFfmpeg, "-v", "error", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=1",
         "-frames:v", std::to_string(count), "-start_number", "1", "-y", pattern});
    EXPECT_TRUE(made.Succeeded()) << made.errorTail;
    return pattern;
  }

  // The program's default options around the operator's rates.
  static CommandLine Encode(const std::string& inRate, const std::string& pattern,
                            const std::string& outRate, const std::string& film) {
    return {Tool::Ffmpeg,
            {kFfmpeg, "-framerate", inRate, "-i", pattern, "-c:v", "libx264", "-force_key_frames",
             "expr:gte(t,n_forced)", "-r", outRate, "-pix_fmt", "yuv420p", "-y", film}};
  }

  std::string Path(const std::string& name) const { return (m_folder.Path() / name).string(); }

  VordaTest::TemporaryFolder m_folder;
};

std::string WithoutAddresses(const std::string& text) {
  return std::regex_replace(text, std::regex(" @ 0x[0-9a-f]+\\]"), " @ 0x…]");
}

// Before, the box showed ffmpeg's banner: its version, build and eight library versions.
TEST_F(FfmpegWordsTest, AFailureIsToldByTheLinesThatSayWhatWentWrong) {
  const std::string frames = MakeFrames("even", 3, "32x32");
  const std::string odd = MakeFrames("odd", 3, "33x31");
  const std::string missing = Path("nope/img_%05d.bmp");
  const struct {
    const char* name;
    CommandLine command;
    std::string said;
  } cases[] = {
      {"no frames", Encode("30", missing, "30", Path("a.mpeg")),
       "[image2 @ 0x…] Could find no file with path '" + missing +
           "' and index in the range 0-4\n" + missing + ": No such file or directory"},
      {"frames the encoder refuses", Encode("30", odd, "30", Path("b.mpeg")),
       "[libx264 @ 0x…] width not divisible by 2 (33x31)\n"
       "Error initializing output stream 0:0 -- Error while opening encoder for output stream "
       "#0:0 - maybe incorrect parameters such as bit_rate, rate, width or height\n"
       "Conversion failed!"},
      {"an unknown encoder",
       {Tool::Ffmpeg,
        {kFfmpeg, "-framerate", "30", "-i", frames, "-c:v", "nosuchcodec", "-y", Path("c.mpeg")}},
       "Unknown encoder 'nosuchcodec'"},
      {"no folder for the film", Encode("30", frames, "30", Path("none/d.mpeg")),
       Path("none/d.mpeg") + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Platform::ToolResult result = Platform::RunTool(c.command.argv);
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(WithoutAddresses(FfmpegComplaint(result.errorTail)), c.said);
    const StepOutcome outcome = JudgeToolRun("Encoding", c.command, result);
    EXPECT_EQ(WithoutAddresses(outcome.Message()),
              "Encoding failed (exit status 1).\n\nffmpeg said:\n" + c.said);
    EXPECT_EQ(outcome.Message().find("libav"), std::string::npos);
  }
}

// A film that could not be finished on a full disk: the encoder's statistics and the routine
// notes go, the last progress line stays between ffmpeg's two complaints, and the run is a
// failure although ffmpeg's exit status says otherwise.
TEST_F(FfmpegWordsTest, AFullDiskIsToldWithTheLastProgressLine) {
  const std::string frames = MakeFrames("full", 5, "32x32");
  CommandLine command = Encode("30", frames, "30", "/dev/full");
  command.argv.insert(command.argv.end() - 1, {"-f", "mpeg"});
  const Platform::ToolResult result = Platform::RunTool(command.argv);
  ASSERT_TRUE(result.started);
  const std::string said = FfmpegComplaint(result.errorTail);
  EXPECT_TRUE(std::regex_match(said, std::regex("Error writing trailer of /dev/full: No space left "
                                                "on device\nframe= +5 [^\n]*\nError closing file "
                                                "/dev/full: No space left on device")))
      << said;
  // ffmpeg 5.1 ends with status 0 all the same; the film it leaves is broken.
  const StepOutcome outcome = JudgeFfmpegRun("Encoding /dev/full", command, result);
  EXPECT_TRUE(outcome.Failed());
  EXPECT_EQ(outcome.Message(),
            "Encoding /dev/full failed: ffmpeg could not finish the film.\n\nffmpeg said:\n" + said);
  // A whole film is no failure.
  const CommandLine whole = Encode("30", frames, "30", Path("whole.mpeg"));
  EXPECT_TRUE(JudgeFfmpegRun("Encoding", whole, Platform::RunTool(whole.argv)).Done());
}

// The total the program shows while encoding is what ffmpeg's counter ends with, for rates that
// repeat frames and rates that drop them.
TEST_F(FfmpegWordsTest, TheWorkedOutTotalIsWhereFfmpegsCounterEnds) {
  const std::string frames = MakeFrames("rates", 40, "32x32");
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"4", "30"}, {"10", "24"}, {"30", "7"}, {"30", "30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
    std::optional<std::uint64_t> last;
    Platform::RunOptions options;
    options.onLine = [&last](Platform::OutputStream, std::string_view line) {
      if (const std::optional<std::uint64_t> frame = ParseFfmpegFrame(line)) last = frame;
    };
    const Platform::ToolResult result =
        Platform::RunTool(Encode(c.in, frames, c.out, Path("rates.mpeg")).argv, options);
    ASSERT_TRUE(result.Succeeded()) << result.errorTail;
    const std::optional<EncodePlan> plan =
        PlanFfmpegEncode({"-framerate", c.in},
                         {"-c:v", "libx264", "-force_key_frames", "expr:gte(t,n_forced)", "-r",
                          c.out, "-pix_fmt", "yuv420p"},
                         40);
    ASSERT_TRUE(plan.has_value());
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(plan->frames, *last);
  }
}

}  // namespace
}  // namespace Vorda
