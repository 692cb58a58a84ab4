#include "blob2bmp_yuv.h"

// The main thread reads the frames and hands each to a small pool of decoder threads through a
// fixed set of slots, then writes the decoded pictures in the input's order: it waits for the
// oldest slot whenever none is free. Every message, progress line and picture therefore comes
// from one thread in order, and memory is the slots' pictures and frames, whatever the length
// of the input.

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "blob2bmp_report.h"
#include "jpeg_frame_decoder.h"
#include "platform/usable_cores.h"
#include "yuv_frame.h"
#include "yuv_picture.h"

namespace Blob2Bmp {
namespace {

constexpr unsigned kMostDecoders = 8;
// Frames read ahead beyond one per decoder, so a decoder finds the next frame waiting.
constexpr std::size_t kSlotsBeyondDecoders = 2;

struct Slot {
  std::vector<unsigned char> data;
  std::size_t size = 0;
  std::string description;
  bool done = false;
  bool noDecoder = false;
  FrameVerdict verdict = FrameVerdict::Skipped;
  std::string why;
  YuvPicture picture;
  std::vector<unsigned char> scratch;
};

std::string Summary(std::uint64_t streamed, std::uint64_t skipped) {
  std::string summary = Plural(static_cast<long long>(streamed), "frame") + " streamed";
  if (skipped > 0) summary += ", " + Plural(static_cast<long long>(skipped), "frame") + " skipped";
  return summary;
}

class YuvStreamer : public FrameTaker {
public:
  YuvStreamer(const FrameSink& sink, const Settings& settings, Messages& messages)
      : m_sink(sink),
        m_settings(settings),
        m_out(settings.out),
        m_messages(messages),
        m_notes(messages),
        m_progress(settings.out) {
    const unsigned decoders = settings.decoders > 0
                                  ? settings.decoders
                                  : YuvDecoders(Vorda::Platform::UsableCores());
    m_slots.resize(decoders + kSlotsBeyondDecoders);
    for (Slot& slot : m_slots) m_free.push_back(&slot);
    for (unsigned i = 0; i < decoders; ++i) m_threads.emplace_back(&YuvStreamer::Decode, this);
  }

  ~YuvStreamer() override { StopDecoders(); }

  void Start(std::uint64_t total) override { m_total = total; }

  bool Take(const unsigned char* data, std::size_t size,
            const std::function<std::string()>& describe) override {
    if (m_free.empty() && !WriteOldest()) return false;
    Slot* slot = m_free.back();
    m_free.pop_back();
    slot->data.assign(data, data + size);
    slot->size = size;
    slot->description = describe();
    slot->done = false;
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(slot);
      m_order.push_back(slot);
    }
    m_work.notify_one();
    return true;
  }

  int Finish(const std::string& inputProblem) override {
    if (m_failure.empty()) {
      while (!m_order.empty() && WriteOldest()) {
      }
    }
    StopDecoders();
    StartTelling();
    m_progress.Finish(m_streamed);
    // The reason the work failed or stopped stays the last message, as in the BMP mode.
    m_notes.TellUntold();
    if (!m_failure.empty()) m_messages.Report(m_failure);
    if (!inputProblem.empty()) m_messages.Report(inputProblem);
    std::fprintf(m_out, "%s\n", Summary(m_streamed, m_skipped).c_str());
    std::fflush(m_out);
    return m_failure.empty() && inputProblem.empty() ? kExitOk : kExitFailed;
  }

private:
  void Decode() {
    JpegFrameDecoder decoder(m_settings.maxBmpBytes, m_settings.maxCoefficientBytes);
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock lock(m_mutex);
        m_work.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) return;
        slot = m_queue.front();
        m_queue.pop_front();
      }
      slot->why.clear();
      slot->noDecoder = !decoder.Ready();
      if (!slot->noDecoder) {
        try {
          slot->verdict = DecodeYuvFrame(decoder, slot->data.data(), slot->size, slot->picture,
                                         slot->scratch, slot->why);
        } catch (const std::bad_alloc&) {
          slot->verdict = FrameVerdict::Skipped;
          slot->why = "cannot be decoded and is skipped: out of memory";
        }
      }
      {
        std::lock_guard lock(m_mutex);
        slot->done = true;
      }
      m_done.notify_all();
    }
  }

  void StopDecoders() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      m_queue.clear();
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads) thread.join();
    m_threads.clear();
  }

  // Waits for the oldest frame in flight and writes it; false when the stream must end.
  bool WriteOldest() {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(m_mutex);
      m_done.wait(lock, [&] { return m_order.front()->done; });
      slot = m_order.front();
      m_order.pop_front();
    }
    const bool more = Write(*slot);
    m_free.push_back(slot);
    return more;
  }

  bool Write(const Slot& slot) {
    if (slot.noDecoder) {
      m_failure = JpegFrameDecoder::StartFailure();
      return false;
    }
    if (slot.verdict != FrameVerdict::Whole)
      Tell(IsKept(slot.verdict) ? FrameFate::Written : FrameFate::Skipped,
           slot.description + " " + slot.why);
    if (!IsKept(slot.verdict)) {
      ++m_skipped;
      return true;
    }
    const YuvPicture* picture = &slot.picture;
    if (!m_size) {
      m_size = {picture->Width(), picture->Height()};
      // An encoder of raw pictures must know their size before it reads the first one.
      std::fprintf(m_out, "size %dx%d\n", m_size->first, m_size->second);
      std::fflush(m_out);
      StartTelling();
    } else if (picture->Width() != m_size->first || picture->Height() != m_size->second) {
      ScalePicture(*picture, m_scaled, m_size->first, m_size->second);
      picture = &m_scaled;
    }
    if (!m_sink(picture->Bytes(), picture->Size())) {
      m_failure = "cannot write to the standard output: " + ErrnoText(errno);
      return false;
    }
    ++m_streamed;
    m_progress.Written(m_streamed);
    return true;
  }

  // Until the size line is out, messages wait: it comes first on standard error.
  void Tell(FrameFate fate, const std::string& message) {
    if (m_telling) {
      m_notes.Tell(fate, message);
    } else {
      m_held.emplace_back(fate, message);
    }
  }

  void StartTelling() {
    if (m_telling) return;
    m_telling = true;
    if (m_total) m_progress.Start(*m_total);
    for (const auto& [fate, message] : m_held) m_notes.Tell(fate, message);
    m_held.clear();
  }

  const FrameSink& m_sink;
  const Settings& m_settings;
  std::FILE* m_out;
  Messages& m_messages;
  FrameNotes m_notes;
  Progress m_progress;
  std::optional<std::uint64_t> m_total;
  std::optional<std::pair<int, int>> m_size;
  bool m_telling = false;
  std::vector<std::pair<FrameFate, std::string>> m_held;
  YuvPicture m_scaled;
  std::uint64_t m_streamed = 0;
  std::uint64_t m_skipped = 0;
  std::string m_failure;

  // Owned by the main thread: the slots not in flight.
  std::vector<Slot> m_slots;
  std::vector<Slot*> m_free;
  // Guarded by m_mutex, as is every in-flight slot's `done`.
  std::mutex m_mutex;
  std::condition_variable m_work;
  std::condition_variable m_done;
  std::deque<Slot*> m_queue;  // waiting for a decoder
  std::deque<Slot*> m_order;  // in flight, in the input's order
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

