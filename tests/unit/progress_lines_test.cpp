#include "bridge/progress_lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "support/temporary_folder.h"

namespace Vorda {
namespace {

// ---- adb -------------------------------------------------------------------------------------

// adb 29.0.6-debian pulling and pushing with the simulated device, its standard output on a
// pseudo-terminal (TERM=xterm): each rewrite is "\r[ NN%] PATH\e[K". A folder pull adds the
// file's own percentage; the closing summary has none.
TEST(ProgressLinesTest, AdbTransferPercent) {
  const struct {
    std::string_view line;
    // Empty is a different result from 0: "[  0%]" must give 0, while "[  %]" and "[101%]" must
    // give no value. Comparing the two optionals below tells these apart.
    std::optional<int> percent;
  } cases[] = {
      {"[  0%] /sdcard/VordaARApp/rec1/part0.blob\x1b[K", 0},
      {"[  1%] /sdcard/VordaARApp/rec1/part0.blob\x1b[K", 1},
      {"[ 99%] /sdcard/VordaARApp/rec1/copy.blob\x1b[K", 99},
      {"[100%] /sdcard/VordaARApp/rec1/part0.blob\x1b[K", 100},
      {"[ 32%] /sdcard/VordaARApp/rec2/video2_1.blob: 100%\x1b[K", 32},
      {"[ 42%] /sdcard/VordaARApp/rec1/part0.blob", 42},
      {"\x1b[K[ 42%] /sdcard/VordaARApp/rec1/part0.blob", 42},
      // Several rewrites not yet cut apart: the terminal shows the last.
      {"\r[  0%] /sdcard/VordaARApp/rec1/part0.blob\x1b[K\r[  1%] /sdcard/VordaARApp/rec1/"
       "part0.blob\x1b[K\r",
       1},

      {"/sdcard/VordaARApp/rec1/part0.blob: 1 file pulled, 0 skipped. 50.1 MB/s (30000000 bytes "
       "in 0.571s)\x1b[K",
       std::nullopt},
      {"dl/part0.blob: 1 file pushed, 0 skipped. 144.4 MB/s (30000000 bytes in 0.198s)\x1b[K",
       std::nullopt},
      {"[100%] /sdcard/VordaARApp/rec1/part0.blob\x1b[K\r/sdcard/VordaARApp/rec1/part0.blob: 1 "
       "file pulled, 0 skipped. 50.1 MB/s (30000000 bytes in 0.571s)\x1b[K",
       std::nullopt},
      {"pull: building file list...\x1b[K", std::nullopt},
      {"adb: error: remote object '/sdcard/x' does not exist", std::nullopt},
      {"", std::nullopt},
      {"[101%] /sdcard/a", std::nullopt},
      {"[ -1%] /sdcard/a", std::nullopt},
      {"[ 4x%] /sdcard/a", std::nullopt},
      {"[  %] /sdcard/a", std::nullopt},
      {" 42% /sdcard/a", std::nullopt},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(ParseAdbTransferPercent(entry.line), entry.percent) << std::string(entry.line);
  }
}

// ---- ffmpeg ----------------------------------------------------------------------------------

// ffmpeg 5.1 encoding BMP frames with the program's default options: its statistics on
// standard error, rewritten with CR, the last one ended by LF and with "Lsize".
TEST(ProgressLinesTest, FfmpegFrame) {
  const struct {
    std::string_view line;
    // 64 bits wide because the table holds 123456789012, which does not fit in 32 bits. The long
    // run of nines does not fit in 64 bits either and must give no value rather than a wrapped
    // number.
    std::optional<std::uint64_t> frame;
  } cases[] = {
      {"frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A speed=N/A    ", 1},
      {"frame=   74 fps=0.0 q=29.0 size=     114kB time=-00:00:00.03 bitrate=N/A speed=N/A    ",
       74},
      {"frame=  164 fps= 85 q=29.0 size=     512kB time=00:00:02.96 bitrate=1413.8kbits/s "
       "speed=1.53x    ",
       164},
      {"frame=  600 fps= 78 q=-1.0 Lsize=    2848kB time=00:00:19.90 bitrate=1172.4kbits/s "
       "speed=2.58x    ",
       600},
      {"frame=  120 fps=0.0 q=29.0 Lsize=       4kB time=00:00:03.90 bitrate=   8.4kbits/s "
       "speed= 120x    ",
       120},
      {"frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A speed=N/A    \r"
       "frame=   74 fps=0.0 q=29.0 size=     114kB time=-00:00:00.03 bitrate=N/A speed=N/A    \r",
       74},
      {"frame=123456789012", 123456789012u},  // "-progress" style key=value

      // The encoder's own summary speaks of frames too.
      {"[libx264 @ 0x5615b0394780] frame I:4     Avg QP: 7.75  size:   248", std::nullopt},
      {"[libx264 @ 0x5615b0394780] frame P:32    Avg QP:10.34  size:    19", std::nullopt},
      {"video:3kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: "
       "53.869270%",
       std::nullopt},
      {"Press [q] to stop, [?] for help", std::nullopt},
      {"  Stream #0:0: Video: h264, yuv420p(tv, progressive), 64x48, q=2-31, 30 fps, 90k tbn",
       std::nullopt},
      {"", std::nullopt},
      {"frame=", std::nullopt},
      {"frame=N/A fps=0.0", std::nullopt},
      {"frame=12x fps=0.0", std::nullopt},
      {"frame=99999999999999999999999 fps=0.0", std::nullopt},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(ParseFfmpegFrame(entry.line), entry.frame) << std::string(entry.line);
  }
}

// The installed ffmpeg may word its statistics differently from the one the lines above came
// from; the count it ends with must still be read.
TEST(ProgressLinesTest, TheInstalledFfmpegsLastStatisticsLineCountsEveryFrame) {
  constexpr int kFrames = 12;
  // Besides sparing the row padding, an even side suits yuv420p, which halves its chroma planes in
  // both directions; libx264 refuses odd sizes in that format.
  constexpr int kSide = 16;
  VordaTest::TemporaryFolder folder;
  for (int number = 1; number <= kFrames; ++number) {
    // A 24-bit BMP: headers, then rows of 3 bytes a pixel (16 pixels need no padding).
    std::string bmp(54 + kSide * kSide * 3, '\0');
    // Stores the lowest `bytes` bytes of the value, lowest first, as BMP headers are
    // little-endian. The file has 54 + 768 = 822 bytes (0x336), so put(2, 822, 4) stores 36 03 00
    // 00.
    const auto put = [&bmp](std::size_t at, std::uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<char>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(bmp.size()), 4);
    put(10, 54, 4);
    // The info header takes 40 bytes after the 14-byte file header, which gives the 54 used above
    // as the start of the pixels. Fields not set here keep the zero fill; a zero compression field
    // means plain uncompressed pixels.
    put(14, 40, 4);
    put(18, kSide, 4);
    put(22, kSide, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    // The shift of 31 per picture makes the twelve pictures differ: the first pixel byte is 54 * 7
    // + 31 = 409, kept as 153, in picture 1 and 184 in picture 2.
    for (std::size_t i = 54; i < bmp.size(); ++i)
      bmp[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(number) * 31) & 0xff);
    char name[32];
    std::snprintf(name, sizeof name, "img_%05d.bmp", number);
    VordaTest::WriteWholeFile(folder.Path() / name, bmp);
  }

  std::vector<std::uint64_t> frames;
  Platform::RunOptions options;
  // The stream argument is ignored, so a count is accepted from either output stream. Lines
  // without a count give an empty optional and are passed over.
  options.onLine = [&frames](Platform::OutputStream, std::string_view line) {
    if (const std::optional<std::uint64_t> frame = ParseFfmpegFrame(line)) frames.push_back(*frame);
  };
  // Input and output rate are both 30, so ffmpeg has no cause to repeat or drop pictures, and
  // twelve files in mean a final count of twelve.
  const Platform::ToolResult result = Platform::RunTool(
      {"/usr/bin/ffmpeg", "-framerate", "30", "-i", (folder.Path() / "img_%05d.bmp").string(),
       "-c:v", "libx264", "-force_key_frames", "expr:gte(t,n_forced)", "-r", "30", "-pix_fmt",
       "yuv420p", "-y", (folder.Path() / "film.mpeg").string()},
      options);
  ASSERT_TRUE(result.Succeeded()) << result.errorTail;
  // This has to end the test: back() on an empty vector is undefined.
  ASSERT_FALSE(frames.empty()) << result.errorTail;
  EXPECT_EQ(frames.back(), static_cast<std::uint64_t>(kFrames)) << result.errorTail;
}

// ---- blob2bmp --------------------------------------------------------------------------------

TEST(ProgressLinesTest, Blob2BmpProgress) {
  // The two counts are accepted or refused together. Written may equal the total but not pass it
  // (600 of 600, 601 of 600), and 18446744073709551615 is the largest value that fits; one more is
  // refused.
  struct Expected {
    std::uint64_t written;
    std::uint64_t total;
  };
  const struct {
    std::string_view line;
    std::optional<Expected> progress;
  } cases[] = {
      {"frame 0 of 0", Expected{0, 0}},
      {"frame 0 of 600", Expected{0, 600}},
      {"frame 37 of 600", Expected{37, 600}},
      {"frame 600 of 600", Expected{600, 600}},
      {"frame 18446744073709551615 of 18446744073709551615",
       Expected{18446744073709551615u, 18446744073709551615u}},

      // blob2bmp's other lines: the summary on standard output, its reports on standard error.
      {"36 frames written, 4 frames skipped", std::nullopt},
      {"frame 5 of the blob (offset 1234, 500 bytes) is not a readable JPEG image and is skipped: "
       "Not a JPEG file: starts with 0x00 0x07",
       std::nullopt},
      {"frame 601 of 600", std::nullopt},
      {"frame -1 of 600", std::nullopt},
      {"frame 1 of", std::nullopt},
      {"frame 1 of 600 more", std::nullopt},
      {"frame  1 of 600", std::nullopt},
      {"frame 18446744073709551616 of 18446744073709551616", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& entry : cases) {
    const std::optional<FrameProgress> progress = ParseBlob2BmpProgress(entry.line);
    // Ends the test when the two sides disagree on whether the line is progress. Past this point
    // both optionals are filled or both are empty, so the check of `progress` below covers
    // entry.progress as well.
    ASSERT_EQ(progress.has_value(), entry.progress.has_value()) << std::string(entry.line);
    if (!progress) continue;
    EXPECT_EQ(progress->written, entry.progress->written) << std::string(entry.line);
    EXPECT_EQ(progress->total, entry.progress->total) << std::string(entry.line);
  }
}

// The summary of a stream, the frames it sent into ffmpeg, as blob2bmp words it.
TEST(ProgressLinesTest, Blob2BmpStreamed) {
  const struct {
    std::string_view line;
    std::optional<std::uint64_t> streamed;
  } cases[] = {
      {"30 frames streamed", 30},
      {"1 frame streamed", 1},
      {"0 frames streamed", 0},
      {"30 frames streamed, 1 frame skipped", 30},
      {"1 frame streamed, 12 frames skipped", 1},
      // The BMP mode's summary, the progress and reports are other lines.
      {"30 frames written, 1 frame skipped", std::nullopt},
      {"frame 30 of 31", std::nullopt},
      {"1 frames streamed", std::nullopt},
      {"30 frames streamed, ", std::nullopt},
      {"30 frames streamed, 2 frames skipped and more", std::nullopt},
      {"blob2bmp: 30 frames streamed", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& entry : cases)
    EXPECT_EQ(ParseBlob2BmpStreamed(entry.line), entry.streamed) << std::string(entry.line);
}

// The first kept frame's size as blob2bmp answers --yuv-size, which ffmpeg is then told with
// "-s": a size it could not hold, or any other answer, is no size.
TEST(ProgressLinesTest, Blob2BmpSize) {
  const struct {
    std::string_view answer;
    std::optional<PictureDimensions> size;
  } cases[] = {
      {"1920x1080\n", PictureDimensions{1920, 1080}},
      {"1920x1080", PictureDimensions{1920, 1080}},
      {"161x97\r\n", PictureDimensions{161, 97}},
      {"1x1\n", PictureDimensions{1, 1}},
      {"65535x65535\n", PictureDimensions{65535, 65535}},
      {"65536x16\n", std::nullopt},
      {"16x65536\n", std::nullopt},
      {"0x1080\n", std::nullopt},
      {"1920x0\n", std::nullopt},
      {"size 1920x1080\n", std::nullopt},
      {"1920X1080\n", std::nullopt},
      {"1920x1080\n\n", std::nullopt},
      {"1920x1080 \n", std::nullopt},
      {"-1920x1080\n", std::nullopt},
      {"1920x\n", std::nullopt},
      {"x1080\n", std::nullopt},
      {"99999999999999999999x1\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& entry : cases)
    EXPECT_EQ(ParseBlob2BmpSize(entry.answer), entry.size) << std::string(entry.answer);
  EXPECT_EQ(SizeWords({161, 97}), "161x97");
}

}  // namespace
}  // namespace Vorda
