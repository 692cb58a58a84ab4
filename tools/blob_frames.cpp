/*
 * Walks a blob as a chain of frames, each a little-endian length field followed by that many bytes
 * of data. CountFrames hops from field to field with positioned reads, while BlobReader moves
 * forward through the file and so also works without a known size. For BlobReader, each successful
 * NextFrame must be followed by ReadData, which leaves the file at the next length field. Both put
 * every length to a LengthJudge, so with the same limit and an unchanged file of known size the
 * count ends where the reader stops.
 */
#include "blob_frames.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <utility>

#include "blob2bmp_report.h"
#include "video/frame_order.h"

namespace Blob2Bmp {
namespace {

using Vorda::Platform::File;
using Vorda::kFrameLengthFieldSize;

// Reads until `size` bytes arrived or the file ended. Returns the bytes read, or -1.
long long ReadFully(File& file, unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // One read may deliver less than asked, as pipes do, so only a count of zero is taken as the
    // end. Callers can therefore treat a short total as the end of the input.
    const long long count = file.Read(data + done, size - done);
    if (count < 0) return -1;
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return static_cast<long long>(done);
}

// Reads exactly `size` bytes at `offset`. Returns the bytes read, or -1.
long long ReadFullyAt(File& file, unsigned char* data, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const long long count = file.ReadAt(data + done, size - done, offset + done);
    if (count < 0) return -1;
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return static_cast<long long>(done);
}

std::uint64_t Remaining(std::uint64_t fileSize, std::uint64_t offset) {
  // The clamp keeps the unsigned subtraction from wrapping: with a size of 100 and an offset of
  // 104 the result is 0, not a huge number.
  return fileSize - std::min(fileSize, offset);
}

using LengthField = std::array<unsigned char, kFrameLengthFieldSize>;

std::uint64_t LittleEndian64(const LengthField& field) {
  return Vorda::ReadLittleEndian64(reinterpret_cast<const char*>(field.data()));
}

// Reads frame.size bytes into frame.data. Returns the bytes read, or -1. The buffer grows with
// the data that actually arrives: from a source of unknown size a length field may promise far
// more than ever comes, and that must not be allocated up front.
long long ReadFrameData(File& blob, Frame& frame) {
  constexpr std::size_t kFirstPiece = 1u << 20;
  std::size_t done = 0;
  while (done < frame.size) {
    // The pieces double with what has arrived: a frame of 5 MiB is read as 1, 1, 2 and 1 MiB. A
    // false length thus costs at most one piece more than the data received.
    const std::size_t piece = std::min(frame.size - done, std::max(done, kFirstPiece));
    // The buffer only grows, so a reused Frame may hold bytes of an earlier, larger frame at its
    // end; frame.size, not data.size(), tells how much is valid.
    if (frame.data.size() < done + piece) frame.data.resize(done + piece);
    const long long got = ReadFully(blob, frame.data.data() + done, piece);
    if (got < 0) return -1;
    done += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < piece) break;
  }
  return static_cast<long long>(done);
}

}  // namespace

std::string DescribeBlobFrame(const Frame& frame) {
  // The offset is that of the length field, not of the first data byte after it.
  return "frame " + std::to_string(frame.index) + " of the blob (offset " +
         std::to_string(frame.offset) + ", " + std::to_string(frame.size) + " bytes)";
}

LengthJudge::Verdict LengthJudge::Judge(std::uint64_t length, std::uint64_t remaining) {
  // The limit itself is still allowed. This test comes before the one against the remaining bytes,
  // so an absurd length is called damage even where it also runs past the end.
  if (length > m_maxFrameBytes) return Verdict::TooLarge;
  if (length > remaining) return Verdict::BeyondEnd;
  if (length > 0) {
    m_emptyInRow = 0;
    return Verdict::Frame;
  }
  // Empty frames pass until the run reaches the limit: were it 3, the first two would be frames
  // and the third would end the reading. Any accepted frame with data starts the count again.
  return ++m_emptyInRow >= kMaxEmptyFramesInRow ? Verdict::EmptyRun : Verdict::Frame;
}

std::optional<std::uint64_t> CountFrames(File& blob, std::uint64_t fileSize,
                                         std::uint64_t maxFrameBytes) {
  // Only the length fields are wanted; read-ahead of the frames between them would be wasted.
  blob.ExpectScatteredReading();
  LengthJudge judge(maxFrameBytes);
  std::uint64_t frames = 0;
  for (std::uint64_t offset = 0; offset < fileSize;) {
    LengthField lengthField{};
    const long long got = ReadFullyAt(blob, lengthField.data(), lengthField.size(), offset);
    // A failed read gives no count at all, whereas damage or a cut-off field further down keeps
    // the frames counted so far.
    if (got < 0) return std::nullopt;
    if (got < static_cast<long long>(kFrameLengthFieldSize)) break;
    const std::uint64_t length = LittleEndian64(lengthField);
    const std::uint64_t dataOffset = offset + kFrameLengthFieldSize;
    if (judge.Judge(length, Remaining(fileSize, dataOffset)) != LengthJudge::Verdict::Frame)
      break;
    ++frames;
    // The judged length fits into the remaining bytes, so this sum cannot wrap. Even an empty
    // frame moves the offset on by its length field, so the loop ends.
    offset = dataOffset + length;
  }
  return frames;
}