// Looks for the first frame the stream would keep, with the verdict of the stream's decode.
class SizeFinder : public FrameTaker {
public:
  SizeFinder(std::FILE* sizeOut, const Settings& settings, Messages& messages)
      : m_sizeOut(sizeOut),
        m_out(settings.out),
        m_messages(messages),
        m_decoder(settings.maxBmpBytes, settings.maxCoefficientBytes),
        m_notes(messages) {}

  void Start(std::uint64_t) override {}

  bool Take(const unsigned char* data, std::size_t size,
            const std::function<std::string()>& describe) override {
    if (!m_decoder.Ready()) {
      m_failure = JpegFrameDecoder::StartFailure();
      return false;
    }
    std::string why;
    PictureLayout layout;
    FrameVerdict verdict = m_decoder.ReadHeader(data, size, layout, why);
    // The check decodes a frame at an eighth of its size, with the full decode's verdict.
    if (verdict == FrameVerdict::Whole) verdict = m_decoder.Check(data, size, why);
    if (verdict != FrameVerdict::Whole)
      m_notes.Tell(IsKept(verdict) ? FrameFate::Written : FrameFate::Skipped,
                   describe() + " " + why);
    if (!IsKept(verdict)) {
      ++m_skipped;
      return true;
    }
    std::fprintf(m_sizeOut, "%dx%d\n", layout.width, layout.height);
    std::fflush(m_sizeOut);
    m_found = true;
    return false;
  }

  int Finish(const std::string& inputProblem) override {
    if (m_found) return kExitOk;
    m_notes.TellUntold();
    if (!m_failure.empty()) m_messages.Report(m_failure);
    if (!inputProblem.empty()) m_messages.Report(inputProblem);
    std::fprintf(m_out, "%s\n", Summary(0, m_skipped).c_str());
    std::fflush(m_out);
    return kExitFailed;
  }

private:
  std::FILE* m_sizeOut;
  std::FILE* m_out;
  Messages& m_messages;
  JpegFrameDecoder m_decoder;
  FrameNotes m_notes;
  bool m_found = false;
  std::uint64_t m_skipped = 0;
  std::string m_failure;
};

}  // namespace

unsigned YuvDecoders(unsigned cores) { return cores > 2 ? std::min(cores - 1, kMostDecoders) : 1; }

int StreamYuv(const FrameInput& input, const FrameSink& sink, const Settings& settings) {
  return TakeFrames(input, settings, [&](Messages& messages) -> std::unique_ptr<FrameTaker> {
    return std::make_unique<YuvStreamer>(sink, settings, messages);
  });
}

int PrintYuvSize(const FrameInput& input, std::FILE* sizeOut, const Settings& settings) {
  return TakeFrames(input, settings, [&](Messages& messages) -> std::unique_ptr<FrameTaker> {
    return std::make_unique<SizeFinder>(sizeOut, settings, messages);
  });
}

}  // namespace Blob2Bmp
