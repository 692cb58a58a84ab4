// The merge when memory is short: frame tables whose lines never end, and an allocation that
// fails anywhere in the merge.
//
// This program's operator new keeps the size of every block, so the tests can see how much
// memory the merge holds at its peak, and can be told to fail from the n-th allocation of the
// calling thread on. It serves every test linked into merge_tests; unless a test asks, it
// only counts.

#include "support/temporary_folder.h"
#include "video/merge_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// In front of every block: its size. As large as malloc's alignment, so the block handed out
// keeps it.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);
// A single request larger than this fails: a merge that let a line grow without bound fails
// its test at once instead of taking the machine's memory first.
constexpr std::size_t kLargestRequest = 64u << 20;

std::atomic<std::size_t> g_bytesInUse{0};
std::atomic<std::size_t> g_peakBytesInUse{0};
// Allocations of this thread still allowed before every further one fails; -1: no limit.
thread_local long t_allocationsLeft = -1;
thread_local bool t_allocationFailed = false;

void* Allocate(std::size_t size) noexcept {
  if (t_allocationsLeft == 0 || size > kLargestRequest) {
    t_allocationFailed = true;
    return nullptr;
  }
  if (t_allocationsLeft > 0) --t_allocationsLeft;
  void* const block = std::malloc(size + kBlockHeader);
  if (block == nullptr) return nullptr;
  *static_cast<std::size_t*>(block) = size;
  const std::size_t inUse = g_bytesInUse.fetch_add(size) + size;
  std::size_t peak = g_peakBytesInUse.load();
  while (inUse > peak && !g_peakBytesInUse.compare_exchange_weak(peak, inUse)) {
  }
  return static_cast<char*>(block) + kBlockHeader;
}

void Release(void* data) noexcept {
  if (data == nullptr) return;
  void* const block = static_cast<char*>(data) - kBlockHeader;
  g_bytesInUse.fetch_sub(*static_cast<std::size_t*>(block));
  std::free(block);
}

void* AllocateOrThrow(std::size_t size) {
  if (void* const data = Allocate(size)) return data;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* data) noexcept { Release(data); }
void operator delete[](void* data) noexcept { Release(data); }
void operator delete(void* data, std::size_t) noexcept { Release(data); }
void operator delete[](void* data, std::size_t) noexcept { Release(data); }
void operator delete(void* data, const std::nothrow_t&) noexcept { Release(data); }
void operator delete[](void* data, const std::nothrow_t&) noexcept { Release(data); }

namespace Vorda {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;
// The merge's copy buffer: the memory it needs whatever it merges.
constexpr std::size_t kCopyBuffer = 2 * kMiB;

// Every allocation of this thread from the n-th on fails, while this lives.
class FailingAllocations {
public:
  explicit FailingAllocations(long allowed) {
    t_allocationFailed = false;
    t_allocationsLeft = allowed;
  }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
  ~FailingAllocations() { t_allocationsLeft = -1; }

