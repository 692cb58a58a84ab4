/*
 * Makes JPEG test pictures in memory and packs them into camera blobs with a matching frame table.
 * The picture makers fill an RGB buffer and share one compression step, which throws when
 * TurboJPEG fails. The blob builders just join bytes and accept data that is not a JPEG.
 */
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
