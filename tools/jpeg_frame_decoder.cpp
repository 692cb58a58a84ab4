#include "jpeg_frame_decoder.h"

#include <optional>

#include <turbojpeg.h>

#include "video/jpeg_decode_need.h"

namespace Blob2Bmp {
namespace {

// Bottom-up rows are a BMP's own order. LIMITSCANS keeps a damaged progressive frame from
// occupying a core for minutes; it ends such a frame by the number of its scans, whatever the
// size it is decoded at.
constexpr int kDecodeFlags = TJFLAG_BOTTOMUP | TJFLAG_LIMITSCANS;

constexpr tjscalingfactor kEighth{1, 8};

tjhandle Handle(void* handle) { return static_cast<tjhandle>(handle); }

}  // namespace

JpegFrameDecoder::JpegFrameDecoder(std::uint64_t maxBmpBytes, std::uint64_t maxCoefficientBytes)
    : m_handle(tjInitDecompress()),
      m_maxBmpBytes(maxBmpBytes),
      m_maxCoefficientBytes(maxCoefficientBytes) {}

JpegFrameDecoder::~JpegFrameDecoder() {
  if (m_handle != nullptr) tjDestroy(Handle(m_handle));
}

std::string JpegFrameDecoder::StartFailure() {
  return std::string("cannot start the JPEG decoder: ") + tjGetErrorStr2(nullptr);
}

// Every frame ends with a handle of its own. A handle keeps the tables of the last frame it
// read, and a frame that brings none (an abbreviated JPEG) would be decoded with another
// frame's tables or skipped, by whichever frame this decoder's thread happened to read before.
// A handle that reported a damaged frame is not trusted either: in the Windows build it went on
// failing every later frame with the damaged one's error (its error exit jumps out of the
// decoder, which leaves the handle's state behind there).
void JpegFrameDecoder::RenewHandle() {
  if (m_handle != nullptr) tjDestroy(Handle(m_handle));
  m_handle = tjInitDecompress();
}

FrameVerdict JpegFrameDecoder::ReadHeader(const unsigned char* data, std::size_t size,
                                          PictureLayout& picture, std::string& why) {
  if (size == 0) {
    why = "is empty and is skipped";
    return FrameVerdict::Skipped;
  }
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(Handle(m_handle), data, static_cast<unsigned long>(size), &width,
                          &height, &subsampling, &colorspace) != 0) {
    why = std::string("is not a readable JPEG image and is skipped: ") +
          tjGetErrorStr2(Handle(m_handle));
    RenewHandle();
    return FrameVerdict::Skipped;
  }
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
  const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(height);
  if (width <= 0 || height <= 0 || pixelBytes + kBmpHeaderBytes > m_maxBmpBytes) {
    why = "announces a " + std::to_string(width) + "x" + std::to_string(height) +
          " picture, too large; it is skipped";
    RenewHandle();
    return FrameVerdict::Skipped;
  }
  // The library would allocate the coefficients as soon as it starts decoding, at any scale.
  std::string unread;
  const std::optional<Vorda::JpegDecodeNeed> need = Vorda::ReadJpegDecodeNeed(data, size, unread);
  if (!need) {
    why = "is not a readable JPEG image and is skipped: " + unread;
    RenewHandle();
    return FrameVerdict::Skipped;
  }
  if (need->coefficientBytes > m_maxCoefficientBytes) {
    why = "announces " + Vorda::DescribeJpegDecodeNeed(*need) + ", too much; it is skipped";
    RenewHandle();
    return FrameVerdict::Skipped;
  }
  picture.width = width;
  picture.height = height;
  picture.subsampling = subsampling;
  picture.colorspace = colorspace;
  picture.stride = static_cast<std::size_t>(stride);
  return FrameVerdict::Whole;
}

FrameVerdict JpegFrameDecoder::Decoded(int status, std::string& why) {
  if (status == 0) {
    RenewHandle();
    return FrameVerdict::Whole;
  }
  const bool warning = tjGetErrorCode(Handle(m_handle)) == TJERR_WARNING;
  why = std::string(warning ? "is damaged and written anyway: "
                            : "cannot be decoded and is skipped: ") +
        tjGetErrorStr2(Handle(m_handle));
  RenewHandle();
  return warning ? FrameVerdict::Damaged : FrameVerdict::Skipped;
}

FrameVerdict JpegFrameDecoder::Decode(const unsigned char* data, std::size_t size,
                                      const PictureLayout& picture, unsigned char* pixels,
                                      std::string& why) {
  return Decoded(tjDecompress2(Handle(m_handle), data, static_cast<unsigned long>(size), pixels,
                               picture.width, static_cast<int>(picture.stride), picture.height,
                               TJPF_BGR, kDecodeFlags),
                 why);
}

FrameVerdict JpegFrameDecoder::DecodePlanes(const unsigned char* data, std::size_t size,
                                            const PictureLayout& picture,
                                            unsigned char* const planes[3], std::string& why) {
  // Planes are written top-down whatever the flag says; only the scan limit matters here.
  unsigned char* dstPlanes[3] = {planes[0], planes[1], planes[2]};
  return Decoded(tjDecompressToYUVPlanes(Handle(m_handle), data, static_cast<unsigned long>(size),
                                         dstPlanes, picture.width, nullptr, picture.height,
                                         TJFLAG_LIMITSCANS),
                 why);
}

FrameVerdict JpegFrameDecoder::Check(const unsigned char* data, std::size_t size,
                                     std::string& why) {
  PictureLayout picture;
  if (const FrameVerdict verdict = ReadHeader(data, size, picture, why);
      verdict != FrameVerdict::Whole)
    return verdict;
  // TurboJPEG picks the largest scale whose picture fits the size asked for, so the rows
  // written never exceed this buffer (a picture of a few pixels is decoded as it is).
  const int width = TJSCALED(picture.width, kEighth);
  const int height = TJSCALED(picture.height, kEighth);
  m_small.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
  if (tjDecompress2(Handle(m_handle), data, static_cast<unsigned long>(size), m_small.data(),
                    width, 0, height, TJPF_BGR, kDecodeFlags) == 0) {
    RenewHandle();
    return FrameVerdict::Whole;
  }
  RenewHandle();
  // Rare, and the full decode is what the BMP files go by.
  std::vector<unsigned char> pixels(picture.PixelBytes());
  return Decode(data, size, picture, pixels.data(), why);
}

}  // namespace Blob2Bmp
