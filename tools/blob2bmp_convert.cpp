#include "blob2bmp_convert.h"

// The main thread reads frames into a small fixed pool of buffers; the decoder threads decode
// a frame straight into the pixel area of their own BMP buffer (TurboJPEG writes bottom-up BGR
// rows with the BMP row padding as pitch) and write the file with one write(). Memory
// therefore depends on the frame size and the number of decoders, never on the length of the
// blob.

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "blob2bmp_report.h"
#include "blob_frames.h"
#include "jpeg_frame_decoder.h"
#include "platform/file_io.h"
#include "video/frame_pattern.h"

namespace Blob2Bmp {
namespace {

using Vorda::Platform::File;

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
static_assert(kFileHeaderBytes + kInfoHeaderBytes == kBmpHeaderBytes);
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dpi

void PutLittleEndian(unsigned char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool WriteFully(File& file, const unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const long long count = file.Write(data + done, size - done);
    if (count < 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// A fixed set of frame buffers passed between the reader and the decoders: the reader waits
// for a free one, so no more than the pool is ever held in memory.
class FramePool {
public:
  explicit FramePool(std::size_t count) : m_frames(count) {
    for (Frame& frame : m_frames) m_free.push_back(&frame);
  }

  // nullptr once stopped.
  Frame* TakeFree() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stopped || !m_free.empty(); });
    if (m_stopped) return nullptr;
    Frame* frame = m_free.front();
    m_free.pop_front();
    return frame;
  }

  void Submit(Frame* frame) {
    {
      std::lock_guard lock(m_mutex);
      m_ready.push_back(frame);
    }
    m_changed.notify_all();
  }

  // nullptr when all frames are done or the work was stopped.
  Frame* TakeReady() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stopped || m_closed || !m_ready.empty(); });
    if (m_stopped || m_ready.empty()) return nullptr;
    Frame* frame = m_ready.front();
    m_ready.pop_front();
    return frame;
  }

  void GiveBack(Frame* frame) {
    {
      std::lock_guard lock(m_mutex);
      m_free.push_back(frame);
    }
    m_changed.notify_all();
  }

  // No more frames will come; the decoders finish those that are queued.
  void Close() {
    {
      std::lock_guard lock(m_mutex);
      m_closed = true;
    }
    m_changed.notify_all();
  }

  // Something failed: everybody stops as soon as possible.
  void Stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopped = true;
    }
    m_changed.notify_all();
  }

private:
  std::vector<Frame> m_frames;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Frame*> m_free;
  std::deque<Frame*> m_ready;
  bool m_closed = false;
  bool m_stopped = false;
};

// Decoders finish out of order, but the file number of a frame depends on how many frames
// before it were skipped. Each decoder therefore waits for its frame's turn to take a
// number; that wait is at most one decode long, and the writing itself runs in parallel.
// Messages about frames are printed at their turn, so they appear in blob order.
class Numbering {
public:
  explicit Numbering(Messages& messages) : m_notes(messages) {}

  // The file number for the frame, 0 when it is skipped, nullopt once stopped.
  std::optional<long long> Take(std::uint64_t index, bool decoded, const std::string& message) {
    std::unique_lock lock(m_mutex);
    m_turn.wait(lock, [&] { return m_stopped || m_nextIndex == index; });
    if (m_stopped) return std::nullopt;
    if (!message.empty()) m_notes.Tell(decoded ? FrameFate::Written : FrameFate::Skipped, message);
    long long number = 0;
    if (decoded) {
      number = m_nextNumber++;
    } else {
      ++m_skipped;
    }
    ++m_nextIndex;
    lock.unlock();
    m_turn.notify_all();
    return number;
  }

  void Stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopped = true;
    }
    m_turn.notify_all();
  }

  long long Skipped() {
    std::lock_guard lock(m_mutex);
    return m_skipped;
  }

  // The frames whose messages were counted instead of printed.
  void TellUntold() {
    std::lock_guard lock(m_mutex);
    m_notes.TellUntold();
  }

private:
  FrameNotes m_notes;
  std::mutex m_mutex;
  std::condition_variable m_turn;
  std::uint64_t m_nextIndex = 1;
  long long m_nextNumber = 1;
  long long m_skipped = 0;
  bool m_stopped = false;
};

struct Shared {
  const Settings& settings;
  std::string pattern;
  Messages& messages;
  FramePool pool;
  Numbering numbering;
  std::mutex resultMutex;
  long long written = 0;
  Progress progress;  // guarded by resultMutex
  bool failed = false;
  std::string failure;  // what is reported once everybody has stopped
  long long failedFrame = 0;

