#include "video/merge_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "bridge/progress_words.h"
#include "platform/file_io.h"

namespace Vorda {

namespace {

// One buffer of this size serves the whole merge: frames are copied through it in pieces,
// so memory stays flat whatever the frame sizes and the number of frames.
constexpr std::size_t kCopyBufferSize = 2 * 1024 * 1024;
constexpr std::size_t kLengthFieldSize = kFrameLengthFieldSize;
// Frames are written out once this much has collected behind them. Few enough writes per
// frame, and the bytes are still in the processor's cache when they are written: waiting
// for a full copy buffer made the merge markedly slower and very uneven (bench/README.md).
constexpr std::size_t kWriteOutSize = 512 * 1024;
// Table lines wait for their frames to reach the blob; past this much text the blob is
// written out early, so tiny frames cannot make the waiting lines grow without bound.
constexpr std::size_t kPendingLinesLimit = 64 * 1024;

void AppendJoined(std::string& text, const std::vector<std::string>& fields, char separator,
                  std::size_t replacedField, const std::string& replacement) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) text += separator;
    text += i == replacedField ? replacement : fields[i];
  }
}

// The merge's files are read and written through descriptors rather than streams: a
// positioned read needs no seek and lands straight in the copy buffer. System calls are what
// the merge spends beyond cat's copying (bench/README.md, "Merge"), so a frame typically
// costs one read, which also fetches the next frame's length field, and a share of one write.
// The merged table goes through a descriptor too: a stream keeps bytes it could not write and
// writes them again when it is flushed or closed, after the files were cut back to a
// matching pair.
using Platform::File;

