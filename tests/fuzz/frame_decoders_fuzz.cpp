// Frames one after another through the decoders that are reused from frame to frame: blob2bmp's
// (its BMP mode's header and full decode, its JPEG stream's check, its raw-picture stream's
// decode into planes) and the preview's. Each frame must
// get the verdict, with the same words, that it gets from a decoder that has had nothing
// before: a decoder that kept an earlier frame's tables would decode a frame without tables of
// its own (an abbreviated JPEG) by which frames came before it.
//
// Input: frames, each a two-byte big-endian length and that many bytes (the rest, when fewer
// are left).

#include <turbojpeg.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpeg_frame_decoder.h"
#include "preview/frame_picture.h"
#include "yuv_frame.h"
#include "yuv_picture.h"

namespace {

using Blob2Bmp::FrameVerdict;
using Blob2Bmp::JpegFrameDecoder;
using Bytes = std::vector<unsigned char>;

// Small bounds keep every input quick; a header may announce any picture.
constexpr std::uint64_t kMaxBmpBytes = 4u << 20;
constexpr std::uint64_t kMaxCoefficientBytes = 4u << 20;
// The preview's own bounds are larger: it is given only frames announcing a picture this small.
constexpr int kMaxPreviewSide = 1024;

std::vector<Bytes> Frames(const std::uint8_t* data, std::size_t size) {
  std::vector<Bytes> frames;
  std::size_t at = 0;
  while (at < size) {
    std::size_t length = data[at];
    if (at + 1 < size) length = length << 8 | data[at + 1];
    at += 2;
    if (at > size) at = size;
    const std::size_t end = at + length < size ? at + length : size;
    frames.emplace_back(data + at, data + end);
    at = end;
  }
  return frames;
}

struct Judged {
  FrameVerdict verdict;
  std::string why;
  bool operator==(const Judged& other) const {
    return verdict == other.verdict && why == other.why;
  }
};

Judged FullDecode(JpegFrameDecoder& decoder, const Bytes& frame) {
  Judged judged{FrameVerdict::Skipped, ""};
  Blob2Bmp::PictureLayout picture;
  judged.verdict = decoder.ReadHeader(frame.data(), frame.size(), picture, judged.why);
  if (judged.verdict != FrameVerdict::Whole) return judged;
  Bytes pixels(picture.PixelBytes());
  judged.verdict = decoder.Decode(frame.data(), frame.size(), picture, pixels.data(), judged.why);
  return judged;
}

Judged Check(JpegFrameDecoder& decoder, const Bytes& frame) {
  Judged judged{FrameVerdict::Skipped, ""};
  judged.verdict = decoder.Check(frame.data(), frame.size(), judged.why);
  return judged;
}

// The raw-picture stream keeps and skips what the BMP mode does, and what it keeps is a
// picture in video range, also once scaled to a film of another size.
void CheckPlanes(JpegFrameDecoder& decoder, const Bytes& frame, const Judged& alone) {
  Blob2Bmp::YuvPicture picture;
  Bytes scratch;
  std::string why;
  const FrameVerdict verdict =
      Blob2Bmp::DecodeYuvFrame(decoder, frame.data(), frame.size(), picture, scratch, why);
  if (verdict != alone.verdict) std::abort();
  if (!Blob2Bmp::IsKept(verdict)) return;
  Blob2Bmp::YuvPicture scaled;
  Blob2Bmp::ScalePicture(picture, scaled, 7, 5);
  for (const Blob2Bmp::YuvPicture* p : {&picture, &scaled}) {
    if (p->Size() != p->LumaBytes() + 2 * p->ChromaBytes()) std::abort();
    for (std::size_t i = 0; i < p->Size(); ++i) {
      const unsigned char top = i < p->LumaBytes() ? 235 : 240;
      if (p->Bytes()[i] < 16 || p->Bytes()[i] > top) std::abort();
    }
  }
}

bool SmallForThePreview(const Bytes& frame) {
  tjhandle handle = tjInitDecompress();
  if (handle == nullptr) std::abort();
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  const bool read = tjDecompressHeader3(handle, frame.data(),
                                        static_cast<unsigned long>(frame.size()), &width, &height,
                                        &subsampling, &colorspace) == 0;
  tjDestroy(handle);
  return !read || (width <= kMaxPreviewSide && height <= kMaxPreviewSide);
}

Vorda::FramePicture Preview(std::size_t position, const Bytes& frame) {
  return Vorda::DecodeFrameData(position, frame.data(), frame.size(), 64, 64);
}

bool Same(const Vorda::FramePicture& a, const Vorda::FramePicture& b) {
  return a.problem == b.problem && a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<Bytes> frames = Frames(data, size);
  JpegFrameDecoder full(kMaxBmpBytes, kMaxCoefficientBytes);
  JpegFrameDecoder check(kMaxBmpBytes, kMaxCoefficientBytes);
  JpegFrameDecoder planes(kMaxBmpBytes, kMaxCoefficientBytes);
  if (!full.Ready() || !check.Ready() || !planes.Ready()) std::abort();
  std::vector<Vorda::FramePicture> previews;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    JpegFrameDecoder fresh(kMaxBmpBytes, kMaxCoefficientBytes);
    const Judged alone = FullDecode(fresh, frames[i]);
    if (!(FullDecode(full, frames[i]) == alone)) std::abort();
    if (!(Check(check, frames[i]) == alone)) std::abort();
    CheckPlanes(planes, frames[i], alone);
    if (SmallForThePreview(frames[i])) previews.push_back(Preview(i, frames[i]));
  }
  // The preview's frames again, last first: each follows another frame than before.
  std::size_t shown = previews.size();
  for (std::size_t i = frames.size(); i-- > 0;) {
    if (!SmallForThePreview(frames[i])) continue;
    if (!Same(Preview(i, frames[i]), previews[--shown])) std::abort();
  }
  return 0;
}
