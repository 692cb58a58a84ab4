#include "support/jpeg_blob.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

#include <turbojpeg.h>

namespace VordaTest {

std::string MakeJpeg(int width, int height, int seed) {
  return MakeJpeg(width, height, seed, TJSAMP_420, 0);
}

namespace {

std::string Compress(const std::vector<unsigned char>& pixels, int width, int height,
                     int subsampling, int flags) {
  tjhandle handle = tjInitCompress();
  if (handle == nullptr) throw std::runtime_error("tjInitCompress failed");
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A null jpeg with size 0 lets TurboJPEG allocate the output; pitch 0 means rows are packed
  // without padding.
  const int status = tjCompress2(handle, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size,
                                 subsampling, 85, flags);
  std::string result;
  // Copy before tjFree releases the buffer. The throw waits until both the buffer and the handle
  // are released.
  if (status == 0) result.assign(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(handle);
  if (status != 0) throw std::runtime_error("tjCompress2 failed");
  return result;
}

}  // namespace

// Seed 1 starts the bytes at 29, 42, 55. Values repeat modulo 251, so seeds 251 apart give the
// same picture.
std::string MakeJpeg(int width, int height, int seed, int subsampling, int flags) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 3));
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<unsigned char>((i * 13 + static_cast<std::size_t>(seed) * 29) % 251);
  return Compress(pixels, width, height, subsampling, flags);
}

std::string MakeSolidJpeg(int width, int height, unsigned char red, unsigned char green,
                          unsigned char blue) {
  std::vector<unsigned char> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {red, green, blue});
  return Compress(pixels, width, height, TJSAMP_420, 0);
}

namespace {

// The markers before the first scan (SOI aside) each have a two-byte length after them.
constexpr unsigned char kStartOfScan = 0xDA;

unsigned char Byte(const std::string& bytes, std::size_t at) {
  if (at >= bytes.size()) throw std::runtime_error("a JPEG header ends early");
  return static_cast<unsigned char>(bytes[at]);
}

std::size_t SegmentLength(const std::string& jpeg, std::size_t at) {
  return 2 + (std::size_t{Byte(jpeg, at + 2)} << 8 | Byte(jpeg, at + 3));
}

bool IsFrameHeader(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::string WithAnnouncedSize(std::string jpeg, int width, int height) {
  for (std::size_t at = 2; Byte(jpeg, at + 1) != kStartOfScan; at += SegmentLength(jpeg, at)) {
    if (!IsFrameHeader(Byte(jpeg, at + 1))) continue;
    // Length, precision, then height and width, big-endian.
    jpeg[at + 5] = static_cast<char>(height >> 8);
    jpeg[at + 6] = static_cast<char>(height & 0xFF);
    jpeg[at + 7] = static_cast<char>(width >> 8);
    jpeg[at + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
  }
  throw std::runtime_error("a JPEG without a frame header");
}

std::string MakeAnnouncingJpeg(int width, int height, int subsampling, int flags) {
  return WithAnnouncedSize(MakeJpeg(16, 16, 1, subsampling, flags), width, height);
}

std::string WithoutTables(const std::string& jpeg, LeftOut leftOut) {
  const bool quantisation = leftOut != LeftOut::HuffmanTables;
  const bool huffman = leftOut != LeftOut::QuantisationTables;
  std::string kept = jpeg.substr(0, 2);
  std::size_t at = 2;
  for (; Byte(jpeg, at + 1) != kStartOfScan; at += SegmentLength(jpeg, at)) {
    const unsigned char marker = Byte(jpeg, at + 1);
    if ((quantisation && marker == 0xDB) || (huffman && marker == 0xC4)) continue;
    kept += jpeg.substr(at, SegmentLength(jpeg, at));
  }
  return kept + jpeg.substr(at);
}

std::string LengthField(std::uint64_t length) {
  std::string field;
  // Shifting fixes the byte order whatever the host uses: 300 becomes 2C 01 and six zero bytes.
  for (int i = 0; i < 8; ++i) field.push_back(static_cast<char>(length >> (8 * i)));
  return field;
}

std::string BlobFrame(const std::string& data) { return LengthField(data.size()) + data; }

VideoPart MakeVideoPart(const std::vector<TimedFrame>& frames, bool timed) {
  VideoPart part;
  part.supp = timed ? "Timestamp;ImageIndex;ImageOffset;Width;Height\n"
                    : "ImageIndex;ImageOffset;Width;Height\n";
  for (const TimedFrame& frame : frames) {
    if (timed) part.supp += std::to_string(frame.timestamp.value_or(0)) + ";";
    // The offset is the blob's size before this frame is appended, so it points at the length
    // field, not the JPEG. Frames of 100 and 50 bytes get offsets 0 and 108.
    part.supp += std::to_string(frame.index) + ";" + std::to_string(part.blob.size()) + ";0;0\n";
    part.blob += BlobFrame(frame.jpeg);
  }
  return part;
}

}  // namespace VordaTest
