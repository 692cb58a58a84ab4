#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_io.h"

// The order in which a recording's video parts give their frames: the merge writes the frames
// in it, and blob2bmp streams them in it without writing a merged file. One reader of the
// parts' frame tables serves both, so the film and the merged blob can never disagree.
//
// A blob is a sequence of frames, each an 8-byte little-endian length and that many bytes.
// A frame table is text: a header line naming the columns, then one line per frame, fields
// separated by ";". Its "ImageIndex" column orders the frames and its "ImageOffset" column
// gives the offset of the frame's length field in the part's blob. The first part's header
// names the columns for all parts; when it is missing or does not name both columns exactly,
// no part gives a frame. Of the current lines of the parts, the smallest index goes first, the
// earlier part on a tie. A part ends at the end of its table, at a line whose index or offset
// cannot be read, at a line longer than kMaxTableLineLength (a first header that long counts
// as missing), and at a frame that is not whole in its blob.

namespace Vorda {

// A real frame line is a few dozen bytes. The cap keeps a damaged table (a file of zeros, a
// huge file without a line end) from taking all the memory while one line is read.
inline constexpr std::size_t kMaxTableLineLength = 64 * 1024;

// The bytes in front of every frame's data: its length, little-endian.
inline constexpr std::size_t kFrameLengthFieldSize = 8;

// The text split at every separator: n separators give n + 1 fields, empty ones included.
std::vector<std::string> SplitFields(const std::string& text, char separator);

std::uint64_t ReadLittleEndian64(const char* bytes);

// Reads at least `least` and at most `most` bytes at `offset`. Returns how many arrived:
// fewer than `least` only at the end of the file or on an error.
std::size_t ReadAtLeast(Platform::File& file, char* data, std::size_t least, std::size_t most,
                        std::uint64_t offset);

// One video part's frame table while its frames are taken in order.
struct MergePart {
  std::ifstream supp;
  std::string line;                  // the frame table line read last
  std::vector<std::string> fields;   // that line split at ";"
  std::int32_t imageIndex = 0;
  std::int64_t imageOffset = 0;
  bool active = false;               // has a current frame not taken yet

  // Splits `line` and reads the two columns; a missing or unreadable one ends the part.
  void ParseFrameLine(std::size_t indexColumn, std::size_t offsetColumn);
};

struct VideoPartFiles {
  std::string blobPath;
  std::string suppPath;
};

// A frame at its turn: where its data lies and the table line that named it.
struct OrderedFrame {
  std::size_t part = 0;          // in the order the parts were given
  std::uint64_t offset = 0;      // of its length field in the part's blob
  std::uint64_t length = 0;      // of its data, which follows the length field
  // Its table line split at ";"; valid until the next call of Next().
  const std::vector<std::string>* fields = nullptr;

  std::uint64_t DataOffset() const { return offset + kFrameLengthFieldSize; }
};

class FrameOrder {
public:
  // Opens every part; a part whose table cannot be opened gives no frame, and one whose blob
  // cannot be opened ends at its first frame.
  explicit FrameOrder(const std::vector<VideoPartFiles>& parts);
  FrameOrder(const FrameOrder&) = delete;
  FrameOrder& operator=(const FrameOrder&) = delete;

  // The first part's header line, without its line end: empty when there is none (or it is
  // too long to be one).
  const std::string& Header() const { return m_header; }
  // Where the header names "ImageOffset", when it names both columns.
  std::optional<std::size_t> OffsetColumn() const;
  // The sizes of the part blobs that are regular files, when the parts were opened.
  std::uint64_t TotalBlobBytes() const { return m_totalBlobBytes; }

  // The next frame, nothing when no part has one left. Its length field has been read and
  // the frame fits in its part's blob as far as the blob's size when opened tells; whether
  // its data can still be read whole is for the caller to find out, and a frame that cannot
  // be ends its part (EndPart).
  std::optional<OrderedFrame> Next();

  // Whether the part's table ended at a line longer than kMaxTableLineLength: damaged.
  bool LineTooLong(std::size_t part) const { return m_sources[part].lineTooLong; }

  // The part's blob, for reading the data of its frames.
  Platform::File& Blob(std::size_t part) { return m_sources[part].blob; }

  // Reads the frame's data whole into `data`, which has room for the frame's length and
  // kFrameLengthFieldSize bytes more: the next frame's length field comes along when it
  // follows. False, and the frame's part ended, when the data cannot be read whole.
  bool ReadData(const OrderedFrame& frame, char* data);

  // The frame given last could not be read whole: the rest of its part cannot be trusted to
  // line up with its blob either.
  void EndPart(std::size_t part);

  // The 8 bytes at `offset` of the part's blob, read along with a frame's data: a part's next
  // frame usually follows its previous one, and then needs no read of its own.
  void KeepLengthField(std::size_t part, std::uint64_t offset, const char* field);

  // Closes every part's files.
  void Close();

private:
  struct Source {
    MergePart part;
    Platform::File blob;
    std::optional<std::uint64_t> blobSize;
    bool lineTooLong = false;
    bool kept = false;
    std::uint64_t keptOffset = 0;
    char keptField[kFrameLengthFieldSize] = {};
  };

  void ReadNextLine(Source& source);
  Source* NextSource();
  std::optional<std::uint64_t> FrameLength(Source& source);

  std::vector<Source> m_sources;
  std::string m_header;
  std::size_t m_indexColumn = 0;
  std::size_t m_offsetColumn = 0;
  bool m_hasColumns = false;
  std::uint64_t m_totalBlobBytes = 0;
  // The part whose frame was given last: it moves on to its next line when the next frame
  // is asked for, so the line given stays valid until then.
  std::optional<std::size_t> m_lastPart;
};

}  // namespace Vorda
