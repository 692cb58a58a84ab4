#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The frames of a merged camera blob, made by TurboJPEG: each an 8-byte little-endian length,
// then its JPEG bytes.

namespace VordaTest {

// A JPEG whose picture depends on `seed`, so no two frames of a blob are alike.
std::string MakeJpeg(int width, int height, int seed);
// The same with a chosen chroma subsampling (TJSAMP_*) and TurboJPEG flags (TJFLAG_*).
std::string MakeJpeg(int width, int height, int seed, int subsampling, int flags);

// A JPEG of one colour all over, which any decode at any scale gives back within JPEG's error.
std::string MakeSolidJpeg(int width, int height, unsigned char red, unsigned char green,
                          unsigned char blue);

// The JPEG with the picture size its frame header (SOFn) announces changed, and nothing else:
// a few hundred bytes of data then claim a picture of any size.
std::string WithAnnouncedSize(std::string jpeg, int width, int height);
// A JPEG of 16x16 pixels (a few hundred bytes) whose header announces width x height.
std::string MakeAnnouncingJpeg(int width, int height, int subsampling, int flags);

// The tables a JPEG leaves out, making it an abbreviated one that relies on a decoder still
// holding the tables of an earlier frame.
enum class LeftOut { QuantisationTables, HuffmanTables, BothTables };
std::string WithoutTables(const std::string& jpeg, LeftOut leftOut);

std::string LengthField(std::uint64_t length);

// One frame of a blob: its length field, then its data.
std::string BlobFrame(const std::string& data);

// One frame of a video part as the device writes it: its table line's index and time, and its
// picture.
struct TimedFrame {
  std::int64_t index = 0;
  std::optional<std::int64_t> timestamp;  // ms; left empty in a table without the column
  std::string jpeg;
};

// A video part's blob and its frame table ("Timestamp;ImageIndex;ImageOffset;Width;Height",
// without the "Timestamp" column when `timed` is false).
struct VideoPart {
  std::string blob;
  std::string supp;
};
VideoPart MakeVideoPart(const std::vector<TimedFrame>& frames, bool timed = true);

}  // namespace VordaTest
