#include "preview/frame_picture.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <turbojpeg.h>

#include "video/jpeg_decode_need.h"

namespace Vorda {

namespace {

// A damaged progressive frame could otherwise keep the decoder busy for minutes.
constexpr int kDecodeFlags = TJFLAG_LIMITSCANS;

// A header may announce 65535 x 65535; even an eighth of that would be 200 MB of pixels.
constexpr std::uint64_t kMaxPictureBytes = 64ull * 1024 * 1024;

// A decompressor of its own for every frame. A handle keeps the tables of the last frame it
// read, so a frame that brings none (an abbreviated JPEG) would be shown or refused by which
// frame the slider passed before. A handle that reported an error could not be trusted with
// the next frame either: in the Windows build it went on failing every later frame with the
// damaged one's error.
class FrameDecompressor {
public:
  FrameDecompressor() : m_handle(tjInitDecompress()) {}
  ~FrameDecompressor() {
    if (m_handle != nullptr) tjDestroy(m_handle);
  }
  FrameDecompressor(const FrameDecompressor&) = delete;
  FrameDecompressor& operator=(const FrameDecompressor&) = delete;

  tjhandle Handle() { return m_handle; }

private:
  tjhandle m_handle;
};

// Positions count from 0 but the message counts from 1: position 0 is reported as "Frame 1".
FramePicture Problem(std::size_t position, const std::string& what) {
  FramePicture picture;
  picture.problem = "Frame " + std::to_string(position + 1) + " " + what;
  return picture;
}

std::string SystemError(int error) { return std::strerror(error); }

}  // namespace

// Slots go by blob index alone and an open file is reused without comparing its path, so one
// object must serve one blob list. A file that failed to open is tried again on the next call.
Platform::File& FrameBlobFiles::Open(const std::vector<std::string>& blobs, std::size_t blob) {
  if (m_files.size() < blobs.size()) m_files.resize(blobs.size());
  Platform::File& file = m_files[blob];
  if (!file.IsOpen()) {
    file = Platform::File::OpenForReading(blobs[blob]);
    if (file.IsOpen()) file.ExpectScatteredReading();
  }
  return file;
}

// Picks the largest decoder scale that fits both limits, whatever the order of the factors. A
// 1080x2400 frame for 400x800 gives 405x900 at 3/8, too large, so 1/4 is taken: 270x600. When none
// fits, the smallest size is returned, which still exceeds a limit.
PictureSize FittedDecodeSize(int width, int height, int maxWidth, int maxHeight) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  PictureSize best{width, height};
  bool fits = false;
  PictureSize smallest{width, height};
  for (int i = 0; i < count; ++i) {
    const tjscalingfactor factor = factors[i];
    // Larger than the frame itself would only cost memory: the caller scales anyway.
    if (factor.num > factor.denom) continue;
    const PictureSize size{TJSCALED(width, factor), TJSCALED(height, factor)};
    if (size.width <= smallest.width && size.height <= smallest.height) smallest = size;
    if (size.width > maxWidth || size.height > maxHeight) continue;
    if (!fits || size.width > best.width || size.height > best.height) {
      best = size;
      fits = true;
    }
  }
  return fits ? best : smallest;
}

FramePicture DecodeFramePicture(const RecordFrames& frames, std::size_t position, int maxWidth,
                                int maxHeight) {
  // These files live for this call only, so each frame opens its blob anew; share a FrameBlobFiles
  // to decode many.
  FrameBlobFiles files;
  return DecodeFramePicture(frames, position, maxWidth, maxHeight, files);
}

FramePicture DecodeFramePicture(const RecordFrames& frames, std::size_t position, int maxWidth,
                                int maxHeight, FrameBlobFiles& files) {
  if (position >= frames.frames.size()) {
    return Problem(position, "is not in the recording, which has " +
                                 std::to_string(frames.frames.size()) + " frames");
  }
  const RecordFrame& frame = frames.frames[position];
  if (frame.blob >= frames.blobs.size()) return Problem(position, "has no blob to be read from");
  const std::string& blobPath = frames.blobs[frame.blob];
  if (frame.length == 0) return Problem(position, "is empty");
  if (frame.length > kMaxPreviewFrameBytes) {
    return Problem(position, "is " + std::to_string(frame.length) +
                                 " bytes long, too long for a picture; its blob is damaged");
  }

  Platform::File& file = files.Open(frames.blobs, frame.blob);
  if (!file.IsOpen()) {
    return Problem(position, "cannot be read: " + blobPath + ": " + SystemError(errno));
  }
  std::vector<unsigned char> data(static_cast<std::size_t>(frame.length));
  const std::size_t got = ReadAtLeast(file, reinterpret_cast<char*>(data.data()), data.size(),
                                      data.size(), frame.dataOffset);
  if (got < data.size()) {
    return Problem(position, "is cut short: " + blobPath + " ends within its " +
                                 std::to_string(frame.length) + " bytes");
  }

  return DecodeFrameData(position, data.data(), data.size(), maxWidth, maxHeight);
}

FramePicture DecodeFrameData(std::size_t position, const unsigned char* data, std::size_t size,
                             int maxWidth, int maxHeight) {
  FrameDecompressor decoder;
  if (decoder.Handle() == nullptr) {
    return Problem(position, std::string("cannot be decoded: ") + tjGetErrorStr2(nullptr));
  }
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  const auto length = static_cast<unsigned long>(size);
  if (tjDecompressHeader3(decoder.Handle(), data, length, &width, &height, &subsampling,
                          &colorspace) != 0) {
    return Problem(position,
                   std::string("cannot be decoded: ") + tjGetErrorStr2(decoder.Handle()));
  }
  const PictureSize fitted = FittedDecodeSize(width, height, maxWidth, maxHeight);
  const std::uint64_t pictureBytes =
      std::uint64_t(fitted.width) * std::uint64_t(fitted.height) * 3;
  if (width <= 0 || height <= 0 || pictureBytes > kMaxPictureBytes) {
    return Problem(position, "announces a " + std::to_string(width) + "x" +
                                 std::to_string(height) + " picture, too large to show");
  }
  // Scaling down spares the picture, not the coefficients the library allocates first.
  std::string unread;
  const std::optional<JpegDecodeNeed> need = ReadJpegDecodeNeed(data, size, unread);
  if (!need) return Problem(position, "cannot be decoded: " + unread);
  if (need->coefficientBytes > kMaxJpegCoefficientBytes) {
    return Problem(position, "announces " + DescribeJpegDecodeNeed(*need) + ", too much to show");
  }

  FramePicture picture;
  picture.width = fitted.width;
  picture.height = fitted.height;
  picture.rgb.resize(static_cast<std::size_t>(pictureBytes));
  if (tjDecompress2(decoder.Handle(), data, length, picture.rgb.data(), fitted.width, 0,
                    fitted.height, TJPF_RGB, kDecodeFlags) != 0) {
    // A damaged frame the library filled in is still worth seeing.
    if (tjGetErrorCode(decoder.Handle()) != TJERR_WARNING) {
      return Problem(position, std::string("cannot be decoded: ") +
                                   tjGetErrorStr2(decoder.Handle()));
    }
  }
  return picture;
}

}  // namespace Vorda
