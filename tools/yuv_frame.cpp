#include "yuv_frame.h"

#include <cstring>

#include <turbojpeg.h>

namespace Blob2Bmp {
namespace {

// The frame's planes as the library writes them: the luma plane is padded to whole chroma
// samples (66x48 for a 65x47 4:2:0 frame) and is decoded into `scratch` and cut to the picture
// when it is; 4:2:0 chroma planes have the picture's own layout and are decoded in place;
// chroma of other samplings goes to `scratch` and is resampled into the picture.
FrameVerdict DecodeYcc(JpegFrameDecoder& decoder, const unsigned char* data, std::size_t size,
                       const PictureLayout& layout, YuvPicture& picture,
                       std::vector<unsigned char>& scratch, std::string& why) {
  const bool grey = layout.subsampling == TJSAMP_GRAY;
  const bool chromaInPlace = layout.subsampling == TJSAMP_420;
  int widths[3] = {};
  int heights[3] = {};
  for (int plane = 0; plane < (grey ? 1 : 3); ++plane) {
    widths[plane] = tjPlaneWidth(plane, layout.width, layout.subsampling);
    heights[plane] = tjPlaneHeight(plane, layout.height, layout.subsampling);
  }
  const bool lumaInPlace = widths[0] == layout.width && heights[0] == layout.height;
  std::size_t offsets[3] = {};
  std::size_t total = 0;
  for (int plane = 0; plane < (grey ? 1 : 3); ++plane) {
    const bool inPlace = plane == 0 ? lumaInPlace : chromaInPlace;
    if (inPlace) continue;
    offsets[plane] = total;
    total += static_cast<std::size_t>(widths[plane]) * static_cast<std::size_t>(heights[plane]);
  }
  scratch.resize(total);
  unsigned char* planes[3] = {};
  for (int plane = 0; plane < (grey ? 1 : 3); ++plane) {
    const bool inPlace = plane == 0 ? lumaInPlace : chromaInPlace;
    planes[plane] = inPlace ? picture.Plane(plane) : scratch.data() + offsets[plane];
  }
  const FrameVerdict verdict = decoder.DecodePlanes(data, size, layout, planes, why);
  if (!IsKept(verdict)) return verdict;
  if (!lumaInPlace) {
    for (int row = 0; row < layout.height; ++row)
      std::memcpy(picture.Plane(0) + static_cast<std::size_t>(row) * layout.width,
                  planes[0] + static_cast<std::size_t>(row) * widths[0],
                  static_cast<std::size_t>(layout.width));
  }
  if (chromaInPlace) return verdict;
  for (int plane = 1; plane <= 2; ++plane) {
    if (grey) {
      std::memset(picture.Plane(plane), 128, picture.ChromaBytes());
    } else {
      ResampleChroma(planes[plane], widths[plane], heights[plane], picture.Plane(plane),
                     picture.ChromaWidth(), picture.ChromaHeight());
    }
  }
  return verdict;
}

FrameVerdict DecodeThroughBgr(JpegFrameDecoder& decoder, const unsigned char* data,
                              std::size_t size, const PictureLayout& layout,
                              YuvPicture& picture, std::vector<unsigned char>& scratch,
                              std::string& why) {
  const std::size_t pixels = layout.PixelBytes();
  const std::size_t samples =
      static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
  scratch.assign(pixels + 2 * samples, 0);
  const FrameVerdict verdict = decoder.Decode(data, size, layout, scratch.data(), why);
  if (!IsKept(verdict)) return verdict;
  unsigned char* cb = scratch.data() + pixels;
  unsigned char* cr = cb + samples;
  BgrToFullRangePlanes(scratch.data(), layout.stride, layout.width, layout.height,
                       picture.Plane(0), cb, cr);
  ResampleChroma(cb, layout.width, layout.height, picture.Plane(1), picture.ChromaWidth(),
                 picture.ChromaHeight());
  ResampleChroma(cr, layout.width, layout.height, picture.Plane(2), picture.ChromaWidth(),
                 picture.ChromaHeight());
  return verdict;
}

}  // namespace

FrameVerdict DecodeYuvFrame(JpegFrameDecoder& decoder, const unsigned char* data,
                            std::size_t size, YuvPicture& picture,
                            std::vector<unsigned char>& scratch, std::string& why) {
  PictureLayout layout;
  const FrameVerdict header = decoder.ReadHeader(data, size, layout, why);
  if (header != FrameVerdict::Whole) return header;
  picture.Resize(layout.width, layout.height);
  FrameVerdict verdict;
  const bool planar = (layout.colorspace == TJCS_YCbCr || layout.colorspace == TJCS_GRAY) &&
                      layout.subsampling >= 0 && layout.subsampling < TJ_NUMSAMP;
  if (!planar) {
    verdict = DecodeThroughBgr(decoder, data, size, layout, picture, scratch, why);
  } else {
    verdict = DecodeYcc(decoder, data, size, layout, picture, scratch, why);
  }
  if (IsKept(verdict)) ToVideoRange(picture);
  return verdict;
}

}  // namespace Blob2Bmp
