// The streaming mode keeps a frame by a decode at an eighth of its size, the BMP files by a
// full decode: over frames damaged in every way made here, both must come to the same verdict
// with the same message, or the film would hold other frames than the BMP files.

#include "jpeg_frame_decoder.h"

#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/jpeg_blob.h"

namespace Blob2Bmp {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::uint64_t kMaxBmpBytes = 256ull << 20;

struct Kind {
  const char* name;
  int width;
  int height;
  int subsampling;
  int flags;
};

// Sizes that an eighth does not divide, every subsampling, and progressive frames (several
// scans, each of which can be damaged on its own).
const Kind kKinds[] = {
    {"4:2:0", 160, 120, TJSAMP_420, 0},
    {"4:2:2 odd size", 75, 37, TJSAMP_422, 0},
    {"4:4:4", 96, 64, TJSAMP_444, 0},
    {"gray", 88, 40, TJSAMP_GRAY, 0},
    {"4:2:0 progressive", 136, 72, TJSAMP_420, TJFLAG_PROGRESSIVE},
    {"4:4:0 progressive", 64, 48, TJSAMP_440, TJFLAG_PROGRESSIVE},
    {"tiny", 5, 3, TJSAMP_420, 0},
};

Bytes Compress(const Kind& kind) {
  const std::string jpeg =
      VordaTest::MakeJpeg(kind.width, kind.height, 3, kind.subsampling, kind.flags);
  return Bytes(jpeg.begin(), jpeg.end());
}

struct Damaged {
  std::string how;
  Bytes data;
};

// Cut at many places, single bits flipped, markers turned into others, segment lengths that
// lie, and no data at all.
std::vector<Damaged> Damage(const Bytes& jpeg) {
  std::vector<Damaged> frames;
  frames.push_back({"empty", {}});
  frames.push_back({"whole", jpeg});
  // Densely through the headers, then spread over the scans.
  for (std::size_t cut = 1; cut < jpeg.size(); cut += cut < 700 ? 13 : jpeg.size() / 40) {
    frames.push_back({"cut at " + std::to_string(cut), Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(cut))});
  }
  std::uint32_t random = 7;
  for (int i = 0; i < 150; ++i) {
    random = random * 1664525u + 1013904223u;
    const std::size_t at = i < 60 ? (random >> 8) % std::min<std::size_t>(jpeg.size(), 700)
                                  : (random >> 8) % jpeg.size();
    Bytes flipped = jpeg;
    flipped[at] ^= static_cast<unsigned char>(1u << (random >> 29));
    frames.push_back({"bit flipped at " + std::to_string(at), flipped});
  }
  const std::array<unsigned char, 11> others = {0x00, 0x01, 0xC0, 0xC2, 0xC4, 0xD0,
                                                0xD8, 0xD9, 0xDA, 0xDB, 0xFF};
  for (std::size_t at = 0; at + 1 < jpeg.size(); ++at) {
    if (jpeg[at] != 0xFF || jpeg[at + 1] == 0x00 || jpeg[at + 1] == 0xFF) continue;
    for (const unsigned char other : others) {
      if (other == jpeg[at + 1]) continue;
      Bytes changed = jpeg;
      changed[at + 1] = other;
      frames.push_back({"marker at " + std::to_string(at) + " made " + std::to_string(other),
                        changed});
    }
  }
  // Segment lengths that claim the rest of the file and more, or less than their own field.
  for (std::size_t at = 0; at + 3 < jpeg.size(); ++at) {
    const unsigned char marker = jpeg[at + 1];
    const bool hasLength = jpeg[at] == 0xFF && marker >= 0xC0 && marker != 0xD8 &&
                           marker != 0xD9 && !(marker >= 0xD0 && marker <= 0xD7) && marker != 0xFF;
    if (!hasLength) continue;
    for (const std::array<unsigned char, 2> length : {std::array<unsigned char, 2>{0xFF, 0xFF},
                                                       std::array<unsigned char, 2>{0x00, 0x00},
                                                       std::array<unsigned char, 2>{0x00, 0x02}}) {
      Bytes changed = jpeg;
      changed[at + 2] = length[0];
      changed[at + 3] = length[1];
      frames.push_back({"length of the segment at " + std::to_string(at) + " made " +
                            std::to_string(length[0] * 256 + length[1]),
                        changed});
    }
  }
  Bytes garbage(jpeg.size());
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 31 + 7);
  frames.push_back({"no JPEG at all", garbage});
  return frames;
}

// The BMP mode's way: the header, then a full decode into a BMP's pixel array.
FrameVerdict FullDecode(JpegFrameDecoder& decoder, const Bytes& frame, std::string& why) {
  PictureLayout picture;
  const FrameVerdict verdict = decoder.ReadHeader(frame.data(), frame.size(), picture, why);
  if (verdict != FrameVerdict::Whole) return verdict;
  Bytes pixels(picture.PixelBytes());
  return decoder.Decode(frame.data(), frame.size(), picture, pixels.data(), why);
}

TEST(JpegFrameDecisionTest, TheCheapCheckKeepsExactlyTheFramesTheFullDecodeKeeps) {
  JpegFrameDecoder full(kMaxBmpBytes);
  JpegFrameDecoder cheap(kMaxBmpBytes);
  ASSERT_TRUE(full.Ready());
  ASSERT_TRUE(cheap.Ready());
  std::map<FrameVerdict, int> seen;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (const Damaged& frame : Damage(Compress(kind))) {
      std::string fullWhy;
      std::string cheapWhy;
      const FrameVerdict expected = FullDecode(full, frame.data, fullWhy);
      const FrameVerdict verdict = cheap.Check(frame.data.data(), frame.data.size(), cheapWhy);
      EXPECT_EQ(verdict, expected) << frame.how << ": " << fullWhy;
      if (expected != FrameVerdict::Whole) {
        EXPECT_EQ(cheapWhy, fullWhy) << frame.how;
      }
      ++seen[expected];
    }
  }
  // The damage reached every verdict, or the comparison above proved little.
  EXPECT_GT(seen[FrameVerdict::Whole], 0);
  EXPECT_GT(seen[FrameVerdict::Damaged], 0);
  EXPECT_GT(seen[FrameVerdict::Skipped], 0);
}

// A header may announce any picture: past the limit the frame is skipped by both, before
// anything of that size is allocated.
TEST(JpegFrameDecisionTest, APictureTooLargeIsSkippedByBoth) {
  Bytes jpeg = Compress(kKinds[0]);
  // The baseline frame header (SOF0): FF C0, length, precision, height, width.
  std::size_t sof = 0;
  while (sof + 1 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, jpeg.size());
  // 20000 x 20000: within the library's limits, a BMP of 1.2 GB.
  for (const std::size_t at : {sof + 5, sof + 7}) {
    jpeg[at] = 0x4E;
    jpeg[at + 1] = 0x20;
  }
  const std::string message = "announces a 20000x20000 picture, too large; it is skipped";
  JpegFrameDecoder full(kMaxBmpBytes);
  JpegFrameDecoder cheap(kMaxBmpBytes);
  std::string fullWhy;
  std::string cheapWhy;
  EXPECT_EQ(FullDecode(full, jpeg, fullWhy), FrameVerdict::Skipped);
  EXPECT_EQ(cheap.Check(jpeg.data(), jpeg.size(), cheapWhy), FrameVerdict::Skipped);
  EXPECT_EQ(fullWhy, message);
  EXPECT_EQ(cheapWhy, message);
}

}  // namespace
}  // namespace Blob2Bmp
