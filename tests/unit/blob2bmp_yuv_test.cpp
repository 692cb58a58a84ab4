// blob2bmp's raw-picture stream run as a program: its pictures must be the planes TurboJPEG
// decodes from the kept frames, brought to video range, in ffmpeg's yuv420p layout, and its
// frames exactly those the BMP files hold. The references are computed here, with TurboJPEG
// and the range formulas, independently of the tool's own pixel code.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <turbojpeg.h>

#include "blob2bmp_yuv.h"
#include "support/jpeg_blob.h"
#include "support/temporary_folder.h"
#include "support/tool_run.h"
#include "yuv_picture.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using Platform::ArgumentVector;
using VordaTest::RunTool;
using VordaTest::DescribeExit;
using VordaTest::Lines;
using VordaTest::ToolRun;

const std::string kBlob2Bmp = VORDA_BLOB2BMP;

std::vector<std::string> Messages(const std::string& text) {
  return VordaTest::MessagesOf("blob2bmp", text);
}

int Luma(int v) { return static_cast<int>(std::lround(16 + 219.0 * v / 255)); }
int Chroma(int v) { return static_cast<int>(std::lround(128 + 224.0 * (v - 128) / 255)); }

// How many luma samples one sample of a chroma plane covers, across and down.
std::pair<int, int> ChromaCover(int subsampling) {
  switch (subsampling) {
    case TJSAMP_444: return {1, 1};
    case TJSAMP_422: return {2, 1};
    case TJSAMP_420: return {2, 2};
    case TJSAMP_440: return {1, 2};
    case TJSAMP_411: return {4, 1};
    default: return {1, 1};
  }
}

// The yuv420p picture of a frame: TurboJPEG's own planes, each 4:2:0 chroma sample the rounded
// mean of the distinct frame samples under its 2x2 luma pixels, then the range formulas.
std::string ReferencePicture(const std::string& jpeg) {
  tjhandle handle = tjInitDecompress();
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  EXPECT_EQ(tjDecompressHeader3(handle, data, jpeg.size(), &width, &height, &subsampling,
                                &colorspace),
            0);
  const int planes = subsampling == TJSAMP_GRAY ? 1 : 3;
  std::vector<std::vector<unsigned char>> decoded(3);
  std::vector<int> widths(3), heights(3);
  unsigned char* pointers[3] = {};
  for (int p = 0; p < planes; ++p) {
    widths[p] = tjPlaneWidth(p, width, subsampling);
    heights[p] = tjPlaneHeight(p, height, subsampling);
    decoded[p].resize(static_cast<std::size_t>(widths[p] * heights[p]));
    pointers[p] = decoded[p].data();
  }
  const int status = tjDecompressToYUVPlanes(handle, data, jpeg.size(), pointers, width, nullptr,
                                             height, 0);
  // A damaged frame decodes with a warning, and what the library filled in is the picture.
  EXPECT_TRUE(status == 0 || tjGetErrorCode(handle) == TJERR_WARNING);
  tjDestroy(handle);

  // The library pads the luma plane to whole chroma samples; the picture is cut from it.
  std::string picture;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture += static_cast<char>(Luma(decoded[0][y * widths[0] + x]));
  const int chromaWidth = (width + 1) / 2;
  const int chromaHeight = (height + 1) / 2;
  const auto [across, down] = ChromaCover(subsampling);
  for (int p = 1; p <= 2; ++p) {
    for (int y = 0; y < chromaHeight; ++y)
      for (int x = 0; x < chromaWidth; ++x) {
        if (planes == 1) {
          picture += static_cast<char>(128);
          continue;
        }
        std::set<std::pair<int, int>> under;
        for (int ly = 2 * y; ly < std::min(2 * y + 2, height); ++ly)
          for (int lx = 2 * x; lx < std::min(2 * x + 2, width); ++lx)
            under.insert({lx / across, ly / down});
        int sum = 0;
        for (const auto& [sx, sy] : under) sum += decoded[p][sy * widths[p] + sx];
        const int count = static_cast<int>(under.size());
        picture += static_cast<char>(Chroma((sum + count / 2) / count));
      }
  }
  return picture;
}

