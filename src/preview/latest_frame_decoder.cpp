#include "preview/latest_frame_decoder.h"

#include <utility>

namespace Vorda {

LatestFrameDecoder::LatestFrameDecoder(Delivery deliver)
    : m_deliver(std::move(deliver)), m_worker([this] { Run(); }) {}

LatestFrameDecoder::~LatestFrameDecoder() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_pending.reset();
  }
  m_wake.notify_one();
  m_worker.join();
}

void LatestFrameDecoder::SetFrames(std::shared_ptr<const RecordFrames> frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_frames = std::move(frames);
  ++m_framesGeneration;
  m_pending.reset();
  m_wake.notify_one();
}

std::uint64_t LatestFrameDecoder::Request(std::size_t position, int maxWidth, int maxHeight) {
  std::uint64_t request = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    request = ++m_lastRequest;
    m_pending = Pending{request, position, maxWidth, maxHeight};
  }
  m_wake.notify_one();
  return request;
}

void LatestFrameDecoder::Run() {
  // Only this thread touches the open blobs. They are closed as soon as another record is set,
  // not at the next request: on Windows an open file cannot be replaced, and the merge or a
  // fetch may be about to replace it.
  FrameBlobFiles files;
  std::uint64_t filesGeneration = 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [&] {
      return m_stop || m_pending.has_value() || m_framesGeneration != filesGeneration;
    });
    if (m_stop) return;
    if (m_framesGeneration != filesGeneration) {
      files.CloseAll();
      filesGeneration = m_framesGeneration;
    }
    if (!m_pending) continue;
    const Pending pending = *m_pending;
    m_pending.reset();
    const std::shared_ptr<const RecordFrames> frames = m_frames;
    lock.unlock();

    FramePicture picture;
    if (frames) {
      picture = DecodeFramePicture(*frames, pending.position, pending.maxWidth,
                                   pending.maxHeight, files);
    } else {
      picture.problem = "No recording to show";
    }

    lock.lock();
    if (m_stop) return;
    // A picture of the record shown before is of no use any more.
    if (filesGeneration != m_framesGeneration) continue;
    lock.unlock();
    m_deliver(pending.request, pending.position, std::move(picture));
    lock.lock();
  }
}

}  // namespace Vorda
