// Whether a written film holds the frames it was meant to: the verdict from the counts, and the
// count a decode of a film finds, with the installed ffmpeg.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/film_frame_count.h"
#include "platform/process.h"
#include "support/temporary_folder.h"
#include "video/film_check.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using Count = std::optional<std::uint64_t>;

TEST(FilmCheckTest, TheFilmIsCheckedWhenItHoldsWhatFfmpegWroteAndTheStreamSent) {
  const struct {
    const char* what;
    FilmCounts counts;  // streamed, at the film's rate, encoded, counted
    bool checked;
    std::string words;
  } cases[] = {
      {"all agree", {30, 30, 30, 30}, true, "checked"},
      {"the film cut short", {30, 30, 30, 29}, false, "not checked: it holds 29 frames, ffmpeg wrote 30"},
      {"ffmpeg dropped a frame it was sent", {30, 30, 29, 29}, false,
       "not checked: it holds 29 frames of the 30 streamed"},
      {"one frame", {1, 1, 1, 1}, true, "checked"},
      {"a doubled rate", {30, 60, 60, 60}, true, "checked: the 30 frames streamed make 60 at its rate"},
      {"a doubled rate, cut short", {30, 60, 60, 59}, false,
       "not checked: it holds 59 frames, ffmpeg wrote 60"},
      {"a doubled rate, frames lost in encoding", {30, 60, 58, 58}, false,
       "not checked: it holds 58 frames, the 30 streamed make 60 at its rate"},
      {"options that hide the total", {30, Count(), 30, 30}, true, "checked against ffmpeg's count alone"},
      {"ffmpeg told no count", {30, 30, Count(), 30}, true, "checked against the frames streamed alone"},
      {"ffmpeg told no count, film short", {30, 30, Count(), 1}, false,
       "not checked: it holds 1 frame of the 30 streamed"},
      {"nothing to compare with", {30, Count(), Count(), 30}, false,
       "not checked: nothing tells how many frames it should hold"},
      {"not counted", {30, 30, 30, Count()}, false, "not checked: its frames could not be counted"},
      {"an empty film", {0, 0, 0, 0}, true, "checked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FilmVerdict verdict = JudgeFilm(c.counts);
    EXPECT_EQ(verdict.checked, c.checked);
    EXPECT_EQ(verdict.words, c.words);
  }
}

TEST(FilmCheckTest, TheCounterTakesTheCountFfmpegEndedWith) {
  DecodedFrameCounter counter;
  EXPECT_EQ(counter.Take("frame=12"), Count(12));
  EXPECT_EQ(counter.Take("fps=0.00"), Count());
  EXPECT_EQ(counter.Take("progress=continue"), Count());
  EXPECT_EQ(counter.Final(), Count()) << "ffmpeg has not ended yet";
  EXPECT_EQ(counter.Take("frame=30"), Count(30));
  counter.Take("progress=end");
  EXPECT_EQ(counter.Final(), Count(30));

  DecodedFrameCounter noVideo;
  noVideo.Take("progress=end");
  EXPECT_EQ(noVideo.Final(), Count());
}

// The installed ffmpeg decodes a film it wrote and counts its frames as ffprobe does; the
// same film cut short counts fewer.
#ifndef _WIN32  // the real ffmpeg runs on Linux only here
TEST(FilmFrameCountFfmpegTest, TheDecodeCountsTheFramesTheFilmHolds) {
  VordaTest::TemporaryFolder folder;
  const std::string film = (folder.Path() / "film.mpeg").string();
  const Platform::ToolResult made = Platform::RunTool(
      {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
       "testsrc=size=320x240:rate=30", "-frames:v", "90", "-c:v", "libx264", "-r", "30",
       "-pix_fmt", "yuv420p", "-y", film});
  ASSERT_TRUE(made.Succeeded()) << made.errorTail;

  const auto count = [](const std::string& path) {
    std::vector<std::string> argv = FilmFrameCountCommand(path).argv;
    argv.front() = "/usr/bin/ffmpeg";
    DecodedFrameCounter counter;
    Platform::RunOptions options;
    options.onLine = [&](Platform::OutputStream stream, std::string_view line) {
      if (stream == Platform::OutputStream::Output) counter.Take(line);
    };
    const Platform::ToolResult result = Platform::RunTool(argv, options);
    EXPECT_TRUE(result.Succeeded()) << result.errorTail;
    return counter.Final();
  };
  EXPECT_EQ(count(film), Count(90));
  fs::resize_file(film, fs::file_size(film) / 2);
  const Count cut = count(film);
  ASSERT_TRUE(cut);
  EXPECT_LT(*cut, 90u);
  EXPECT_GT(*cut, 0u);
}
#endif

}  // namespace
}  // namespace Vorda
