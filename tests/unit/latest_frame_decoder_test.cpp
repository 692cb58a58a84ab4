// The preview's worker: a slider dragged over the recording asks for many frames in a moment,
// and only the latest is decoded and delivered. The delivery is held on the worker's side to
// make "the worker is busy" a fact rather than a matter of timing.

#include "preview/latest_frame_decoder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "support/jpeg_blob.h"
#include "support/temporary_folder.h"
#include "support/video_parts.h"

namespace Vorda {
namespace {

struct Delivered {
  std::uint64_t request;
  std::size_t position;
  int width;
  int red;  // of the picture's first pixel
  std::string problem;
};

// Records deliveries; the worker can be held in one of them until it is released.
class Deliveries {
public:
  LatestFrameDecoder::Delivery Sink() {
    return [this](std::uint64_t request, std::size_t position, FramePicture picture) {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_delivered.push_back({request, position, picture.width,
                             picture.rgb.empty() ? -1 : int(picture.rgb[0]), picture.problem});
      m_changed.notify_all();
      if (!m_holdNext) return;
      m_holdNext = false;
      m_held = true;
      m_changed.wait(lock, [&] { return !m_held; });
    };
  }

  // Asks for a frame and waits until the worker is held in delivering it.
  std::uint64_t RequestAndHold(LatestFrameDecoder& decoder, std::size_t position) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_holdNext = true;
    }
    const std::uint64_t request = decoder.Request(position, 160, 120);
    WaitFor(request);
    return request;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = false;
    m_changed.notify_all();
  }
  // Waits until request has been delivered (the worker may be held in it).
  void WaitFor(std::uint64_t request) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] {
      for (const Delivered& delivered : m_delivered) {
        if (delivered.request == request) return true;
      }
      return false;
    });
  }
  std::vector<Delivered> All() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Delivered> m_delivered;
  bool m_holdNext = false;
  bool m_held = false;
};

// Frames whose red tells their position: 10 * position.
std::shared_ptr<const RecordFrames> RedFrames(const std::filesystem::path& folder,
                                              const std::string& name, int count) {
  std::vector<VordaTest::PartFrame> written;
  for (int i = 0; i < count; ++i) {
    written.push_back(
        {i, "", VordaTest::MakeSolidJpeg(160, 120, static_cast<unsigned char>(10 * i), 0, 0)});
  }
  return std::make_shared<const RecordFrames>(
      ReadRecordFrames({VordaTest::WriteVideoPart(folder, name, written)}, "", ""));
}

std::vector<std::uint64_t> Requests(const std::vector<Delivered>& delivered) {
  std::vector<std::uint64_t> requests;
  for (const Delivered& one : delivered) requests.push_back(one.request);
  return requests;
}

TEST(LatestFrameDecoderTest, RequestsMadeWhileTheWorkerIsBusyAreReplacedByTheLast) {
  VordaTest::TemporaryFolder folder;
  Deliveries deliveries;
  std::vector<std::uint64_t> requests;
  {
    LatestFrameDecoder decoder(deliveries.Sink());
    decoder.SetFrames(RedFrames(folder.Path(), "video_0", 20));
    requests.push_back(deliveries.RequestAndHold(decoder, 3));
    // A drag over the slider while the worker is still handing over its first picture.
    for (std::size_t position = 4; position < 20; ++position) {
      requests.push_back(decoder.Request(position, 160, 120));
    }
    deliveries.Release();
    deliveries.WaitFor(requests.back());
  }
  for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i], requests[i - 1] + 1);

  const std::vector<Delivered> delivered = deliveries.All();
  ASSERT_EQ(Requests(delivered), (std::vector<std::uint64_t>{requests.front(), requests.back()}));
  EXPECT_EQ(delivered[0].position, 3u);
  EXPECT_EQ(delivered[1].position, 19u);
  for (const Delivered& one : delivered) {
    EXPECT_EQ(one.problem, "");
    EXPECT_EQ(one.width, 160);
    EXPECT_NEAR(one.red, 10 * int(one.position), 4);
  }
}

TEST(LatestFrameDecoderTest, ANewRecordDropsTheRequestPendingForTheOldOne) {
  VordaTest::TemporaryFolder folder;
  Deliveries deliveries;
  std::vector<std::uint64_t> requests;
  {
    LatestFrameDecoder decoder(deliveries.Sink());
    decoder.SetFrames(RedFrames(folder.Path(), "old", 5));
    requests.push_back(deliveries.RequestAndHold(decoder, 1));
    requests.push_back(decoder.Request(2, 160, 120));
    // The new record has frames at 10 * position too, but only position 4 is asked of it.
    decoder.SetFrames(RedFrames(folder.Path(), "new", 6));
    deliveries.Release();
    requests.push_back(decoder.Request(4, 80, 60));
    deliveries.WaitFor(requests.back());
  }
  const std::vector<Delivered> delivered = deliveries.All();
  ASSERT_EQ(Requests(delivered), (std::vector<std::uint64_t>{requests[0], requests[2]}));
  EXPECT_EQ(delivered[1].position, 4u);
  EXPECT_EQ(delivered[1].width, 80);
  EXPECT_NEAR(delivered[1].red, 40, 4);
}

TEST(LatestFrameDecoderTest, StopsWithARequestPendingAndWithoutAnyRecord) {
  VordaTest::TemporaryFolder folder;
  Deliveries deliveries;
  {
    LatestFrameDecoder decoder(deliveries.Sink());
    const std::uint64_t first = decoder.Request(0, 160, 120);
    deliveries.WaitFor(first);
    decoder.SetFrames(RedFrames(folder.Path(), "video_0", 2));
    deliveries.RequestAndHold(decoder, 1);
    decoder.Request(0, 160, 120);
    deliveries.Release();
    // Destroyed at once: the last request may or may not be taken, but the worker ends.
  }
  const std::vector<Delivered> delivered = deliveries.All();
  ASSERT_GE(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].problem, "No recording to show");
  EXPECT_EQ(delivered[1].problem, "");
}

}  // namespace
}  // namespace Vorda