std::string Garbage(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 37 + 11);
  return bytes;
}

std::string Cut(std::string jpeg) {
  jpeg.resize(jpeg.size() * 2 / 3);
  return jpeg;
}

class Blob2BmpYuvTest : public ::testing::Test {
protected:
  fs::path Path(const std::string& name) const { return m_folder.Path() / name; }

  std::string WriteBlob(const std::vector<std::string>& frames, const std::string& name) {
    std::string blob;
    for (const std::string& frame : frames) blob += VordaTest::BlobFrame(frame);
    const fs::path path = Path(name);
    VordaTest::WriteWholeFile(path, blob);
    return path.string();
  }

  // One part whose table lists the frames in blob order.
  ArgumentVector WritePart(const std::vector<std::string>& frames) {
    std::string blob;
    std::string table = "ImageIndex;ImageOffset\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
      table += std::to_string(i) + ";" + std::to_string(blob.size()) + "\n";
      blob += VordaTest::BlobFrame(frames[i]);
    }
    VordaTest::WriteWholeFile(Path("part0.blob"), blob);
    VordaTest::WriteWholeFile(Path("part0.supp"), table);
    return {"--parts", Path("part0.blob").string(), Path("part0.supp").string()};
  }

  // The BMP mode into a fresh folder: how many files it wrote.
  std::size_t BmpFiles(const std::string& blob, ToolRun& run) {
    const fs::path images = Path("imgs");
    fs::remove_all(images);
    fs::create_directory(images);
    run = RunTool({kBlob2Bmp, blob, (images / "img_%05d.bmp").string()});
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(images)) ++files;
    return files;
  }

  static ToolRun Run(const std::string& mode, ArgumentVector input) {
    input.insert(input.begin(), {kBlob2Bmp, mode});
    return RunTool(input);
  }

  VordaTest::TemporaryFolder m_folder;
};

