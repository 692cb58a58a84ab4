#pragma once

#include <array>
#include <cstddef>
#include <vector>

// A frame as an encoder reading raw video takes it: ffmpeg's rawvideo yuv420p layout, the
// whole luma plane, then the Cb and Cr planes at half the width and height rounded up, in
// video range (luma 16..235, chroma 16..240), with the pixel work that brings a decoded JPEG
// frame there.

namespace Blob2Bmp {

class YuvPicture {
public:
  static int ChromaSize(int lumaSize) { return (lumaSize + 1) / 2; }

  void Resize(int width, int height);
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int ChromaWidth() const { return ChromaSize(m_width); }
  int ChromaHeight() const { return ChromaSize(m_height); }
  std::size_t LumaBytes() const;
  std::size_t ChromaBytes() const;

  // Plane 0 is Y, 1 Cb, 2 Cr.
  unsigned char* Plane(int plane);
  const unsigned char* Plane(int plane) const;
  const unsigned char* Bytes() const { return m_bytes.data(); }
  std::size_t Size() const { return m_bytes.size(); }

private:
  int m_width = 0;
  int m_height = 0;
  std::vector<unsigned char> m_bytes;
};

// JPEG's full range to video range: Y' = round(16 + 219 * v / 255) and
// C' = round(128 + 224 * (v - 128) / 255). No value lies half-way, so the rounding is exact.
const std::array<unsigned char, 256>& LumaToVideoRange();
const std::array<unsigned char, 256>& ChromaToVideoRange();
void ToVideoRange(YuvPicture& picture);

// One chroma plane of another sampling into a 4:2:0 plane of dstWidth x dstHeight: where the
// source has more samples, each 4:2:0 sample is the rounded mean of those it covers (two or
// four, fewer at an odd edge); where it has fewer (4:1:1 across), the sample covering the same
// place is taken as it is.
void ResampleChroma(const unsigned char* source, int sourceWidth, int sourceHeight,
                    unsigned char* destination, int destinationWidth, int destinationHeight);

// A picture of another size than the film's, at the film's size: every plane bilinearly
// resampled, sample centres aligned, in 16-bit fixed point, so the same input always gives
// the same bytes.
void ScalePicture(const YuvPicture& source, YuvPicture& destination, int width, int height);

// Bottom-up BGR rows (a BMP's pixel array, `stride` bytes a row) to full-range 4:4:4 planes
// with JPEG's own YCbCr formulas, for a frame that is not stored as YCbCr or grey.
void BgrToFullRangePlanes(const unsigned char* pixels, std::size_t stride, int width, int height,
                          unsigned char* y, unsigned char* cb, unsigned char* cr);

}  // namespace Blob2Bmp
