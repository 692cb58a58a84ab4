#include "blob2bmp_convert.h"

// The main thread reads frames into a small fixed pool of buffers; the decoder threads decode
// a frame straight into the pixel area of their own BMP buffer (TurboJPEG writes bottom-up BGR
// rows with the BMP row padding as pitch) and write the file with one write(). Memory
// therefore depends on the frame size and the number of decoders, never on the length of the
// blob.

#include <turbojpeg.h>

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

#include "platform/file_io.h"
#include "video/frame_pattern.h"

namespace Blob2Bmp {
namespace {

using Vorda::Platform::File;

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kBmpHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dpi
constexpr std::size_t kLengthFieldBytes = 8;

// A window reading the progress redraws per line; more than this would only keep it busy.
constexpr std::chrono::milliseconds kProgressInterval{100};

// Lines from several threads must not interleave.
class Messages {
public:
  explicit Messages(std::FILE* stream) : m_stream(stream) {}

  void Report(const std::string& line) {
    const std::string text = "blob2bmp: " + line + "\n";
    std::lock_guard lock(m_mutex);
    std::fwrite(text.data(), 1, text.size(), m_stream);
    std::fflush(m_stream);
  }

private:
  std::FILE* m_stream;
  std::mutex m_mutex;
};

std::string ErrnoText(int error) { return std::strerror(error); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Plural(long long count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

void PutLittleEndian(unsigned char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Reads until `size` bytes arrived or the file ended. Returns the bytes read, or -1.
long long ReadFully(File& file, unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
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

bool WriteFully(File& file, const unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const long long count = file.Write(data + done, size - done);
    if (count < 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

struct Frame {
  std::uint64_t index = 0;   // 1-based position in the blob
  std::uint64_t offset = 0;  // of its length field
  std::size_t size = 0;
  std::vector<unsigned char> data;  // keeps its capacity from frame to frame
};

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

// What became of a frame, for its message.
enum class FrameFate { Written, Skipped };

// Decoders finish out of order, but the file number of a frame depends on how many frames
// before it were skipped. Each decoder therefore waits for its frame's turn to take a
// number; that wait is at most one decode long, and the writing itself runs in parallel.
// Messages about frames are printed at their turn, so they appear in blob order.
class Numbering {
public:
  explicit Numbering(Messages& messages) : m_messages(messages) {}

  // The file number for the frame, 0 when it is skipped, nullopt once stopped.
  std::optional<long long> Take(std::uint64_t index, bool decoded, const std::string& message) {
    std::unique_lock lock(m_mutex);
    m_turn.wait(lock, [&] { return m_stopped || m_nextIndex == index; });
    if (m_stopped) return std::nullopt;
    if (!message.empty()) Tell(decoded ? FrameFate::Written : FrameFate::Skipped, message);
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

  // Messages of this kind that were counted instead of printed.
  long long Untold(FrameFate fate) {
    std::lock_guard lock(m_mutex);
    return m_untold[static_cast<std::size_t>(fate)];
  }

private:
  void Tell(FrameFate fate, const std::string& message) {
    const auto kind = static_cast<std::size_t>(fate);
    if (m_told[kind] < kMaxFrameMessages) {
      m_messages.Report(message);
      ++m_told[kind];
    } else {
      ++m_untold[kind];
    }
  }

  Messages& m_messages;
  std::mutex m_mutex;
  std::condition_variable m_turn;
  std::uint64_t m_nextIndex = 1;
  long long m_nextNumber = 1;
  long long m_skipped = 0;
  std::array<long long, 2> m_told{};
  std::array<long long, 2> m_untold{};
  bool m_stopped = false;
};

// The progress lines on standard output. Decoders report under the lock that guards the count
// of written files, so the lines come out in the order the count grew; Start and Finish run
// before the decoders start and after they have ended.
class Progress {
public:
  explicit Progress(std::FILE* stream) : m_stream(stream) {}

  void Start(std::uint64_t total) {
    m_enabled = true;
    m_total = total;
    Print(0);
  }

  void Written(std::uint64_t written) {
    if (!m_enabled) return;
    if (std::chrono::steady_clock::now() - m_lastPrint >= kProgressInterval) Print(written);
  }

  void Finish(std::uint64_t written) {
    if (m_enabled && written != m_lastWritten) Print(written);
  }

private:
  void Print(std::uint64_t written) {
    // A blob that grew after it was counted must not show more files than frames.
    m_total = std::max(m_total, written);
    std::fprintf(m_stream, "frame %llu of %llu\n", static_cast<unsigned long long>(written),
                 static_cast<unsigned long long>(m_total));
    std::fflush(m_stream);
    m_lastWritten = written;
    m_lastPrint = std::chrono::steady_clock::now();
  }

  std::FILE* m_stream;
  bool m_enabled = false;
  std::uint64_t m_total = 0;
  std::uint64_t m_lastWritten = 0;
  std::chrono::steady_clock::time_point m_lastPrint;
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
  explicit Decoder(Shared& shared) : m_shared(shared), m_handle(tjInitDecompress()) {}
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    if (m_handle != nullptr) tjDestroy(m_handle);
  }

  void Run() {
    try {
      if (m_handle == nullptr) {
        m_shared.Fail(std::string("cannot start the JPEG decoder: ") + tjGetErrorStr2(nullptr));
        return;
      }
      while (Frame* frame = m_shared.pool.TakeReady()) {
        if (m_handle == nullptr) {
          m_shared.pool.GiveBack(frame);
          m_shared.Fail(std::string("cannot start the JPEG decoder: ") + tjGetErrorStr2(nullptr));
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
  std::string Describe(const Frame& frame) const {
    return "frame " + std::to_string(frame.index) + " of the blob (offset " +
           std::to_string(frame.offset) + ", " + std::to_string(frame.size) + " bytes)";
  }

  // Fills m_bmp. On false or with a warning, `message` says what happened.
  bool Decode(const Frame& frame, std::string& message) {
    if (frame.size == 0) {
      message = Describe(frame) + " is empty and is skipped";
      return false;
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(m_handle, frame.data.data(), frame.size, &width, &height,
                            &subsampling, &colorspace) != 0) {
      message = Describe(frame) + " is not a readable JPEG image and is skipped: " +
                tjGetErrorStr2(m_handle);
      RenewHandle();
      return false;
    }
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
    const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(height);
    if (width <= 0 || height <= 0 || pixelBytes + kBmpHeaderBytes > m_shared.settings.maxBmpBytes) {
      message = Describe(frame) + " announces a " + std::to_string(width) + "x" +
                std::to_string(height) + " picture, too large; it is skipped";
      return false;
    }
    PrepareBmp(width, height, static_cast<std::size_t>(stride));

    // Bottom-up BGR rows with the padded pitch are exactly a BMP's pixel array; the decoder
    // never touches the padding bytes, which PrepareBmp zeroed. LIMITSCANS keeps a damaged
    // progressive frame from occupying a core for minutes.
    if (tjDecompress2(m_handle, frame.data.data(), frame.size, m_bmp.data() + kBmpHeaderBytes,
                      width, static_cast<int>(stride), height, TJPF_BGR,
                      TJFLAG_BOTTOMUP | TJFLAG_LIMITSCANS) != 0) {
      if (tjGetErrorCode(m_handle) == TJERR_WARNING) {
        message = Describe(frame) + " is damaged and written anyway: " + tjGetErrorStr2(m_handle);
        RenewHandle();
        return true;
      }
      message = Describe(frame) + " cannot be decoded and is skipped: " + tjGetErrorStr2(m_handle);
      RenewHandle();
      return false;
    }
    return true;
  }

  // A handle that reported a damaged frame is not trusted with the next one: in the Windows
  // build it went on failing every later frame with the damaged one's error (its error exit
  // jumps out of the decoder, which leaves the handle's state behind there).
  void RenewHandle() {
    tjDestroy(m_handle);
    m_handle = tjInitDecompress();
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
  tjhandle m_handle;
  std::vector<unsigned char> m_bmp;
  int m_width = 0;
  int m_height = 0;
};

// Whether each length field in turn can be believed. ReadFrames and CountFrames must judge
// alike, or the total of the progress lines would differ from the frames handed on.
class LengthJudge {
public:
  enum class Verdict { Frame, TooLarge, BeyondEnd, EmptyRun };

  explicit LengthJudge(std::uint64_t maxFrameBytes) : m_maxFrameBytes(maxFrameBytes) {}

  Verdict Judge(std::uint64_t length, std::uint64_t remaining) {
    if (length > m_maxFrameBytes) return Verdict::TooLarge;
    if (length > remaining) return Verdict::BeyondEnd;
    if (length > 0) {
      m_emptyInRow = 0;
      return Verdict::Frame;
    }
    return ++m_emptyInRow >= kMaxEmptyFramesInRow ? Verdict::EmptyRun : Verdict::Frame;
  }

private:
  std::uint64_t m_maxFrameBytes;
  std::uint64_t m_emptyInRow = 0;
};

std::uint64_t Remaining(std::uint64_t fileSize, std::uint64_t offset) {
  return fileSize - std::min(fileSize, offset);
}

std::uint64_t LittleEndian64(const std::array<unsigned char, kLengthFieldBytes>& field) {
  std::uint64_t value = 0;
  for (std::size_t i = kLengthFieldBytes; i-- > 0;) value = (value << 8) | field[i];
  return value;
}

// The complete frames of a blob of fileSize bytes, up to its first damage, from the length
// fields alone: one small read per frame, so counting a long blob takes moments. nullopt when
// the blob cannot be read this way.
std::optional<std::uint64_t> CountFrames(File& blob, std::uint64_t fileSize,
                                         std::uint64_t maxFrameBytes) {
  // Only the length fields are wanted; read-ahead of the frames between them would be wasted.
  blob.ExpectScatteredReading();
  LengthJudge judge(maxFrameBytes);
  std::uint64_t frames = 0;
  for (std::uint64_t offset = 0; offset < fileSize;) {
    std::array<unsigned char, kLengthFieldBytes> lengthField{};
    const long long got = ReadFullyAt(blob, lengthField.data(), lengthField.size(), offset);
    if (got < 0) return std::nullopt;
    if (got < static_cast<long long>(kLengthFieldBytes)) break;
    const std::uint64_t length = LittleEndian64(lengthField);
    const std::uint64_t dataOffset = offset + kLengthFieldBytes;
    if (judge.Judge(length, Remaining(fileSize, dataOffset)) != LengthJudge::Verdict::Frame)
      break;
    ++frames;
    offset = dataOffset + length;
  }
  return frames;
}

// Reads frame.size bytes into frame.data. Returns the bytes read, or -1. The buffer grows with
// the data that actually arrives: from a source of unknown size a length field may promise far
// more than ever comes, and that must not be allocated up front.
long long ReadFrameData(File& blob, Frame& frame) {
  constexpr std::size_t kFirstPiece = 1u << 20;
  std::size_t done = 0;
  while (done < frame.size) {
    const std::size_t piece = std::min(frame.size - done, std::max(done, kFirstPiece));
    if (frame.data.size() < done + piece) frame.data.resize(done + piece);
    const long long got = ReadFully(blob, frame.data.data() + done, piece);
    if (got < 0) return -1;
    done += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < piece) break;
  }
  return static_cast<long long>(done);
}

// Reads the blob into the pool until its end or the first damage. Returns the message of a
// blob problem, empty when the blob was read to its end (or the work was stopped). fileSize
// is nullopt when the blob is not a regular file and its end is only known on reaching it.
// Every frame moves the reading on by at least its length field, and a source that never
// ends meets either a frame too large, a run of empty frames, or frames worth decoding.
std::string ReadFrames(File& blob, const std::string& blobPath, std::optional<std::uint64_t> fileSize,
                       Shared& shared) {
  const bool knownSize = fileSize.has_value();
  if (knownSize) blob.ExpectSequentialReading();

  LengthJudge judge(shared.settings.maxFrameBytes);
  std::uint64_t offset = 0;
  for (std::uint64_t index = 1;; ++index) {
    std::array<unsigned char, kLengthFieldBytes> lengthField{};
    const long long got = ReadFully(blob, lengthField.data(), lengthField.size());
    if (got < 0) return "cannot read " + Quoted(blobPath) + ": " + ErrnoText(errno);
    if (got == 0) return {};
    const std::string where = "frame " + std::to_string(index) + " at offset " + std::to_string(offset);
    if (got < static_cast<long long>(kLengthFieldBytes))
      return Quoted(blobPath) + " is truncated: it ends inside the length field of " + where;

    const std::uint64_t length = LittleEndian64(lengthField);
    const std::uint64_t dataOffset = offset + kLengthFieldBytes;
    // Without a known size only the frame size limit can be judged here; a short frame shows
    // when its data runs out.
    const std::uint64_t remaining =
        knownSize ? Remaining(*fileSize, dataOffset) : std::numeric_limits<std::uint64_t>::max();
    switch (judge.Judge(length, remaining)) {
      case LengthJudge::Verdict::TooLarge:
        return Quoted(blobPath) + " is damaged: " + where + " claims " + std::to_string(length) +
               " bytes, more than any frame can be";
      case LengthJudge::Verdict::BeyondEnd:
        return Quoted(blobPath) + " is truncated: " + where + " needs " + std::to_string(length) +
               " bytes but only " + std::to_string(remaining) + " remain";
      case LengthJudge::Verdict::EmptyRun: {
        const std::uint64_t runStart = index - (kMaxEmptyFramesInRow - 1);
        return Quoted(blobPath) + " is damaged: frames " + std::to_string(runStart) + " to " +
               std::to_string(index) + " (offsets " +
               std::to_string(offset - (kMaxEmptyFramesInRow - 1) * kLengthFieldBytes) + " to " +
               std::to_string(offset) + ") are all empty; nothing after them is read";
      }
      case LengthJudge::Verdict::Frame:
        break;
    }

    Frame* frame = shared.pool.TakeFree();
    if (frame == nullptr) return {};
    frame->index = index;
    frame->offset = offset;
    frame->size = static_cast<std::size_t>(length);
    const long long read = ReadFrameData(blob, *frame);
    if (read < 0) {
      shared.pool.GiveBack(frame);
      return "cannot read " + Quoted(blobPath) + ": " + ErrnoText(errno);
    }
    if (static_cast<std::uint64_t>(read) < length) {
      shared.pool.GiveBack(frame);
      return Quoted(blobPath) + " is truncated: " + where + " needs " + std::to_string(length) +
             " bytes but only " + std::to_string(read) + " remain";
    }
    shared.pool.Submit(frame);
    offset = dataOffset + length;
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
    blobError = ReadFrames(blob, blobPath, fileSize, shared);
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
  if (const long long untold = shared.numbering.Untold(FrameFate::Written); untold > 0)
    messages.Report("... and " + std::to_string(untold) + " more damaged " +
                    (untold == 1 ? "frame" : "frames") + " written anyway");
  if (const long long untold = shared.numbering.Untold(FrameFate::Skipped); untold > 0)
    messages.Report("... and " + std::to_string(untold) + " more damaged " +
                    (untold == 1 ? "frame" : "frames") + " skipped");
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
