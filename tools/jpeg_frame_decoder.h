#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "video/jpeg_decode_need.h"

// Whether blob2bmp keeps a frame, decided in one place for both of its modes: the BMP files
// keep what the full decode makes of a frame, and the JPEG stream must keep exactly the same
// frames without paying for a full-size decode of each.

namespace Blob2Bmp {

enum class FrameVerdict {
  Whole,    // decodes cleanly: kept
  Damaged,  // decodes with a warning (the library fills what it cannot read): kept anyway
  Skipped,  // empty, not a JPEG image, a picture too large, or cannot be decoded: left out
};

// A BMP file's headers: the file header and the BITMAPINFOHEADER.
inline constexpr std::size_t kBmpHeaderBytes = 14 + 40;

inline bool IsKept(FrameVerdict verdict) { return verdict != FrameVerdict::Skipped; }

// The picture a frame's header announces, laid out as a BMP's pixel array: bottom-up BGR rows
// padded to four bytes.
struct PictureLayout {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  // How the frame itself holds the picture (TJSAMP_* and TJCS_*), for a decode into planes.
  int subsampling = 0;
  int colorspace = 0;
  std::size_t PixelBytes() const { return stride * static_cast<std::size_t>(height); }
};

// One TurboJPEG decompressor, for one thread. Every verdict but Whole comes with `why`, the end
// of the frame's message ("is damaged and written anyway: ..."). Each frame is judged on its
// own, whatever frames the decoder had before: none leaves its tables behind for the next.
class JpegFrameDecoder {
public:
  // A picture whose BMP file (pixels and headers) would be larger than maxBmpBytes is
  // skipped: a JPEG header may announce 65535 x 65535. So is a frame in several scans whose
  // coefficients would take more than maxCoefficientBytes (video/jpeg_decode_need.h), which
  // the library would allocate on top of the picture, even for the eighth Check decodes.
  explicit JpegFrameDecoder(std::uint64_t maxBmpBytes,
                            std::uint64_t maxCoefficientBytes = Vorda::kMaxJpegCoefficientBytes);
  ~JpegFrameDecoder();
  JpegFrameDecoder(const JpegFrameDecoder&) = delete;
  JpegFrameDecoder& operator=(const JpegFrameDecoder&) = delete;

  // False when the library could not start a decompressor; `StartFailure` says so and why.
  bool Ready() const { return m_handle != nullptr; }
  static std::string StartFailure();

  // The first step of the BMP mode: Whole with the picture's layout, or Skipped. A frame read
  // as Whole is then decoded by Decode, which ends it.
  FrameVerdict ReadHeader(const unsigned char* data, std::size_t size, PictureLayout& picture,
                          std::string& why);

  // Decodes the frame at full size into `pixels` (picture.PixelBytes() bytes, laid out as
  // ReadHeader said); the padding bytes are left as they are.
  FrameVerdict Decode(const unsigned char* data, std::size_t size, const PictureLayout& picture,
                      unsigned char* pixels, std::string& why);

  // Decodes the frame at full size into its own planes as the frame holds them (Y, then Cb and
  // Cr unless it is grey), each laid out at the width and height tjPlaneWidth/tjPlaneHeight
  // give for picture.subsampling, without colour conversion. Only for a frame in YCbCr or
  // grey; the verdict is the one Decode gives.
  FrameVerdict DecodePlanes(const unsigned char* data, std::size_t size,
                            const PictureLayout& picture, unsigned char* const planes[3],
                            std::string& why);

  // The verdict ReadHeader and Decode give, without keeping the picture. A frame is decoded at
  // an eighth of its size, which reads every scan and every coefficient as the full decode
  // does; only a frame that does not decode cleanly there is decoded at full size as well,
  // so a damaged frame's verdict and message are those of the full decode.
  FrameVerdict Check(const unsigned char* data, std::size_t size, std::string& why);

private:
  void RenewHandle();
  FrameVerdict Decoded(int status, std::string& why);

  void* m_handle;
  std::uint64_t m_maxBmpBytes;
  std::uint64_t m_maxCoefficientBytes;
  std::vector<unsigned char> m_small;
};

}  // namespace Blob2Bmp