// Returns 0 when every byte was written, else the error of the write that failed; bytes
// written before it stay in the file.
int WriteAll(File& file, const char* data, std::size_t size) {
  while (size > 0) {
    const long long put = file.Write(data, size);
    if (put < 0) return errno;
    // Not to be seen for a regular file; taken as a failure rather than a reason to spin.
    if (put == 0) return EIO;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

// The merged blob and table. Frames collect in the copy buffer and go out a few at a time;
// their table lines wait until the frames they point at are in the file, so the table on
// disk only ever points at whole frames, even while the merge runs. Whatever fails, the two
// files are cut back to the last table line that reached the disk whole and the frames it
// points at, and nothing more is written.
class MergedOutput {
public:
  enum class Whole { Pages, All };

  MergedOutput(File blob, File table)
      : m_blob(std::move(blob)), m_table(std::move(table)) {}

  // The merge's one large allocation, so the likeliest to fail. Asked for without an
  // exception, it fails alike under every allocator: AddressSanitizer's, told to refuse
  // large requests, ends the program where a throwing one fails.
  bool AllocateBuffer() {
    m_buffer.reset(new (std::nothrow) char[kCopyBufferSize]);
    return m_buffer != nullptr;
  }

  std::uint64_t Size() const { return m_written + m_fill; }
  bool Failed() const { return m_error != 0; }
  int Error() const { return m_error; }
  // The frames the table on disk points at.
  std::uint64_t Frames() const { return m_frames; }

  char* Tail() { return m_buffer.get() + m_fill; }
  std::size_t Room() const { return kCopyBufferSize - m_fill; }
  void Commit(std::size_t size) { m_fill += size; }

  // The header goes out at once: a table that lost it must not count as merged.
  bool WriteHeader(const std::string& header) {
    const std::string text = header + std::string(Platform::kTextLineEnd);
    if (const int error = WriteAll(m_table, text.data(), text.size())) {
      Fail(error);
      return false;
    }
    m_tableSize = text.size();
    return true;
  }

  // The line of the frame that ends at Size().
  void AddLine(const std::string& line) {
    m_pendingLines += line;
    m_pendingLines += Platform::kTextLineEnd;
    m_pendingEnds.push_back({m_pendingLines.size(), Size()});
    if (m_pendingLines.size() >= kPendingLinesLimit) {
      Flush(Whole::All);
    } else if (m_fill >= kWriteOutSize) {
      Flush(Whole::Pages);
    }
  }

  // Writes the buffered bytes, then the lines of the frames now whole in the file. Whole
  // pages only, unless asked for all: the rest of a page waits in the buffer, so the file
  // grows by whole pages (unaligned writes made the merge markedly slower), and it is only
  // ever a few KB.
  bool Flush(Whole whole) {
    if (Failed()) return false;
    std::size_t out = m_fill;
    if (whole == Whole::Pages) {
      const std::uint64_t end = (m_written + m_fill) / kPageSize * kPageSize;
      out = end > m_written ? static_cast<std::size_t>(end - m_written) : 0;
    }
    if (const int error = WriteAll(m_blob, m_buffer.get(), out)) {
      Fail(error);
      return false;
    }
    m_written += out;
    m_fill -= out;
    if (m_fill > 0) std::memmove(m_buffer.get(), m_buffer.get() + out, m_fill);

    std::size_t lines = 0;
    while (lines < m_pendingEnds.size() && m_pendingEnds[lines].frameEnd <= m_written) ++lines;
    if (lines == 0) return true;
    const PendingEnd last = m_pendingEnds[lines - 1];
    if (const int error = WriteAll(m_table, m_pendingLines.data(), last.textEnd)) {
      Fail(error);
      return false;
    }
    m_tableSize += last.textEnd;
    m_safeSize = last.frameEnd;
    m_frames += lines;
    m_pendingLines.erase(0, last.textEnd);
    m_pendingEnds.erase(m_pendingEnds.begin(), m_pendingEnds.begin() + lines);
    for (PendingEnd& end : m_pendingEnds) end.textEnd -= last.textEnd;
    return true;
  }

  // Drops everything after `size`, so a frame that could not be copied whole leaves no trace.
  void CutBackTo(std::uint64_t size) {
    if (size >= m_written) {
      m_fill = static_cast<std::size_t>(size - m_written);
      return;
    }
    m_fill = 0;
    m_blob.CutTo(size);
    m_written = size;
  }

  // Writes what is left. False when that or an earlier write failed.
  bool Close() {
    const bool written = Flush(Whole::All);
    m_blob.Close();
    m_table.Close();
    return written;
  }

  // After an exception, which may have come between any two steps of the methods above:
  // what waits in memory is dropped and the files go back to the last whole line.
  void Abandon() noexcept {
    m_fill = 0;
    m_pendingLines.clear();
    m_pendingEnds.clear();
    CutBack();
  }

private:
  static constexpr std::uint64_t kPageSize = 4096;

  struct PendingEnd {
    std::size_t textEnd;      // in m_pendingLines, after the line's end
    std::uint64_t frameEnd;   // in the merged blob
  };

  void Fail(int error) {
    m_error = error;
    Abandon();
  }

  // Part of a write may have reached either file: the table back to its last whole line, the
  // blob back to the end of that line's frame.
  void CutBack() {
    if (m_table.IsOpen()) m_table.CutTo(m_tableSize);
    if (m_blob.IsOpen()) m_blob.CutTo(m_safeSize);
    m_written = m_safeSize;
  }

  std::unique_ptr<char[]> m_buffer;
  File m_blob;
  File m_table;
  std::size_t m_fill = 0;       // bytes in the buffer, not yet in the file
  std::uint64_t m_written = 0;  // bytes in the blob file
  std::string m_pendingLines;   // lines whose frames may not be in the file yet
  std::vector<PendingEnd> m_pendingEnds;
  std::uint64_t m_tableSize = 0;  // the table file's header and whole lines
  std::uint64_t m_safeSize = 0;   // where the frame of the last line in the table ends
  std::uint64_t m_frames = 0;     // lines in the table file
  int m_error = 0;
};

// Copies the frame, its length field and its data, to the merged blob. Returns false, with
// the merged blob as it was before, when the frame's data cannot be read whole.
bool CopyFrame(FrameOrder& order, const OrderedFrame& frame, MergedOutput& merged) {
  File& in = order.Blob(frame.part);
  // Room behind the data for the next frame's length field, read in the same call.
  constexpr std::size_t kPeekRoom = kLengthFieldSize;
  const std::uint64_t frameStart = merged.Size();
  const auto pages = MergedOutput::Whole::Pages;
  if (merged.Room() < kLengthFieldSize + kPeekRoom + 1 && !merged.Flush(pages)) return false;
  char* const lengthField = merged.Tail();
  for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
    lengthField[i] = static_cast<char>(frame.length >> (8 * i));
  }
  merged.Commit(kLengthFieldSize);

  std::uint64_t position = frame.DataOffset();
  std::uint64_t left = frame.length;
  for (;;) {
    const auto piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, merged.Room() - kPeekRoom));
    const bool last = piece == left;
    const std::size_t got = ReadAtLeast(in, merged.Tail(), piece, piece + (last ? kPeekRoom : 0),
                                        position);
    // The size was checked when the merge started; a part that shrank since still must not
    // leave half a frame behind.
    if (got < piece) {
      merged.CutBackTo(frameStart);
      return false;
    }
    merged.Commit(piece);
    position += piece;
    left -= piece;
    if (last) {
      if (got == piece + kPeekRoom) order.KeepLengthField(frame.part, position, merged.Tail());
      return true;
    }
    if (!merged.Flush(pages)) return false;
  }
}

