// One frame of a recording decoded for the preview: scaled by the decoder to fit a box, its
// colours kept, and a frame that cannot be shown told in words instead of a crash.

#include "preview/frame_picture.h"

#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/jpeg_blob.h"
#include "support/temporary_folder.h"
#include "support/video_parts.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using VordaTest::PartFrame;

struct Colour {
  int red;
  int green;
  int blue;
};

// How far the picture's pixels stray from the colour at most.
int LargestDeviation(const FramePicture& picture, Colour colour) {
  int largest = 0;
  for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    largest = std::max({largest, std::abs(picture.rgb[i] - colour.red),
                        std::abs(picture.rgb[i + 1] - colour.green),
                        std::abs(picture.rgb[i + 2] - colour.blue)});
  }
  return largest;
}

RecordFrames OnePart(const fs::path& folder, const std::vector<PartFrame>& frames) {
  return ReadRecordFrames({VordaTest::WriteVideoPart(folder, "video_0", frames)}, "", "");
}

struct FitCase {
  int boxWidth;
  int boxHeight;
  int width;   // of the picture decoded from 1920x1080
  int height;
};

const FitCase kFitCases[] = {
    {960, 540, 960, 540},     // a half fits exactly
    {1000, 1000, 960, 540},   // five eighths would be 1200 wide
    {500, 500, 480, 270},     // a quarter
    {1919, 1080, 1680, 945},  // seven eighths: a pixel short of the whole
    {1920, 1080, 1920, 1080},
    {4000, 3000, 1920, 1080},  // never larger than the frame itself
    {100, 100, 240, 135},      // nothing fits: the smallest, an eighth
    {0, 0, 240, 135},
};

TEST(FramePictureTest, DecodesAtTheLargestScaleThatFitsTheBoxInItsColours) {
  VordaTest::TemporaryFolder folder;
  const Colour colours[] = {{200, 40, 90}, {20, 180, 250}};
  std::vector<PartFrame> written;
  for (int i = 0; i < 2; ++i) {
    written.push_back({i, "", VordaTest::MakeSolidJpeg(1920, 1080, colours[i].red,
                                                        colours[i].green, colours[i].blue)});
  }
  const RecordFrames frames = OnePart(folder.Path(), written);
  ASSERT_EQ(frames.frames.size(), 2u);

  for (const FitCase& fit : kFitCases) {
    SCOPED_TRACE(std::to_string(fit.boxWidth) + "x" + std::to_string(fit.boxHeight));
    const PictureSize size = FittedDecodeSize(1920, 1080, fit.boxWidth, fit.boxHeight);
    EXPECT_EQ(size.width, fit.width);
    EXPECT_EQ(size.height, fit.height);
    const FramePicture picture = DecodeFramePicture(frames, 1, fit.boxWidth, fit.boxHeight);
    EXPECT_EQ(picture.problem, "");
    EXPECT_EQ(picture.width, fit.width);
    EXPECT_EQ(picture.height, fit.height);
    ASSERT_EQ(picture.rgb.size(), std::size_t(fit.width) * std::size_t(fit.height) * 3);
    EXPECT_LE(LargestDeviation(picture, colours[1]), 4);
  }
  const FramePicture first = DecodeFramePicture(frames, 0, 960, 540);
  EXPECT_LE(LargestDeviation(first, colours[0]), 4);
}

// A frame listed whole whose blob changed afterwards, or whose listing says something the blob
// cannot hold.
struct DamageCase {
  const char* name;
  void (*damage)(RecordFrames&);
  std::string problem;  // its beginning
};

const DamageCase kDamageCases[] = {
    {"not a JPEG", [](RecordFrames& f) { f.frames[1].dataOffset = f.frames[0].dataOffset + 40; },
     "Frame 2 cannot be decoded: "},
    {"blob cut after the listing",
     [](RecordFrames& f) {
       fs::resize_file(f.blobs[0], f.frames[1].dataOffset + f.frames[1].length / 2);
     },
     "Frame 2 is cut short: "},
    {"length beyond the blob's end", [](RecordFrames& f) { f.frames[1].length += 1'000'000; },
     "Frame 2 is cut short: "},
    {"length of a damaged length field",
     [](RecordFrames& f) { f.frames[1].length = std::uint64_t{1} << 40; },
     "Frame 2 is 1099511627776 bytes long, too long for a picture"},
    {"empty", [](RecordFrames& f) { f.frames[1].length = 0; }, "Frame 2 is empty"},
    {"blob gone", [](RecordFrames& f) { fs::remove(f.blobs[0]); }, "Frame 2 cannot be read: "},
    {"past the last frame", [](RecordFrames& f) { f.frames.pop_back(); },
     "Frame 2 is not in the recording, which has 1 frames"},
};

TEST(FramePictureTest, AFrameThatCannotBeShownIsAProblemInWords) {
  for (const DamageCase& test : kDamageCases) {
    SCOPED_TRACE(test.name);
    VordaTest::TemporaryFolder folder;
    RecordFrames frames = OnePart(folder.Path(), {{0, "", VordaTest::MakeJpeg(64, 48, 1)},
                                                  {1, "", VordaTest::MakeJpeg(64, 48, 2)}});
    ASSERT_EQ(frames.frames.size(), 2u);
    test.damage(frames);

    const FramePicture picture = DecodeFramePicture(frames, 1, 64, 48);
    EXPECT_EQ(picture.problem.substr(0, test.problem.size()), test.problem) << picture.problem;
    EXPECT_EQ(picture.width, 0);
    EXPECT_TRUE(picture.rgb.empty());
  }
}

