#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_io.h"

// Reading a merged camera blob frame by frame, for both of blob2bmp's modes: the same frames
// and the same end at damage, whether they become BMP files or a JPEG stream.

namespace Blob2Bmp {

// Empty frames one after another that end the reading as damage. A frame without data is
// skipped like any frame that cannot be decoded; a run of them is what zeroed storage looks
// like, and on a source that never ends (a device file) it would go on for ever.
inline constexpr std::uint64_t kMaxEmptyFramesInRow = 16;

struct Frame {
  std::uint64_t index = 0;   // 1-based position in the blob
  std::uint64_t offset = 0;  // of its length field
  std::size_t size = 0;
  std::vector<unsigned char> data;  // keeps its capacity from frame to frame
};

// "frame 3 of the blob (offset 1234, 5678 bytes)", how the messages name a frame.
std::string DescribeBlobFrame(const Frame& frame);

// Whether each length field in turn can be believed. Counting ahead and reading must judge
// alike, or the total of the progress lines would differ from the frames handed on.
class LengthJudge {
public:
  enum class Verdict { Frame, TooLarge, BeyondEnd, EmptyRun };

  explicit LengthJudge(std::uint64_t maxFrameBytes) : m_maxFrameBytes(maxFrameBytes) {}

  Verdict Judge(std::uint64_t length, std::uint64_t remaining);

private:
  std::uint64_t m_maxFrameBytes;
  std::uint64_t m_emptyInRow = 0;
};

// The complete frames of a blob of fileSize bytes, up to its first damage, from the length
// fields alone: one small read per frame, so counting a long blob takes moments. nullopt when
// the blob cannot be read this way.
std::optional<std::uint64_t> CountFrames(Vorda::Platform::File& blob, std::uint64_t fileSize,
                                         std::uint64_t maxFrameBytes);

// Reads a blob from its start until its end or its first damage. Every frame moves the reading
// on by at least its length field, and a source that never ends meets either a frame too
// large, a run of empty frames, or frames worth decoding.
class BlobReader {
public:
  // fileSize is nullopt when the blob is not a regular file and its end is only known on
  // reaching it.
  BlobReader(Vorda::Platform::File& blob, std::string path,
             std::optional<std::uint64_t> fileSize, std::uint64_t maxFrameBytes);

  // The next frame's length field: true with frame.index, .offset and .size set; false at
  // the end of the blob or at damage, when Problem() says which.
  bool NextFrame(Frame& frame);
  // The data of the frame NextFrame gave, into frame.data; false when it cannot be read whole.
  bool ReadData(Frame& frame);

  // Why the reading ended: empty when the blob was read to its end.
  const std::string& Problem() const { return m_problem; }

private:
  Vorda::Platform::File& m_blob;
  std::string m_path;
  std::optional<std::uint64_t> m_fileSize;
  LengthJudge m_judge;
  std::uint64_t m_index = 0;
  std::uint64_t m_offset = 0;
  std::string m_problem;
};

}  // namespace Blob2Bmp
