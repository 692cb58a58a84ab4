#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "preview/frame_picture.h"
#include "preview/record_frames.h"

// Decodes the preview's frames on a thread of its own, the latest request only: a slider
// dragged over a recording asks for a frame at every step, and a picture already passed by is
// not worth decoding. The window never waits for it.

namespace Vorda {

class LatestFrameDecoder {
public:
  // Called on the worker, never with a lock held; the window's side posts the picture over to
  // its own thread (CallAfter) and keeps only the one of its latest request.
  using Delivery =
      std::function<void(std::uint64_t request, std::size_t position, FramePicture picture)>;

  explicit LatestFrameDecoder(Delivery deliver);
  // Stops and joins the worker; a request not yet taken is dropped.
  ~LatestFrameDecoder();
  LatestFrameDecoder(const LatestFrameDecoder&) = delete;
  LatestFrameDecoder& operator=(const LatestFrameDecoder&) = delete;

  // A new record: the pending request is dropped, and a picture of the old record still being
  // decoded is not delivered.
  void SetFrames(std::shared_ptr<const RecordFrames> frames);
  // Replaces any pending request and returns at once; request numbers grow from 1.
  std::uint64_t Request(std::size_t position, int maxWidth, int maxHeight);

private:
  struct Pending {
    std::uint64_t request = 0;
    std::size_t position = 0;
    int maxWidth = 0;
    int maxHeight = 0;
  };

  void Run();

  Delivery m_deliver;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::shared_ptr<const RecordFrames> m_frames;
  std::uint64_t m_framesGeneration = 0;  // counts SetFrames, under m_mutex
  std::optional<Pending> m_pending;
  std::uint64_t m_lastRequest = 0;
  bool m_stop = false;
  std::thread m_worker;  // last: started once everything it uses is there
};

}  // namespace Vorda
