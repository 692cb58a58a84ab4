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

Bytes ToBytes(const std::string& jpeg) { return Bytes(jpeg.begin(), jpeg.end()); }

Bytes Announcing(int width, int height, int subsampling, int flags) {
  return ToBytes(VordaTest::MakeAnnouncingJpeg(width, height, subsampling, flags));
}

struct RefusedCase {
  const char* name;
  Bytes frame;
  std::string why;
};

// A frame in several scans makes the library allocate the coefficients of its whole picture
// as it starts, at any scale (the eighth Check decodes too): a few hundred bytes announcing
// 9000x9000 took 703 MiB. Within the BMP limit such frames are refused for their coefficients,
// before anything is decoded.
TEST(JpegFrameDecisionTest, AFrameWhoseCoefficientsWouldTakeTooMuchIsSkippedByBoth) {
  const RefusedCase cases[] = {
      {"4:4:4 progressive, a BMP of 243 MB", Announcing(9000, 9000, TJSAMP_444, TJFLAG_PROGRESSIVE),
       "announces a 9000x9000 picture in several scans, which would take 464 MiB to decode, too "
       "much; it is skipped"},
      {"4:2:0 progressive, a BMP of 265 MB", Announcing(9400, 9400, TJSAMP_420, TJFLAG_PROGRESSIVE),
       "announces a 9400x9400 picture in several scans, which would take 254 MiB to decode, too "
       "much; it is skipped"},
      // Past the BMP limit the picture's own size is what is told.
      {"4:4:4 progressive 30000x30000", Announcing(30000, 30000, TJSAMP_444, TJFLAG_PROGRESSIVE),
       "announces a 30000x30000 picture, too large; it is skipped"},
  };
  for (const RefusedCase& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_LT(test.frame.size(), 1000u);
    JpegFrameDecoder full(kMaxBmpBytes);
    JpegFrameDecoder cheap(kMaxBmpBytes);
    std::string fullWhy;
    std::string cheapWhy;
    EXPECT_EQ(FullDecode(full, test.frame, fullWhy), FrameVerdict::Skipped);
    EXPECT_EQ(cheap.Check(test.frame.data(), test.frame.size(), cheapWhy), FrameVerdict::Skipped);
    EXPECT_EQ(fullWhy, test.why);
    EXPECT_EQ(cheapWhy, test.why);
  }
  // A frame in one scan is decoded a row of blocks at a time: its header alone is no reason.
  JpegFrameDecoder decoder(kMaxBmpBytes);
  const Bytes baseline = Announcing(9000, 9000, TJSAMP_444, 0);
  PictureLayout picture;
  std::string why;
  EXPECT_EQ(decoder.ReadHeader(baseline.data(), baseline.size(), picture, why),
            FrameVerdict::Whole)
      << why;
  EXPECT_EQ(picture.width, 9000);
}

struct NeedCase {
  Kind kind;
  std::uint64_t coefficientBytes;  // 128 bytes a block, the blocks of each component rounded
                                   // up to whole MCUs
};

// The bound is what the library allocates: a frame needing exactly the bound is decoded, one
// byte less and it is refused.
TEST(JpegFrameDecisionTest, AFrameIsDecodedUpToTheBoundOnItsCoefficientsAndNotAByteBeyond) {
  const NeedCase cases[] = {
      // 8 x 6 blocks, three components.
      {{"4:4:4 progressive", 64, 48, TJSAMP_444, TJFLAG_PROGRESSIVE}, 3 * 8 * 6 * 128},
      // Luminance 17 x 9 blocks rounded up to 18 x 10; chrominance 9 x 5 each.
      {kKinds[4], (18 * 10 + 2 * 9 * 5) * 128},
      // Luminance 8 x 6, chrominance 8 x 3 each.
      {kKinds[5], (8 * 6 + 2 * 8 * 3) * 128},
      {{"gray progressive", 88, 40, TJSAMP_GRAY, TJFLAG_PROGRESSIVE}, 11 * 5 * 128},
      // One scan: no coefficient buffer, whatever the bound.
      {kKinds[0], 0},
  };
  for (const NeedCase& test : cases) {
    SCOPED_TRACE(test.kind.name);
    const Bytes frame = Compress(test.kind);
    JpegFrameDecoder enough(kMaxBmpBytes, test.coefficientBytes);
    std::string why;
    EXPECT_EQ(FullDecode(enough, frame, why), FrameVerdict::Whole) << why;
    EXPECT_EQ(enough.Check(frame.data(), frame.size(), why), FrameVerdict::Whole) << why;
    if (test.coefficientBytes == 0) continue;
    JpegFrameDecoder tooLittle(kMaxBmpBytes, test.coefficientBytes - 1);
    EXPECT_EQ(FullDecode(tooLittle, frame, why), FrameVerdict::Skipped);
    EXPECT_NE(why.find("picture in several scans"), std::string::npos) << why;
    EXPECT_EQ(tooLittle.Check(frame.data(), frame.size(), why), FrameVerdict::Skipped);
  }
}

