// The merge as the window runs it: on a worker thread, with progress going to the main
// thread and the cancel flag coming from it, while the main thread rebuilds the part lists
// the request was copied from. Built into merge_tests, which also runs under ThreadSanitizer.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/temporary_folder.h"
#include "video/merge_engine.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;


// In one read: byte by byte takes seconds for the multi-megabyte files under the sanitizers.

std::string Le64(std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

std::uint64_t ReadLe64(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

constexpr std::size_t kParts = 3;
constexpr std::size_t kFramesPerPart = 40;

std::size_t FrameSize(std::size_t part, std::size_t frame) {
  return 1000 + (part * 977 + frame * 7919) % 60000;
}

std::string FramePayload(std::size_t part, std::size_t frame) {
  std::string bytes(FrameSize(part, frame), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(part * 31 + frame * 7 + i * 13);
  }
  return bytes;
}

// Part p holds the frames with indexes p, p + kParts, p + 2 kParts ..., so the merge takes
// one frame from each part in turn.
struct Recording {
  std::vector<std::string> blobPaths;
  std::vector<std::string> suppPaths;
  std::string expectedBlob;
  std::string expectedSupp;
  std::uint64_t total = 0;
};

Recording WriteRecording(const fs::path& folder) {
  Recording recording;
  std::vector<std::string> blobs(kParts);
  std::vector<std::string> supps(kParts, "ImageIndex;ImageOffset;Part\n");
  std::vector<std::vector<std::uint64_t>> offsets(kParts);
  for (std::size_t p = 0; p < kParts; ++p) {
    for (std::size_t f = 0; f < kFramesPerPart; ++f) {
      offsets[p].push_back(blobs[p].size());
      blobs[p] += Le64(FrameSize(p, f)) + FramePayload(p, f);
      supps[p] += std::to_string(f * kParts + p) + ";" + std::to_string(offsets[p][f]) + ";p" +
                  std::to_string(p) + "\n";
    }
    const fs::path blobPath = folder / ("part" + std::to_string(p) + ".blob");
    const fs::path suppPath = folder / ("part" + std::to_string(p) + ".supp");
    std::ofstream(blobPath, std::ios::binary) << blobs[p];
    std::ofstream(suppPath, std::ios::binary) << supps[p];
    recording.blobPaths.push_back(blobPath.string());
    recording.suppPaths.push_back(suppPath.string());
    recording.total += blobs[p].size();
  }
  recording.expectedSupp = "ImageIndex;ImageOffset;Part\n";
  for (std::size_t f = 0; f < kFramesPerPart; ++f) {
    for (std::size_t p = 0; p < kParts; ++p) {
      recording.expectedSupp += std::to_string(f * kParts + p) + ";" +
                                std::to_string(recording.expectedBlob.size()) + ";p" +
                                std::to_string(p) + "\n";
      recording.expectedBlob += Le64(FrameSize(p, f)) + FramePayload(p, f);
    }
  }
  return recording;
}

// Every line after the header points at a whole frame, the frames follow each other with
// no gap and fill the blob exactly. Returns the number of frames.
std::size_t ExpectConsistent(const std::string& blob, const std::string& supp) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = supp.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(supp.substr(begin, end - begin));
  }
  EXPECT_EQ(begin, supp.size()) << "the table ends in the middle of a line";
  if (lines.empty()) {
    ADD_FAILURE() << "no header line";
    return 0;
  }
  EXPECT_EQ(lines[0], "ImageIndex;ImageOffset;Part");
  std::uint64_t expectedOffset = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = SplitFields(lines[i], ';');
    EXPECT_EQ(fields.size(), 3u) << lines[i];
    if (fields.size() != 3) return 0;
    const std::uint64_t offset = std::stoull(fields[1]);
    EXPECT_EQ(offset, expectedOffset) << lines[i];
    if (offset + 8 > blob.size()) {
      ADD_FAILURE() << "line " << i << " points past the blob";
      return 0;
    }
    const std::uint64_t length = ReadLe64(blob, offset);
    EXPECT_LE(offset + 8 + length, blob.size()) << lines[i];
    expectedOffset = offset + 8 + length;
  }
  EXPECT_EQ(expectedOffset, blob.size()) << "bytes after the last frame";
  return lines.size() - 1;
}

// What the window's Update List does to the record's part lists: clears and refills them.
void RebuildPartLists(std::vector<std::string>& blobs, std::vector<std::string>& supps,
                      std::size_t round) {
  blobs.clear();
  supps.clear();
  for (std::size_t p = 0; p < kParts + round % 3; ++p) {
    blobs.push_back("/rebuilt/" + std::to_string(round) + "/part" + std::to_string(p) + ".blob");
    supps.push_back("/rebuilt/" + std::to_string(round) + "/part" + std::to_string(p) + ".supp");
  }
}

MergeRequest CopyRequest(const std::vector<std::string>& blobs,
                         const std::vector<std::string>& supps, const fs::path& folder) {
  MergeRequest request;
  for (std::size_t i = 0; i < blobs.size(); ++i) request.parts.push_back({blobs[i], supps[i]});
  request.mergedBlobPath = (folder / "merged.blob").string();
  request.mergedSuppPath = (folder / "merged.supp").string();
  return request;
}

