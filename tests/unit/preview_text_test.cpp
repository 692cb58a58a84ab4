// The preview's line under the picture: where the frame stands and how long after the first.

#include "sections/preview_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Vorda {
namespace {

RecordFrames Timed(const std::vector<std::optional<std::int64_t>>& times) {
  RecordFrames frames;
  for (std::size_t i = 0; i < times.size(); ++i) {
    RecordFrame frame;
    frame.index = static_cast<std::int32_t>(i);
    frame.time = times[i].value_or(RecordFrame::kNoTime);
    frames.frames.push_back(frame);
  }
  return frames;
}

TEST(FrameLabelTest, TellsTheTimeSinceTheFirstFrameForAnyTwoTimes) {
  // The least time a table can give: its least number stands for no time.
  constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min() + 1;
  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::vector<std::optional<std::int64_t>> times;
    std::size_t position;
    const char* label;
  } cases[] = {
      {{1000, 1567}, 1, "Frame 2 of 2, 0.567 s"},
      {{1000, 1567}, 0, "Frame 1 of 2, 0.000 s"},
      {{1000, 400}, 1, "Frame 2 of 2, -0.600 s"},
      {{1000, std::nullopt}, 1, "Frame 2 of 2, no time"},
      {{1000}, 3, "Frame 4 of 1"},
      // 2^64 - 1 ms apart, either way; and the earliest time after itself.
      {{kEarliest, kLatest}, 1, "Frame 2 of 2, 18446744073709551.614 s"},
      {{kLatest, kEarliest}, 1, "Frame 2 of 2, -18446744073709551.614 s"},
      {{kEarliest, kEarliest}, 1, "Frame 2 of 2, 0.000 s"},
      {{-1, kLatest}, 1, "Frame 2 of 2, 9223372036854775.808 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FrameLabel(Timed(c.times), c.position), c.label);
  }
}

}  // namespace
}  // namespace Vorda