TEST(FramePictureTest, ADamagedFrameTheDecoderFillsInIsShownAndTheNextDecodesAfterAnError) {
  VordaTest::TemporaryFolder folder;
  const std::string whole = VordaTest::MakeSolidJpeg(320, 240, 10, 200, 30);
  // The end of its scan cut off: the library fills the rest in and warns.
  const std::string cut = whole.substr(0, whole.size() * 2 / 3);
  std::string garbled = whole;
  for (std::size_t i = 2; i < 40; ++i) garbled[i] = '\x5a';
  const RecordFrames frames =
      OnePart(folder.Path(), {{0, "", cut}, {1, "", garbled}, {2, "", whole}});
  ASSERT_EQ(frames.frames.size(), 3u);

  const FramePicture damaged = DecodeFramePicture(frames, 0, 320, 240);
  EXPECT_EQ(damaged.problem, "");
  EXPECT_EQ(damaged.width, 320);
  EXPECT_EQ(damaged.rgb.size(), 320u * 240u * 3u);

  EXPECT_EQ(DecodeFramePicture(frames, 1, 320, 240).problem.rfind("Frame 2 cannot be decoded: ", 0),
            0u);
  const FramePicture after = DecodeFramePicture(frames, 2, 320, 240);
  EXPECT_EQ(after.problem, "");
  EXPECT_LE(LargestDeviation(after, {10, 200, 30}), 4);
}

struct AnnouncedCase {
  const char* name;
  std::string jpeg;
  std::string problem;
};

// Scaling down bounds the picture, not what the library allocates first: a frame in several
// scans takes the coefficients of its whole picture at any scale (frame_picture_memory_test.cpp
// has the pictures that would take gigabytes, within a limit).
TEST(FramePictureTest, AFrameWhoseDecodeWouldTakeTooMuchIsAProblemInWords) {
  const AnnouncedCase cases[] = {
      {"progressive 9000x9000",
       VordaTest::MakeAnnouncingJpeg(9000, 9000, TJSAMP_444, TJFLAG_PROGRESSIVE),
       "Frame 2 announces a 9000x9000 picture in several scans, which would take 464 MiB to "
       "decode, too much to show"},
      {"65500x65500 in one scan", VordaTest::MakeAnnouncingJpeg(65500, 65500, TJSAMP_420, 0),
       "Frame 2 announces a 65500x65500 picture, too large to show"},
  };
  for (const AnnouncedCase& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_LT(test.jpeg.size(), 1000u);
    VordaTest::TemporaryFolder folder;
    const RecordFrames frames = OnePart(
        folder.Path(), {{0, "", VordaTest::MakeJpeg(64, 48, 1)}, {1, "", test.jpeg}});
    ASSERT_EQ(frames.frames.size(), 2u);
    const FramePicture picture = DecodeFramePicture(frames, 1, 640, 480);
    EXPECT_EQ(picture.problem, test.problem);
    EXPECT_TRUE(picture.rgb.empty());
  }
  // A camera frame in several scans is shown as ever.
  VordaTest::TemporaryFolder folder;
  const RecordFrames frames = OnePart(
      folder.Path(), {{0, "", VordaTest::MakeJpeg(1920, 1080, 3, TJSAMP_444, TJFLAG_PROGRESSIVE)}});
  const FramePicture picture = DecodeFramePicture(frames, 0, 960, 540);
  EXPECT_EQ(picture.problem, "");
  EXPECT_EQ(picture.width, 960);
}

// A frame without tables of its own (an abbreviated JPEG) was shown or refused by the frame the
// slider passed before, whose tables the decoder still held. Whatever the order the frames are
// asked for in, each is shown or refused as it is alone.
TEST(FramePictureTest, EachFrameIsShownOrRefusedAsItIsAloneWhateverCameBefore) {
  const std::string other = VordaTest::MakeJpeg(64, 48, 2);
  const std::vector<std::string> jpegs = {
      VordaTest::MakeJpeg(64, 48, 1),
      VordaTest::WithoutTables(other, VordaTest::LeftOut::QuantisationTables),
      VordaTest::WithoutTables(other, VordaTest::LeftOut::HuffmanTables),
      VordaTest::MakeJpeg(64, 48, 3, TJSAMP_444, TJFLAG_PROGRESSIVE),
      VordaTest::WithoutTables(other, VordaTest::LeftOut::BothTables),
  };
  // The library has standard Huffman tables, but no quantisation tables of its own.
  const bool shown[] = {true, false, true, true, false};
  VordaTest::TemporaryFolder folder;
  std::vector<PartFrame> written;
  for (std::size_t i = 0; i < jpegs.size(); ++i)
    written.push_back({static_cast<int>(i), "", jpegs[i]});
  const RecordFrames frames = OnePart(folder.Path(), written);
  ASSERT_EQ(frames.frames.size(), jpegs.size());

  const std::vector<std::vector<std::size_t>> orders = {
      {1, 0, 1, 2, 1, 3, 4, 0, 4, 2, 0, 1}, {4, 3, 2, 1, 0}, {0, 1, 0, 4, 3, 1}};
  for (const std::vector<std::size_t>& order : orders) {
    for (const std::size_t position : order) {
      SCOPED_TRACE("frame " + std::to_string(position + 1));
      const FramePicture picture = DecodeFramePicture(frames, position, 64, 48);
      if (shown[position]) {
        EXPECT_EQ(picture.problem, "");
        EXPECT_EQ(picture.rgb.size(), 64u * 48u * 3u);
      } else {
        EXPECT_EQ(picture.problem, "Frame " + std::to_string(position + 1) +
                                       " cannot be decoded: Quantization table 0x00 was not "
                                       "defined");
      }
    }
  }
}

}  // namespace
}  // namespace Vorda