BlobReader::BlobReader(File& blob, std::string path, std::optional<std::uint64_t> fileSize,
                       std::uint64_t maxFrameBytes)
    : m_blob(blob), m_path(std::move(path)), m_fileSize(fileSize), m_judge(maxFrameBytes) {
  if (m_fileSize) m_blob.ExpectSequentialReading();
}

bool BlobReader::NextFrame(Frame& frame) {
  // Frames are numbered from 1, and the number is taken before the read so that messages about a
  // failed frame can name it.
  const std::uint64_t index = ++m_index;
  const std::uint64_t offset = m_offset;
  LengthField lengthField{};
  const long long got = ReadFully(m_blob, lengthField.data(), lengthField.size());
  if (got < 0) {
    m_problem = "cannot read " + Quoted(m_path) + ": " + ErrnoText(errno);
    return false;
  }
  // Nothing left at a frame boundary is the normal end, so no problem is recorded; callers tell it
  // from a failure by asking for the problem.
  if (got == 0) return false;
  const std::string where =
      "frame " + std::to_string(index) + " at offset " + std::to_string(offset);
  if (got < static_cast<long long>(kFrameLengthFieldSize)) {
    m_problem = Quoted(m_path) + " is truncated: it ends inside the length field of " + where;
    return false;
  }

  const std::uint64_t length = LittleEndian64(lengthField);
  const std::uint64_t dataOffset = offset + kFrameLengthFieldSize;
  // Without a known size only the frame size limit can be judged here; a short frame shows
  // when its data runs out.
  const std::uint64_t remaining = m_fileSize ? Remaining(*m_fileSize, dataOffset)
                                             : std::numeric_limits<std::uint64_t>::max();
  switch (m_judge.Judge(length, remaining)) {
    case LengthJudge::Verdict::TooLarge:
      m_problem = Quoted(m_path) + " is damaged: " + where + " claims " +
                  std::to_string(length) + " bytes, more than any frame can be";
      return false;
    case LengthJudge::Verdict::BeyondEnd:
      m_problem = Quoted(m_path) + " is truncated: " + where + " needs " +
                  std::to_string(length) + " bytes but only " + std::to_string(remaining) +
                  " remain";
      return false;
    case LengthJudge::Verdict::EmptyRun: {
      // With a limit of 3 and an empty frame 7 completing the run, it began at 7 - 2 = 5. Empty
      // frames consist of their length fields alone, so the run's first offset lies two field
      // sizes back.
      const std::uint64_t runStart = index - (kMaxEmptyFramesInRow - 1);
      m_problem = Quoted(m_path) + " is damaged: frames " + std::to_string(runStart) + " to " +
                  std::to_string(index) + " (offsets " +
                  std::to_string(offset - (kMaxEmptyFramesInRow - 1) * kFrameLengthFieldSize) +
                  " to " + std::to_string(offset) + ") are all empty; nothing after them is read";
      return false;
    }
    case LengthJudge::Verdict::Frame:
      break;
  }
  // The frame is filled in only once its length is accepted; after a false return it still
  // describes the previous one.
  frame.index = index;
  frame.offset = offset;
  frame.size = static_cast<std::size_t>(length);
  // This moves only the bookkeeping: the file still stands at the frame's data. Calling NextFrame
  // again without ReadData would take those bytes for a length field.
  m_offset = dataOffset + length;
  return true;
}

bool BlobReader::ReadData(Frame& frame) {
  const long long read = ReadFrameData(m_blob, frame);
  if (read < 0) {
    m_problem = "cannot read " + Quoted(m_path) + ": " + ErrnoText(errno);
    return false;
  }
  // Reached when the size was unknown, as NextFrame could not compare the length with it, or when
  // the file shrank after its size was taken.
  if (static_cast<std::uint64_t>(read) < frame.size) {
    m_problem = Quoted(m_path) + " is truncated: frame " + std::to_string(frame.index) +
                " at offset " + std::to_string(frame.offset) + " needs " +
                std::to_string(frame.size) + " bytes but only " + std::to_string(read) +
                " remain";
    return false;
  }
  return true;
}

}  // namespace Blob2Bmp