// Progress events handed from the worker to the main thread, as the window queues them.
class ProgressQueue {
public:
  void Push(std::uint64_t written, std::uint64_t total) {
    std::lock_guard lock(m_mutex);
    m_events.emplace_back(written, total);
  }

  std::optional<std::pair<std::uint64_t, std::uint64_t>> TryPop() {
    std::lock_guard lock(m_mutex);
    if (m_events.empty()) return std::nullopt;
    auto event = m_events.front();
    m_events.pop_front();
    return event;
  }

private:
  std::mutex m_mutex;
  std::deque<std::pair<std::uint64_t, std::uint64_t>> m_events;
};

TEST(MergeConcurrencyTest, CancelFromTheMainThreadLeavesWholeFrames) {
  VordaTest::TemporaryFolder folder;
  const Recording recording = WriteRecording(folder.Path());
  std::vector<std::string> blobs = recording.blobPaths;
  std::vector<std::string> supps = recording.suppPaths;

  constexpr std::size_t kFramesBeforeCancel = 7;
  ProgressQueue progress;
  std::atomic<bool> cancel{false};
  // The worker waits at frame kFramesBeforeCancel until the main thread has set the flag, so
  // the merge cannot run out of frames first however the threads are scheduled.
  std::mutex gateMutex;
  std::condition_variable gateOpened;
  bool gateOpen = false;

  MergeOutcome outcome = MergeOutcome::Completed;
  std::thread worker(
      [&outcome, &progress, &cancel, &gateMutex, &gateOpened, &gateOpen,
       request = CopyRequest(blobs, supps, folder.Path())] {
        std::size_t frames = 0;
        outcome = MergeVideoParts(request, cancel, [&](std::uint64_t written, std::uint64_t total) {
          progress.Push(written, total);
          if (++frames == kFramesBeforeCancel) {
            std::unique_lock lock(gateMutex);
            gateOpened.wait(lock, [&] { return gateOpen; });
          }
        }).outcome;
      });

  std::vector<std::pair<std::uint64_t, std::uint64_t>> received;
  for (std::size_t round = 0; received.size() < kFramesBeforeCancel; ++round) {
    RebuildPartLists(blobs, supps, round);
    while (auto event = progress.TryPop()) received.push_back(*event);
    std::this_thread::yield();
  }
  cancel = true;
  {
    std::lock_guard lock(gateMutex);
    gateOpen = true;
  }
  gateOpened.notify_all();
  for (std::size_t round = 0; round < 100; ++round) RebuildPartLists(blobs, supps, round);
  worker.join();
  while (auto event = progress.TryPop()) received.push_back(*event);

  EXPECT_EQ(outcome, MergeOutcome::Cancelled);
  const std::string blob = VordaTest::ReadWholeFile(folder.Path() / "merged.blob");
  const std::string supp = VordaTest::ReadWholeFile(folder.Path() / "merged.supp");
  EXPECT_EQ(ExpectConsistent(blob, supp), kFramesBeforeCancel);
  ASSERT_EQ(received.size(), kFramesBeforeCancel);
  EXPECT_EQ(received.back().first, blob.size());
  EXPECT_EQ(received.back().second, recording.total);
  // The frames merged are the first ones of the full merge.
  EXPECT_EQ(blob, recording.expectedBlob.substr(0, blob.size()));
}

TEST(MergeConcurrencyTest, RunsToTheEndWithProgressPolledFromTheMainThread) {
  VordaTest::TemporaryFolder folder;
  const Recording recording = WriteRecording(folder.Path());
  std::vector<std::string> blobs = recording.blobPaths;
  std::vector<std::string> supps = recording.suppPaths;

  std::atomic<std::uint64_t> written{0};
  std::atomic<std::size_t> frames{0};
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};
  MergeOutcome outcome = MergeOutcome::Cancelled;
  std::thread worker([&, request = CopyRequest(blobs, supps, folder.Path())] {
    outcome = MergeVideoParts(request, cancel, [&](std::uint64_t bytes, std::uint64_t) {
      written = bytes;
      ++frames;
    }).outcome;
    done = true;
  });

  std::uint64_t lastSeen = 0;
  bool wentBack = false;
  for (std::size_t round = 0; !done; ++round) {
    RebuildPartLists(blobs, supps, round);
    const std::uint64_t now = written;
    wentBack = wentBack || now < lastSeen;
    lastSeen = now;
    std::this_thread::yield();
  }
  worker.join();

  EXPECT_EQ(outcome, MergeOutcome::Completed);
  EXPECT_FALSE(wentBack) << "progress went backwards";
  EXPECT_EQ(frames.load(), kParts * kFramesPerPart);
  EXPECT_EQ(written.load(), recording.total);
  const std::string blob = VordaTest::ReadWholeFile(folder.Path() / "merged.blob");
  const std::string supp = VordaTest::ReadWholeFile(folder.Path() / "merged.supp");
  EXPECT_EQ(ExpectConsistent(blob, supp), kParts * kFramesPerPart);
  EXPECT_TRUE(blob == recording.expectedBlob) << "merged blob differs from the expected one";
  EXPECT_EQ(supp, recording.expectedSupp);
}

}  // namespace
}  // namespace Vorda