// Every sampling TurboJPEG writes, at even and odd sizes, against the reference pictures.
TEST_F(Blob2BmpYuvTest, PicturesAreTheDecodedPlanesInVideoRange) {
  const struct {
    const char* name;
    int width;
    int height;
    int subsampling;
    int flags;
  } cases[] = {
      {"4:2:0", 64, 48, TJSAMP_420, 0},
      {"4:2:0 of odd size", 65, 47, TJSAMP_420, 0},
      {"4:2:0 progressive, odd width", 33, 16, TJSAMP_420, TJFLAG_PROGRESSIVE},
      {"4:4:4 of odd size", 37, 23, TJSAMP_444, 0},
      {"4:2:2 of odd size", 41, 19, TJSAMP_422, 0},
      {"4:4:0", 30, 21, TJSAMP_440, 0},
      {"4:1:1", 43, 18, TJSAMP_411, 0},
      {"grey of odd size", 29, 31, TJSAMP_GRAY, 0},
      {"one pixel", 1, 1, TJSAMP_420, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> frames;
    std::string expected;
    for (int seed = 0; seed < 3; ++seed) {
      frames.push_back(VordaTest::MakeJpeg(c.width, c.height, seed + 5, c.subsampling, c.flags));
      expected += ReferencePicture(frames.back());
    }
    const std::string blob = WriteBlob(frames, "camera.blob");
    const ToolRun run = Run("--yuv-stream", {blob});
    EXPECT_EQ(run.status, 0) << DescribeExit(run);
    ASSERT_EQ(run.out.size(), expected.size()) << DescribeExit(run);
    EXPECT_TRUE(run.out == expected);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "size " + std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(lines.back(), "3 frames streamed");
  }
}

// Damaged, empty, foreign and abbreviated frames: the stream keeps those the BMP files hold,
// by the same verdicts and with the same messages, from the merged blob and from the parts.
TEST_F(Blob2BmpYuvTest, KeepsTheFramesTheBmpFilesHoldInTheirOrder) {
  std::vector<std::string> frames;
  std::string expected;
  std::size_t kept = 0;
  for (int index = 0; index < 16; ++index) {
    std::string data = VordaTest::MakeJpeg(48, 32, index);
    bool keep = true;
    if (index == 0) {
      data = Garbage(500);  // before the first kept frame: its message follows the size line
      keep = false;
    }
    if (index == 3) data = Cut(data);  // decodes with a warning: kept
    if (index == 6) {
      data.clear();
      keep = false;
    }
    if (index == 9) {
      data = VordaTest::WithoutTables(data, VordaTest::LeftOut::QuantisationTables);
      keep = false;
    }
    if (index == 11) data = VordaTest::WithoutTables(data, VordaTest::LeftOut::HuffmanTables);
    frames.push_back(data);
    if (keep) {
      expected += ReferencePicture(data);
      ++kept;
    }
  }
  const std::string blob = WriteBlob(frames, "camera.blob");
  ToolRun bmp;
  EXPECT_EQ(BmpFiles(blob, bmp), kept) << DescribeExit(bmp);

  for (const ToolRun& run : {Run("--yuv-stream", {blob}), Run("--yuv-stream", WritePart(frames))}) {
    EXPECT_EQ(run.status, 0) << DescribeExit(run);
    EXPECT_EQ(run.out.size(), expected.size()) << DescribeExit(run);
    EXPECT_TRUE(run.out == expected);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_GE(lines.size(), 3u) << run.err;
    EXPECT_EQ(lines[0], "size 48x32");
    EXPECT_EQ(lines[1], "frame 0 of 16");
    EXPECT_EQ(lines.back(), std::to_string(kept) + " frames streamed, " +
                                std::to_string(frames.size() - kept) + " frames skipped");
    EXPECT_EQ(Messages(run.err).size(), Messages(bmp.err).size()) << run.err;
  }
  // From the merged blob the messages are the BMP mode's own, line for line.
  EXPECT_EQ(Messages(Run("--yuv-stream", {blob}).err), Messages(bmp.err));
}

// ffmpeg encodes an image sequence at its first frame's size and scales later frames of
// another size to it; the stream does the same, so the film has every frame.
TEST_F(Blob2BmpYuvTest, AFrameOfAnotherSizeIsScaledToTheFirstOnesSize) {
  const std::string first = VordaTest::MakeJpeg(64, 48, 1);
  const std::string solid = VordaTest::MakeSolidJpeg(30, 22, 200, 40, 90);
  const std::string last = VordaTest::MakeJpeg(64, 48, 2);
  const std::string blob = WriteBlob({first, solid, last}, "camera.blob");
  const ToolRun run = Run("--yuv-stream", {blob});
  EXPECT_EQ(run.status, 0) << DescribeExit(run);
  const std::string firstPicture = ReferencePicture(first);
  ASSERT_EQ(run.out.size(), 3 * firstPicture.size()) << DescribeExit(run);
  EXPECT_TRUE(run.out.substr(0, firstPicture.size()) == firstPicture);
  EXPECT_TRUE(run.out.substr(2 * firstPicture.size()) == ReferencePicture(last));
  EXPECT_EQ(Lines(run.err).back(), "3 frames streamed");

  // A picture of one colour stays that colour at any size.
  const std::string small = ReferencePicture(solid);
  const std::string scaled = run.out.substr(firstPicture.size(), firstPicture.size());
  const std::size_t luma = 64 * 48;
  const std::size_t chroma = 32 * 24;
  const std::size_t smallLuma = 30 * 22;
  const std::size_t smallChroma = 15 * 11;
  ASSERT_EQ(small.size(), smallLuma + 2 * smallChroma);
  for (std::size_t i = 0; i < smallLuma; ++i) ASSERT_EQ(small[i], small[0]) << "luma " << i;
  for (std::size_t i = 0; i < luma; ++i) ASSERT_EQ(scaled[i], small[0]) << "luma " << i;
  for (std::size_t i = 0; i < chroma; ++i) {
    ASSERT_EQ(scaled[luma + i], small[smallLuma]) << "Cb " << i;
    ASSERT_EQ(scaled[luma + chroma + i], small[smallLuma + smallChroma]) << "Cr " << i;
  }
  EXPECT_NE(small[smallLuma], small[smallLuma + smallChroma]);
}

// Every sample value in every plane, at a size whose planes end off the sixteen-byte steps,
// against the range formulas in exact integer arithmetic.
TEST(YuvPictureTest, EveryValueIsBroughtToVideoRangeExactly) {
  const auto rounded = [](long numerator, long denominator) {  // round(n / d), d > 0, n >= 0
    return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
  };
  for (const auto& [width, height] : {std::pair{37, 29}, std::pair{64, 32}, std::pair{3, 1}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    Blob2Bmp::YuvPicture picture;
    picture.Resize(width, height);
    std::vector<unsigned char> before(picture.Bytes(), picture.Bytes() + picture.Size());
    for (std::size_t i = 0; i < before.size(); ++i)
      before[i] = static_cast<unsigned char>((i * 7 + i / 256) % 256);
    std::copy(before.begin(), before.end(), picture.Plane(0));
    Blob2Bmp::ToVideoRange(picture);
    const std::size_t luma = picture.LumaBytes();
    for (std::size_t i = 0; i < before.size(); ++i) {
      const long v = before[i];
      const int expected = i < luma ? rounded(16 * 255 + 219 * v, 255)
                                    : rounded(128 * 255 + 224 * (v - 128) + 255 * 255, 255) - 255;
      ASSERT_EQ(picture.Bytes()[i], expected) << (i < luma ? "luma" : "chroma") << " value " << v
                                              << " at " << i;
    }
  }
}

TEST(YuvPictureTest, ScalingResamplesBilinearlyAtSampleCentres) {
  const struct {
    const char* name;
    std::vector<unsigned char> source;
    int sourceWidth;
    int width;
    std::vector<unsigned char> expected;
  } cases[] = {
      {"twice as wide", {0, 255}, 2, 4, {0, 64, 191, 255}},
      {"the same size", {9, 200, 31}, 3, 3, {9, 200, 31}},
      {"half as wide", {0, 100, 200, 255}, 4, 2, {50, 228}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One row of luma; the chroma planes carry the same row's first sample.
    Blob2Bmp::YuvPicture source;
    source.Resize(c.sourceWidth, 1);
    std::copy(c.source.begin(), c.source.end(), source.Plane(0));
    std::fill(source.Plane(1), source.Plane(1) + 2 * source.ChromaBytes(), 77);
    Blob2Bmp::YuvPicture scaled;
    Blob2Bmp::ScalePicture(source, scaled, c.width, 1);
    EXPECT_EQ(std::vector<unsigned char>(scaled.Plane(0), scaled.Plane(0) + c.width), c.expected);
    for (std::size_t i = 0; i < 2 * scaled.ChromaBytes(); ++i) EXPECT_EQ(scaled.Plane(1)[i], 77);
  }
}

TEST_F(Blob2BmpYuvTest, YuvSizeIsTheFirstKeptFramesSize) {
  const std::string good = VordaTest::MakeJpeg(33, 17, 1);
  const std::string other = VordaTest::MakeJpeg(64, 48, 2);
  const struct {
    const char* name;
    std::vector<std::string> frames;
    int status;
    std::string out;
    std::string lastLine;  // of standard error; empty: none expected
  } cases[] = {
      {"a good first frame", {good, other}, 0, "33x17\n", ""},
      {"frames skipped before it", {Garbage(300), "", Cut(good), other}, 0, "33x17\n", ""},
      {"no frame to keep", {Garbage(300), ""}, 1, "", "0 frames streamed, 2 frames skipped"},
      {"no frame at all", {}, 1, "", "0 frames streamed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string blob = WriteBlob(c.frames, "camera.blob");
    for (const ToolRun& run : {Run("--yuv-size", {blob}), Run("--yuv-size", WritePart(c.frames))}) {
      EXPECT_EQ(run.status, c.status) << DescribeExit(run);
      EXPECT_EQ(run.out, c.out);
      if (!c.lastLine.empty()) {
        ASSERT_FALSE(Lines(run.err).empty());
        EXPECT_EQ(Lines(run.err).back(), c.lastLine);
      }
      // Whatever it found, the stream begins with the same size.
      if (c.status == 0) {
        const ToolRun stream = Run("--yuv-stream", {blob});
        EXPECT_EQ(Lines(stream.err).front(), "size " + c.out.substr(0, c.out.size() - 1));
      }
    }
  }
  // The same words as the JPEG stream that kept no frame, and nothing on standard output.
  const std::string blob = WriteBlob({Garbage(300), ""}, "camera.blob");
  const ToolRun jpeg = Run("--jpeg-stream", {blob});
  const ToolRun size = Run("--yuv-size", {blob});
  EXPECT_EQ(Messages(size.err), Messages(jpeg.err));
  EXPECT_EQ(Lines(size.err).back(), Lines(jpeg.err).back());
}

TEST_F(Blob2BmpYuvTest, RefusesWrongArgumentsAndUnreadableInputs) {
  const std::string missing = Path("missing").string();
  for (const char* mode : {"--yuv-stream", "--yuv-size"}) {
    SCOPED_TRACE(mode);
    const ToolRun usage = Run(mode, {});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err.rfind("Usage: blob2bmp BLOB PATTERN\n", 0), 0u) << usage.err;
    const ToolRun wrongParts = Run(mode, {"--parts", missing});
    EXPECT_EQ(wrongParts.status, 2);
    const ToolRun absent = Run(mode, {missing});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.out, "");
    ASSERT_FALSE(Messages(absent.err).empty());
    EXPECT_EQ(Messages(absent.err).back(),
              "blob2bmp: cannot read \"" + missing + "\": No such file or directory");
  }
}

// The decoders finish in any order; the stream and what it tells are the same for any number.
TEST_F(Blob2BmpYuvTest, AnyNumberOfDecodersGivesTheSameBytes) {
  std::vector<std::string> frames;
  for (int index = 0; index < 30; ++index) {
    // Large frames next to small ones, so decoders finish out of turn.
    frames.push_back(index % 5 == 2 ? Garbage(200)
                                    : VordaTest::MakeJpeg(index % 3 == 0 ? 320 : 40, 24, index));
  }
  const std::string blob = WriteBlob(frames, "camera.blob");
  std::string first;
  std::string firstTold;
  for (unsigned decoders : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(decoders);
    std::string bytes;
    const Blob2Bmp::FrameSink sink = [&](const unsigned char* data, std::size_t size) {
      bytes.append(reinterpret_cast<const char*>(data), size);
      return true;
    };
    std::FILE* told = std::tmpfile();
    ASSERT_NE(told, nullptr);
    Blob2Bmp::Settings settings;
    settings.decoders = decoders;
    settings.out = told;
    settings.err = told;
    EXPECT_EQ(Blob2Bmp::StreamYuv({blob, {}}, sink, settings), 0);
    std::string text;
    std::rewind(told);
    for (int c; (c = std::fgetc(told)) != EOF;) text += static_cast<char>(c);
    std::fclose(told);
    // Progress lines come at most ten a second, so only the messages are compared.
    std::vector<std::string> lines = Messages(text);
    lines.push_back(Lines(text).front());
    lines.push_back(Lines(text).back());
    std::string shown;
    for (const std::string& line : lines) shown += line + "\n";
    if (decoders == 1) {
      first = bytes;
      firstTold = shown;
      EXPECT_EQ(Lines(text).back(), "24 frames streamed, 6 frames skipped");
      continue;
    }
    EXPECT_TRUE(bytes == first) << bytes.size() << " bytes, expected " << first.size();
    EXPECT_EQ(shown, firstTold);
  }
}

TEST(YuvDecodersTest, OneDecoderOnTwoCoresAndAtMostEight) {
  const std::pair<unsigned, unsigned> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 3},
                                                 {9, 8}, {15, 8}, {64, 8}};
  for (const auto& [cores, decoders] : cases) EXPECT_EQ(Blob2Bmp::YuvDecoders(cores), decoders) << cores;
}

}  // namespace
}  // namespace Vorda
