// The frame order as a reader of its own, beyond what the merge's table of cases shows: how a
// caller ends a part, and the length field it hands back along with a frame's data.

#include "video/frame_order.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temporary_folder.h"
#include "unit/merge_cases.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using namespace MergeCases;

// (part, first field of the line) of every frame the order gives; `onFrame` may act on each.
template <typename OnFrame>
std::vector<std::pair<std::size_t, std::string>> Walk(FrameOrder& order, const OnFrame& onFrame) {
  std::vector<std::pair<std::size_t, std::string>> frames;
  while (const std::optional<OrderedFrame> frame = order.Next()) {
    frames.emplace_back(frame->part, frame->fields->front());
    onFrame(*frame);
  }
  return frames;
}

using Walked = std::vector<std::pair<std::size_t, std::string>>;

// Frames 1, 3 and 5 in the first part, 2 and 4 in the second; frame 3 of `size` bytes.
MergeCase TwoParts(std::size_t size) {
  return {"parts",
          {Part({Frame("1", 3), Frame("3", size), Frame("5", 5)}),
           Part({Frame("2", 6), Frame("4", 7)})},
          {}};
}

TEST(FrameOrderTest, APartTheCallerEndsGivesNoMoreFramesWhileTheOthersGoOn) {
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(TwoParts(4), folder.Path());

  // Ended at its second frame, as a caller does with a frame whose data cannot be read.
  FrameOrder order(written.request.parts);
  const Walked frames = Walk(order, [&](const OrderedFrame& frame) {
    if (frame.part == 0 && frame.fields->front() == "3") order.EndPart(0);
  });
  EXPECT_EQ(frames, (Walked{{0, "1"}, {1, "2"}, {0, "3"}, {1, "4"}}));
}

TEST(FrameOrderTest, AFrameWhoseDataRanShortEndsItsPart) {
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(TwoParts(400), folder.Path());

  FrameOrder order(written.request.parts);
  // The part's size is taken when it is opened; cut afterwards, inside frame 3's data.
  fs::resize_file(written.parts[0].blobPath, written.parts[0].offsets[1] + 8 + 200);
  // Where each index is listed in its part.
  const std::map<std::string, std::size_t> listed{{"1", 0}, {"3", 1}, {"5", 2}, {"2", 0}, {"4", 1}};
  std::vector<bool> read;
  const Walked frames = Walk(order, [&](const OrderedFrame& frame) {
    std::string data(frame.length + kFrameLengthFieldSize, '\0');
    read.push_back(order.ReadData(frame, data.data()));
    if (read.back()) {
      EXPECT_EQ(data.substr(0, frame.length),
                Payload(frame.part, listed.at(frame.fields->front()), frame.length));
    }
  });
  EXPECT_EQ(frames, (Walked{{0, "1"}, {1, "2"}, {0, "3"}, {1, "4"}}));
  EXPECT_EQ(read, (std::vector<bool>{true, true, false, true}));
}

// The length field read along with a frame's data stands in for a read of the next frame's
// only where that frame's field is.
TEST(FrameOrderTest, AKeptLengthFieldServesOnlyTheFrameAtItsOffset) {
  CasePart part = Part({Frame("1", 10), Frame("3", 20), Frame("5", 30)});
  part.storedOrder = {1, 0, 2};
  const MergeCase mergeCase{"part", {part}, {}};
  VordaTest::TemporaryFolder folder;
  const WrittenCase written = WriteCase(mergeCase, folder.Path());
  const std::vector<std::uint64_t>& offsets = written.parts[0].offsets;

  const struct {
    const char* name;
    std::uint64_t keptAt;  // kept after frame 1
    std::vector<std::uint64_t> lengths;
  } cases[] = {
      // Inside frame 1's data, where no frame starts: every length comes from the blob.
      {"inside frame 1", offsets[0] + 8 + 5, {10, 20, 30}},
      // At frame 3's offset: frame 3 takes the kept field as its length.
      {"at frame 3", offsets[1], {10, 7, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameOrder order(written.request.parts);
    std::vector<std::uint64_t> lengths;
    Walk(order, [&](const OrderedFrame& frame) {
      lengths.push_back(frame.length);
      if (lengths.size() == 1) order.KeepLengthField(0, c.keptAt, Le64(7).data());
    });
    EXPECT_EQ(lengths, c.lengths);
  }
}

TEST(FrameOrderTest, NamesTheOffsetColumnOnlyWhenTheFirstHeaderNamesBoth) {
  const struct {
    std::optional<std::string> header;
    std::optional<std::size_t> offsetColumn;
  } cases[] = {
      {"ImageIndex;ImageOffset", 1},
      {"Time;ImageOffset;ImageIndex;ImageOffset", 1},
      {"Time;Note;ImageIndex;ImageOffset", 3},
      {"Time;ImageIndex", std::nullopt},
      {"ImageOffset", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header.value_or("(no header)"));
    VordaTest::TemporaryFolder folder;
    const WrittenCase written = WriteCase({"part", {Part({}, c.header)}, {}}, folder.Path());
    const FrameOrder order(written.request.parts);
    EXPECT_EQ(order.Header(), c.header.value_or(""));
    EXPECT_EQ(order.OffsetColumn(), c.offsetColumn);
  }
}

}  // namespace
}  // namespace Vorda
