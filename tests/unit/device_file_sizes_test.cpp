/*
 * Checks both ends of asking a device for file sizes: reading its answer and wording the outcome.
 * ParseFileSizes has to return one entry per path asked, or refuse the answer as a whole;
 * DeviceCheckText takes such entries in the order of the paths and sums them up in a line.
 */
#include "bridge/device_file_sizes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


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

TEST(DeviceCheckTextTest, CountsTheFilesThereAndNamesTheMissingOnes) {
  const std::vector<std::string> paths = {"/sdcard/r/video0.blob", "/sdcard/r/video0.supp",
                                          "/sdcard/r/video1.blob", "/sdcard/r/video1.supp"};
  EXPECT_EQ(DeviceCheckText(paths, {200u << 20, 5u << 20, 1024, 1024}, 0),
            "on the device: 4 files, 205 MB");
  // Megabytes count 1024 times 1024 bytes, so 200 and 5 of them give 205. Up to two missing files
  // are all named, without their folder.
  EXPECT_EQ(DeviceCheckText(paths, {200u << 20, 5u << 20, std::nullopt, std::nullopt}, 0),
            "on the device: 2 files, 205 MB; 2 missing (video1.blob, video1.supp)");
  // One byte shows as 0 KB, and with three files missing only the first is named.
  EXPECT_EQ(DeviceCheckText(paths, {std::nullopt, 1, std::nullopt, std::nullopt}, 1),
            "on the device: 1 file, 0 KB; 3 missing (video0.blob and others); 1 not asked (a "
            "line break in the name)");
  EXPECT_EQ(DeviceCheckText({}, {}, 0), "on the device: 0 files");
}

}  // namespace
}  // namespace Vorda