MergeResult MergeInto(MergedOutput& merged, const MergeRequest& request,
                      const std::atomic<bool>& cancel, const MergeProgress& onFrame) {
  if (!merged.AllocateBuffer()) return {MergeOutcome::OutOfMemory, 0, 0, {}};

  FrameOrder order(request.parts);
  const std::uint64_t total = order.TotalBlobBytes();
  if (!merged.WriteHeader(order.Header())) {
    return {MergeOutcome::WriteFailed, 0, merged.Error(), {}};
  }
  // Without both columns no part gives a frame, so the stand-in position is never used.
  const std::size_t offsetColumn = order.OffsetColumn().value_or(0);

  std::vector<std::uint64_t> partFrames(request.parts.size(), 0);
  std::string line;
  bool cancelled = cancel.load();
  while (!cancelled && !merged.Failed()) {
    const std::optional<OrderedFrame> frame = order.Next();
    if (!frame) break;

    const std::uint64_t position = merged.Size();
    if (!CopyFrame(order, *frame, merged)) {
      order.EndPart(frame->part);
      continue;
    }
    line.clear();
    AppendJoined(line, *frame->fields, ';', offsetColumn, std::to_string(position));
    merged.AddLine(line);
    ++partFrames[frame->part];

    if (onFrame) onFrame(merged.Size(), total);
    cancelled = cancel.load();
  }

  order.Close();
  // A merged file that could not be written stops the merge: what is in the files is whole,
  // the rest is missing.
  if (!merged.Close())
    return {MergeOutcome::WriteFailed, merged.Frames(), merged.Error(), std::move(partFrames)};
  return {cancelled ? MergeOutcome::Cancelled : MergeOutcome::Completed, merged.Frames(), 0,
          std::move(partFrames)};
}

}  // namespace

MergeResult MergeVideoParts(const MergeRequest& request, const std::atomic<bool>& cancel,
                            const MergeProgress& onFrame) {
  File mergedBlob = File::CreateForWriting(request.mergedBlobPath);
  if (!mergedBlob.IsOpen()) return {MergeOutcome::CannotCreateOutput, 0, 0, {}};
  // The merged blob, already created and empty, is left as it is: it holds no frame, so
  // nothing points into it.
  File mergedSupp = File::CreateForWriting(request.mergedSuppPath);
  if (!mergedSupp.IsOpen()) return {MergeOutcome::CannotCreateOutput, 0, 0, {}};

  MergedOutput merged(std::move(mergedBlob), std::move(mergedSupp));
  try {
    return MergeInto(merged, request, cancel, onFrame);
  } catch (const std::bad_alloc&) {
    // Running out of memory ends the merge like a full disk: what the files hold is whole.
    merged.Abandon();
    return {MergeOutcome::OutOfMemory, merged.Frames(), 0, {}};
  } catch (...) {
    merged.Abandon();
    throw;
  }
}

std::string DescribeMergedFrames(std::uint64_t frames) {
  if (frames == 0) return "no frame";
  if (frames == 1) return "the first frame";
  return "the first " + std::to_string(frames) + " frames";
}

JobProgress MergeProgressOf(std::uint64_t written, std::uint64_t total) {
  JobProgress progress = ProgressOf(JobStep::Merging);
  progress.bytesDone = written;
  progress.bytesTotal = total;
  return progress;
}

std::string FormatMergeProgress(std::uint64_t written, std::uint64_t total) {
  return ButtonWords(MergeProgressOf(written, total));
}

}  // namespace Vorda
