#include "bridge/device_file_sizes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "bridge/adb_commands.h"

namespace Vorda {
namespace {

using Sizes = std::vector<std::optional<std::uint64_t>>;

// What the device printed for the paths asked, in their order, whatever they are called.
TEST(FileSizesAnswerTest, ReadsASizeOrAnAbsenceForEachPathInTurn) {
  struct Case {
    const char* name;
    CapturedOutput answer;
    std::size_t count;
    // Two levels of absence: an empty outer optional refuses the whole answer, an empty entry
    // inside says that one file is missing.
    std::optional<Sizes> expected;
  };
  const Case cases[] = {
      {"all there", {"12", "0", "209715200"}, 3, Sizes{12, 0, 209715200}},
      {"missing ones", {"-", "7", "-"}, 3, Sizes{std::nullopt, 7, std::nullopt}},
      {"an older device's line ends", {"5\r", "-\r"}, 2, Sizes{5, std::nullopt}},
      {"the shell has no stat", {"?", "-"}, 2, std::nullopt},
      {"the shell's complaint", {"/system/bin/sh: stat: not found"}, 1, std::nullopt},
      {"fewer lines than paths", {"5"}, 2, std::nullopt},
      {"more lines than paths", {"5", "6", "7"}, 2, std::nullopt},
      {"a size with a name after it", {"5 /sdcard/a b.blob"}, 1, std::nullopt},
      {"a negative size", {"-5"}, 1, std::nullopt},
      {"an empty line", {""}, 1, std::nullopt},
      {"nothing asked, nothing said", {}, 0, Sizes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseFileSizes(c.answer, c.count), c.expected);
  }
}

// However many paths and however long, each run's command stays within what adb passes to a
// device's shell, and the runs together ask every path once, in the order given.
TEST(FileSizesBatchTest, EveryPathIsAskedOnceInOrderWithinTheShellsLimit) {
  const auto pathOf = [](std::size_t i, std::size_t length) {
    std::string path = "/sdcard/VordaARApp/rec/" + std::to_string(i) + "'q ";
    path.resize(std::max(path.size(), length), 'x');
    return path;
  };
  const std::string alone = FileSizesCommand({""});
  // The longest path a run can still carry: one quote in it takes four bytes.
  const std::size_t longest = kMaxShellCommandBytes - alone.size() - 3;
  const struct {
    const char* name;
    std::size_t count;
    std::size_t length;
    std::size_t tooLongEvery;  // 0: none
  } cases[] = {
      {"1,000 parts of long paths", 4000, 65, 0},
      {"paths as long as a run can carry", 5, longest, 0},
      {"some too long for any run", 40, 300, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::deque<std::string> remaining;
    std::vector<std::string> given;
    std::vector<std::string> expectedTooLong;
    for (std::size_t i = 0; i < c.count; ++i) {
      const bool tooLong = c.tooLongEvery != 0 && i % c.tooLongEvery == 0;
      const std::string path = pathOf(i, tooLong ? longest + 1 : c.length);
      (tooLong ? expectedTooLong : given).push_back(path);
      remaining.push_back(path);
    }
    std::vector<std::string> asked;
    std::vector<std::string> tooLong;
    std::size_t runs = 0;
    while (!remaining.empty()) {
      const std::size_t before = remaining.size();
      FileSizesBatch batch = TakeFileSizesBatch(remaining);
      ASSERT_LT(remaining.size(), before);
      tooLong.insert(tooLong.end(), batch.tooLong.begin(), batch.tooLong.end());
      if (batch.paths.empty()) continue;
      ++runs;
      EXPECT_LE(FileSizesCommand(batch.paths).size(), kMaxShellCommandBytes);
      // A run is as full as it can be: the next path would not have fitted.
      if (!remaining.empty() && remaining.front().size() <= longest) {
        std::vector<std::string> more = batch.paths;
        more.push_back(remaining.front());
        EXPECT_GT(FileSizesCommand(more).size(), kMaxShellCommandBytes);
      }
      asked.insert(asked.end(), batch.paths.begin(), batch.paths.end());
    }
    EXPECT_EQ(asked, given);
    EXPECT_EQ(tooLong, expectedTooLong);
    EXPECT_GT(runs, (c.count * c.length) / kMaxShellCommandBytes);
  }
}

// A smaller limit is kept as well: the frame of the loop counts against it.
TEST(FileSizesBatchTest, AGivenLimitIsKept) {
  const std::size_t frame = FileSizesCommand({}).size();
  std::deque<std::string> remaining = {"/a", "/b", "/cc", "/d"};
  // " '/a'" is five bytes: two of them fit in eleven; " '/cc'" is six, more than five.
  FileSizesBatch first = TakeFileSizesBatch(remaining, frame + 11);
  EXPECT_EQ(first.paths, (std::vector<std::string>{"/a", "/b"}));
  FileSizesBatch second = TakeFileSizesBatch(remaining, frame + 5);
  EXPECT_EQ(second.paths, (std::vector<std::string>{"/d"}));
  EXPECT_EQ(second.tooLong, (std::vector<std::string>{"/cc"}));
  EXPECT_TRUE(remaining.empty());
}

TEST(DeviceCheckTextTest, CountsTheFilesThereAndNamesTheMissingOnes) {
  const std::vector<std::string> paths = {"/sdcard/r/video0.blob", "/sdcard/r/video0.supp",
                                          "/sdcard/r/video1.blob", "/sdcard/r/video1.supp"};
  EXPECT_EQ(DeviceCheckText(paths, {200u << 20, 5u << 20, 1024, 1024}, {}),
            "on the device: 4 files, 205 MB");
  EXPECT_EQ(DeviceCheckText(paths, {200u << 20, 5u << 20, std::nullopt, std::nullopt}, {}),
            "on the device: 2 files, 205 MB; 2 missing (video1.blob, video1.supp)");
  EXPECT_EQ(DeviceCheckText(paths, {std::nullopt, 1, std::nullopt, std::nullopt}, {1, 0}),
            "on the device: 1 file, 0 KB; 3 missing (video0.blob and others); 1 not asked (a "
            "line break in the name)");
  EXPECT_EQ(DeviceCheckText(paths, {1, 1, 1, 1}, {1, 2}),
            "on the device: 4 files, 0 KB; 1 not asked (a line break in the name); 2 not asked (a "
            "name too long for the device's shell)");
  EXPECT_EQ(DeviceCheckText({}, {}, {}), "on the device: 0 files");
}

// A device may answer any 64-bit size: the sum stops at 2^64 - 1 and says it is more.
TEST(DeviceCheckTextTest, SizesPast64BitsAreNotWrapped) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  const std::vector<std::string> paths = {"/sdcard/r/video0.blob", "/sdcard/r/video0.supp"};
  const struct {
    Sizes sizes;
    const char* text;
  } cases[] = {
      {{kLargest, 2048}, "on the device: 2 files, more than 17592186044415 MB"},
      {{2048, kLargest}, "on the device: 2 files, more than 17592186044415 MB"},
      {{kLargest, std::nullopt},
       "on the device: 1 file, 17592186044415 MB; 1 missing (video0.supp)"},
      {{kLargest - 2048, 2048}, "on the device: 2 files, 17592186044415 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DeviceCheckText(paths, c.sizes, {}), c.text);
  }
}

// After a delete: what the device did not delete is left, and what a stopped delete did not
// get to may be.
TEST(DeviceCheckTextTest, AfterADeleteNamesWhatIsLeft) {
  const std::vector<std::string> asked = {"/sdcard/r/v.blob", "/sdcard/r/a b.csv", "",
                                          "/sdcard/r/v.blob", "/sdcard/log1.log"};
  const struct {
    std::vector<std::string> removed;
    bool finished;
    const char* line;
  } cases[] = {
      {{"/sdcard/r/v.blob", "/sdcard/r/a b.csv", "/sdcard/r/v.blob", "/sdcard/log1.log"}, true,
       "on the device: nothing left of log1.log"},
      // A path named twice is left once when the device deleted it once.
      {{"/sdcard/r/v.blob", "/sdcard/r/a b.csv", "/sdcard/log1.log"}, true,
       "on the device: 1 file of log1.log left (v.blob)"},
      {{"/sdcard/r/v.blob", "/sdcard/r/v.blob"}, true,
       "on the device: 2 files of log1.log left (a b.csv, log1.log)"},
      {{"/sdcard/r/v.blob"}, false, "on the device: up to 3 files of log1.log left (a b.csv and others)"},
      {{}, false, "on the device: up to 4 files of log1.log left (v.blob and others)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DeviceTextAfterDelete("log1.log", asked, c.removed, c.finished), c.line);
  EXPECT_EQ(DeviceTextAfterDelete("log\n1.log", {"/sdcard/x\ny"}, {}, true),
            "on the device: 1 file of log\\n1.log left (x\\ny)");
}

}  // namespace
}  // namespace Vorda