  Shared(const Settings& runSettings, std::string filePattern, Messages& out, std::size_t frames)
      : settings(runSettings),
        pattern(std::move(filePattern)),
        messages(out),
        pool(frames),
        numbering(out),
        progress(runSettings.out) {}

  // Decoders fail in parallel (a missing folder fails every frame at once): the failure of the
  // earliest frame is the one reported, so the message does not depend on thread timing.
  void Fail(const std::string& message, long long frame = LLONG_MAX) {
    {
      std::lock_guard lock(resultMutex);
      if (!failed || frame < failedFrame) {
        failure = message;
        failedFrame = frame;
      }
      failed = true;
    }
    pool.Stop();
    numbering.Stop();
  }
};

class Decoder {
public:
  explicit Decoder(Shared& shared)
      : m_shared(shared),
        m_decoder(shared.settings.maxBmpBytes, shared.settings.maxCoefficientBytes) {}
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void Run() {
    try {
      if (!m_decoder.Ready()) {
        m_shared.Fail(JpegFrameDecoder::StartFailure());
        return;
      }
      while (Frame* frame = m_shared.pool.TakeReady()) {
        if (!m_decoder.Ready()) {
          m_shared.pool.GiveBack(frame);
          m_shared.Fail(JpegFrameDecoder::StartFailure());
          return;
        }
        const std::uint64_t index = frame->index;
        std::string message;
        const bool decoded = Decode(*frame, message);
        m_shared.pool.GiveBack(frame);

        const std::optional<long long> number = m_shared.numbering.Take(index, decoded, message);
        if (!number) return;
        if (*number > 0 && !Write(*number)) return;
      }
    } catch (const std::bad_alloc&) {
      m_shared.Fail("out of memory");
    } catch (const std::exception& error) {
      m_shared.Fail(error.what());
    }
  }

private:
  // Fills m_bmp. On false or with a warning, `message` says what happened.
  bool Decode(const Frame& frame, std::string& message) {
    PictureLayout picture;
    std::string why;
    FrameVerdict verdict = m_decoder.ReadHeader(frame.data.data(), frame.size, picture, why);
    if (verdict == FrameVerdict::Whole) {
      PrepareBmp(picture.width, picture.height, picture.stride);
      // Bottom-up BGR rows with the padded pitch are exactly a BMP's pixel array; the decoder
      // never touches the padding bytes, which PrepareBmp zeroed.
      verdict = m_decoder.Decode(frame.data.data(), frame.size, picture,
                                 m_bmp.data() + kBmpHeaderBytes, why);
    }
    if (verdict != FrameVerdict::Whole) message = DescribeBlobFrame(frame) + " " + why;
    return IsKept(verdict);
  }

  void PrepareBmp(int width, int height, std::size_t stride) {
    if (width == m_width && height == m_height) return;
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(height);
    const std::size_t fileBytes = kBmpHeaderBytes + pixelBytes;
    m_bmp.assign(fileBytes, 0);
    m_width = width;
    m_height = height;

    unsigned char* h = m_bmp.data();
    h[0] = 'B';
    h[1] = 'M';
    PutLittleEndian(h + 2, static_cast<std::uint32_t>(fileBytes), 4);
    PutLittleEndian(h + 10, static_cast<std::uint32_t>(kBmpHeaderBytes), 4);
    unsigned char* info = h + kFileHeaderBytes;
    PutLittleEndian(info + 0, static_cast<std::uint32_t>(kInfoHeaderBytes), 4);
    PutLittleEndian(info + 4, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(info + 8, static_cast<std::uint32_t>(height), 4);  // positive: bottom-up
    PutLittleEndian(info + 12, 1, 2);   // planes
    PutLittleEndian(info + 14, 24, 2);  // bits per pixel
    PutLittleEndian(info + 16, 0, 4);   // BI_RGB
    PutLittleEndian(info + 20, static_cast<std::uint32_t>(pixelBytes), 4);
    PutLittleEndian(info + 24, kPixelsPerMetre, 4);
    PutLittleEndian(info + 28, kPixelsPerMetre, 4);
  }

  bool Write(long long number) {
    const std::string path = Vorda::FormatFrameName(m_shared.pattern, number);
    File file = File::CreateForWriting(path);
    if (!file.IsOpen()) {
      m_shared.Fail("cannot write " + Quoted(path) + ": " + ErrnoText(errno), number);
      return false;
    }
    const bool wrote = WriteFully(file, m_bmp.data(), m_bmp.size());
    int error = errno;
    // close() reports delayed write errors (a full disk on NFS, for instance).
    const bool closed = file.Close();
    if (wrote && !closed) error = errno;
    if (!wrote || !closed) {
      Vorda::Platform::RemoveFile(path);  // half a picture would only mislead ffmpeg
      m_shared.Fail("cannot write " + Quoted(path) + ": " + ErrnoText(error), number);
      return false;
    }
    std::lock_guard lock(m_shared.resultMutex);
    ++m_shared.written;
    m_shared.progress.Written(static_cast<std::uint64_t>(m_shared.written));
    return true;
  }

  Shared& m_shared;
  JpegFrameDecoder m_decoder;
  std::vector<unsigned char> m_bmp;
  int m_width = 0;
  int m_height = 0;
};

// Reads the blob into the pool until its end or the first damage. Returns the message of a
// blob problem, empty when the blob was read to its end (or the work was stopped).
std::string ReadFrames(BlobReader& reader, Shared& shared) {
  for (;;) {
    Frame next;
    if (!reader.NextFrame(next)) return reader.Problem();
    Frame* frame = shared.pool.TakeFree();
    if (frame == nullptr) return {};
    frame->index = next.index;
    frame->offset = next.offset;
    frame->size = next.size;
    if (!reader.ReadData(*frame)) {
      shared.pool.GiveBack(frame);
      return reader.Problem();
    }
    shared.pool.Submit(frame);
  }
}

}  // namespace