  bool AnyFailed() const { return t_allocationFailed; }
};

std::string Le64(std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

std::string Payload(std::size_t index, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(index * 29 + i * 7);
  return bytes;
}

// A frame line is "index;offset;note"; the merged one carries its offset in the merged blob.
struct Frame {
  std::size_t index;
  std::size_t size;
  std::string note;
};

const std::string kHeader = "ImageIndex;ImageOffset;Note";

struct PartFiles {
  fs::path blob;
  fs::path supp;
};

// A part's blob and table, the table ending in `tail` (a damaged end, say), written by pieces.
PartFiles WritePart(const fs::path& folder, const std::string& name,
                    const std::vector<Frame>& frames, const std::string& tail = {},
                    std::size_t tailRepeats = 0) {
  const PartFiles files{folder / (name + ".blob"), folder / (name + ".supp")};
  std::string blob;
  std::string supp = kHeader + "\n";
  for (const Frame& frame : frames) {
    supp += std::to_string(frame.index) + ";" + std::to_string(blob.size()) + ";" + frame.note +
            "\n";
    blob += Le64(frame.size) + Payload(frame.index, frame.size);
  }
  VordaTest::WriteWholeFile(files.blob, blob);
  std::ofstream out(files.supp, std::ios::binary | std::ios::trunc);
  out << supp;
  for (std::size_t i = 0; i < tailRepeats; ++i) out << tail;
  if (!out) throw std::runtime_error("cannot write " + files.supp.string());
  return files;
}

struct Merged {
  std::string blob;
  std::string supp;
};

// The first `count` frames of the merge of `frames`, which are in merge order.
Merged Expected(const std::vector<Frame>& frames, std::size_t count) {
  Merged merged{"", kHeader + "\n"};
  for (std::size_t i = 0; i < count; ++i) {
    merged.supp += std::to_string(frames[i].index) + ";" + std::to_string(merged.blob.size()) +
                   ";" + frames[i].note + "\n";
    merged.blob += Le64(frames[i].size) + Payload(frames[i].index, frames[i].size);
  }
  return merged;
}

// In one read: the merge is read back after every one of a hundred runs, and byte by byte
// that takes seconds under the sanitizers.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::size_t>(in.gcount()) != bytes.size()) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return bytes;
}

Merged ReadMerged(const MergeRequest& request) {
  return {ReadFile(request.mergedBlobPath), ReadFile(request.mergedSuppPath)};
}

void ExpectMerged(const Merged& actual, const Merged& expected) {
  EXPECT_TRUE(actual.blob == expected.blob)
      << "merged blob: " << actual.blob.size() << " bytes, expected " << expected.blob.size();
  EXPECT_EQ(actual.supp, expected.supp);
}

// ---------------------------------------------------------------------------------------------
// Lines that never end

struct EndlessLineCase {
  std::string name;
  bool firstPart;  // the damaged table is the first part's, whose header names the columns
  std::string tablePath;  // a table that is no regular file; empty: written with a long tail
  std::size_t tailMiB = 0;
};

void PrintTo(const EndlessLineCase& endlessCase, std::ostream* out) { *out << endlessCase.name; }

class EndlessLineTest : public ::testing::TestWithParam<EndlessLineCase> {};

TEST_P(EndlessLineTest, EndsThatTableWithTheMemoryOfOneLine) {
  const EndlessLineCase& endlessCase = GetParam();
  VordaTest::TemporaryFolder folder;
  // The damaged table has frames 2 and 4 before its line that does not end; the other one
  // has 1, 3 and 5.
  const std::vector<Frame> damagedFrames = {{2, 300, "d2"}, {4, 400, "d4"}};
  const std::vector<Frame> goodFrames = {{1, 100, "g1"}, {3, 150, "g3"}, {5, 50, "g5"}};
  PartFiles damaged = WritePart(folder.Path(), "damaged", damagedFrames,
                                std::string(64 * 1024, 'x'), endlessCase.tailMiB * 16);
  if (!endlessCase.tablePath.empty()) damaged.supp = endlessCase.tablePath;
  const PartFiles good = WritePart(folder.Path(), "good", goodFrames);

  MergeRequest request;
  request.parts.push_back({endlessCase.firstPart ? damaged.blob.string() : good.blob.string(),
                           endlessCase.firstPart ? damaged.supp.string() : good.supp.string()});
  request.parts.push_back({endlessCase.firstPart ? good.blob.string() : damaged.blob.string(),
                           endlessCase.firstPart ? good.supp.string() : damaged.supp.string()});
  request.mergedBlobPath = (folder.Path() / "merged.blob").string();
  request.mergedSuppPath = (folder.Path() / "merged.supp").string();

  std::atomic<bool> cancel{false};
  g_peakBytesInUse = g_bytesInUse.load();
  const std::size_t before = g_bytesInUse;
  const MergeResult result = MergeVideoParts(request, cancel, nullptr);
  const std::size_t peak = g_peakBytesInUse - before;

  EXPECT_EQ(result.outcome, MergeOutcome::Completed);
  Merged expected;
  if (!endlessCase.tablePath.empty() && endlessCase.firstPart) {
    // No header to name the columns: the table is an empty line, the blob holds no frame.
    expected = {"", "\n"};
  } else if (!endlessCase.tablePath.empty()) {
    expected = Expected(goodFrames, goodFrames.size());
  } else {
    const std::vector<Frame> order = {goodFrames[0], damagedFrames[0], goodFrames[1],
                                      damagedFrames[1], goodFrames[2]};
    expected = Expected(order, order.size());
  }
  ExpectMerged(ReadMerged(request), expected);
  EXPECT_EQ(result.frames, static_cast<std::uint64_t>(
                               std::count(expected.supp.begin(), expected.supp.end(), '\n') - 1));
  // The copy buffer, the streams' buffers and one line at most: not the line that never ends.
  EXPECT_LT(peak, kCopyBuffer + kMiB) << "bytes in use at the merge's peak";
}

INSTANTIATE_TEST_SUITE_P(
    Tables, EndlessLineTest,
    ::testing::Values(EndlessLineCase{"LaterTableOfZeros", false, "/dev/zero"},
                      EndlessLineCase{"FirstTableOfZeros", true, "/dev/zero"},
                      EndlessLineCase{"LaterTableEndingInMiBWithoutLineEnd", false, "", 6},
                      EndlessLineCase{"FirstTableEndingInMiBWithoutLineEnd", true, "", 6}),
    [](const ::testing::TestParamInfo<EndlessLineCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// An allocation that fails

TEST(MergeMemoryTest, AnAllocationThatFailsAnywhereEndsTheMergeWithMatchingFiles) {
  VordaTest::TemporaryFolder folder;
  // Enough bytes for frames and lines to go out while merging, so allocations fail with some
  // of them on disk and others waiting.
  std::vector<Frame> even;
  std::vector<Frame> odd;
  std::vector<Frame> order;
  for (std::size_t i = 0; i < 16; ++i) {
    const Frame frame{i, 50000 + i * 3000, "note" + std::string(i * 40, 'n')};
    (i % 2 == 0 ? even : odd).push_back(frame);
    order.push_back(frame);
  }
  const PartFiles first = WritePart(folder.Path(), "first", even);
  const PartFiles second = WritePart(folder.Path(), "second", odd);
  MergeRequest request;
  request.parts = {{first.blob.string(), first.supp.string()},
                   {second.blob.string(), second.supp.string()}};
  request.mergedBlobPath = (folder.Path() / "merged.blob").string();
  request.mergedSuppPath = (folder.Path() / "merged.supp").string();
  // Every way the merge can end, made once: a payload byte by byte is slow under sanitizers.
  std::vector<Merged> firstFrames;
  for (std::size_t count = 0; count <= order.size(); ++count) {
    firstFrames.push_back(Expected(order, count));
  }

  std::uint64_t mostFramesKept = 0;
  for (long allowed = 0;; ++allowed) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
    ASSERT_LT(allowed, 100000) << "the merge never ran to its end";
    std::atomic<bool> cancel{false};
    std::vector<std::uint64_t> progress;
    MergeResult result;
    bool failed = false;
    {
      const FailingAllocations failing(allowed);
      // The callback's own allocations count too: the window's makes its progress text.
      result = MergeVideoParts(request, cancel, [&](std::uint64_t written, std::uint64_t) {
        progress.push_back(written);
      });
      failed = failing.AnyFailed();
    }
    const Merged merged = ReadMerged(request);
    if (!failed) {
      EXPECT_EQ(result.outcome, MergeOutcome::Completed);
      EXPECT_EQ(result.frames, order.size());
      ExpectMerged(merged, firstFrames.back());
      break;
    }
    EXPECT_EQ(result.outcome, MergeOutcome::OutOfMemory);
    ASSERT_LE(result.frames, order.size());
    if (result.frames == 0 && merged.supp.empty()) {
      // Memory ran out before the header went out.
      EXPECT_EQ(merged.blob.size(), 0u);
    } else {
      ExpectMerged(merged, firstFrames[result.frames]);
    }
    mostFramesKept = std::max(mostFramesKept, result.frames);
  }
  // Some allocations failed after frames had reached the files, not only before the first.
  EXPECT_GT(mostFramesKept, 0u);
}

}  // namespace
}  // namespace Vorda