// An abbreviated frame brings no tables of its own; a decoder that kept the last frame's
// would decode it with those. Through one decoder every frame of a sequence must get the
// verdict, and the words, it gets from a decoder that has had nothing before.
TEST(JpegFrameDecisionTest, EachFrameGetsTheVerdictItGetsAloneWhateverCameBefore) {
  const std::string normal = VordaTest::MakeJpeg(64, 48, 1);
  const std::string other = VordaTest::MakeJpeg(64, 48, 2);
  const Bytes withTables = ToBytes(normal);
  const Bytes noQuantisation =
      ToBytes(VordaTest::WithoutTables(other, VordaTest::LeftOut::QuantisationTables));
  const Bytes noHuffman =
      ToBytes(VordaTest::WithoutTables(other, VordaTest::LeftOut::HuffmanTables));
  const Bytes noTables = ToBytes(VordaTest::WithoutTables(other, VordaTest::LeftOut::BothTables));
  const Bytes cut(withTables.begin(),
                  withTables.begin() + static_cast<long>(withTables.size() / 2));
  const Bytes progressive = Compress(kKinds[4]);
  const Bytes tooLarge = Announcing(30000, 30000, TJSAMP_444, TJFLAG_PROGRESSIVE);

  // Alone, the frame without quantisation tables cannot be decoded; the library has standard
  // Huffman tables of its own for one without those.
  struct Alone {
    const Bytes* frame;
    FrameVerdict verdict;
  };
  for (const Alone alone : {Alone{&noQuantisation, FrameVerdict::Skipped},
                            Alone{&noTables, FrameVerdict::Skipped},
                            Alone{&noHuffman, FrameVerdict::Whole}}) {
    JpegFrameDecoder fresh(kMaxBmpBytes);
    std::string why;
    EXPECT_EQ(FullDecode(fresh, *alone.frame, why), alone.verdict) << why;
  }

  const std::vector<const Bytes*> sequence = {
      &withTables, &noQuantisation, &withTables, &noTables,    &noHuffman, &noQuantisation,
      &cut,        &noQuantisation, &progressive, &noTables,   &tooLarge,  &noQuantisation,
      &withTables, &withTables,     &noHuffman,   &noQuantisation};
  JpegFrameDecoder reusedFull(kMaxBmpBytes);
  JpegFrameDecoder reusedCheck(kMaxBmpBytes);
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const Bytes& frame = *sequence[i];
    JpegFrameDecoder fresh(kMaxBmpBytes);
    std::string aloneWhy;
    const FrameVerdict alone = FullDecode(fresh, frame, aloneWhy);
    std::string fullWhy;
    std::string checkWhy;
    EXPECT_EQ(FullDecode(reusedFull, frame, fullWhy), alone);
    EXPECT_EQ(fullWhy, aloneWhy);
    EXPECT_EQ(reusedCheck.Check(frame.data(), frame.size(), checkWhy), alone);
    EXPECT_EQ(checkWhy, aloneWhy);
  }
}

}  // namespace
}  // namespace Blob2Bmp