int ConvertBlob(const std::string& blobPath, const std::string& pattern,
                const Settings& settings) {
  Messages messages(settings.err);
  std::string patternError;
  if (!Vorda::IsValidFramePattern(pattern, patternError)) {
    messages.Report("invalid file-name pattern " + Quoted(pattern) + ": " + patternError +
                    " (it must hold exactly one integer conversion such as %05d)");
    return kExitUsage;
  }

  File blob = File::OpenForReading(blobPath);
  if (!blob.IsOpen()) {
    messages.Report("cannot read " + Quoted(blobPath) + ": " + ErrnoText(errno));
    return kExitFailed;
  }

  const std::optional<std::uint64_t> fileSize = blob.RegularFileSize();

  const unsigned decoders =
      settings.decoders > 0 ? settings.decoders
                            : std::max(1u, std::min(std::thread::hardware_concurrency(), 64u));
  // Two frames per decoder: one being decoded, one read ahead.
  Shared shared(settings, pattern, messages, 2 * static_cast<std::size_t>(decoders));
  if (fileSize) {
    // Before any decoder runs, so the first line is the count of nothing written yet.
    if (const std::optional<std::uint64_t> total =
            CountFrames(blob, *fileSize, settings.maxFrameBytes))
      shared.progress.Start(*total);
  }
  std::vector<std::unique_ptr<Decoder>> decoderObjects;
  std::vector<std::thread> threads;
  std::string blobError;
  try {
    for (unsigned i = 0; i < decoders; ++i) {
      decoderObjects.push_back(std::make_unique<Decoder>(shared));
      threads.emplace_back(&Decoder::Run, decoderObjects.back().get());
    }
    BlobReader reader(blob, blobPath, fileSize, settings.maxFrameBytes);
    blobError = ReadFrames(reader, shared);
  } catch (const std::bad_alloc&) {
    blobError = "out of memory";
  } catch (const std::exception& error) {
    blobError = error.what();
  }
  blob.Close();
  // Frames read before a damaged part are still written.
  shared.pool.Close();
  for (std::thread& thread : threads) thread.join();

  shared.progress.Finish(static_cast<std::uint64_t>(shared.written));
  // The frames whose messages were held back come first: the reason the work failed or
  // stopped stays the last line, where a window showing the end of the messages finds it.
  shared.numbering.TellUntold();
  if (!shared.failure.empty()) messages.Report(shared.failure);
  if (!blobError.empty()) messages.Report(blobError);
  const long long skipped = shared.numbering.Skipped();
  std::string summary = Plural(shared.written, "frame") + " written";
  if (skipped > 0) summary += ", " + Plural(skipped, "frame") + " skipped";
  std::fprintf(settings.out, "%s\n", summary.c_str());
  std::fflush(settings.out);
  return shared.failed || !blobError.empty() ? kExitFailed : kExitOk;
}

}  // namespace Blob2Bmp
