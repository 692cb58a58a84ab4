#include "bridge/argument_batches.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "bridge/adb_commands.h"
#include "bridge/device_bridge.h"
#include "platform/command_line_limit.h"

// Built for Linux and for Windows: each checks the batches against its own system's limit.

namespace Vorda {
namespace {

using Platform::ArgumentLength;
using Platform::ArgumentVector;
using Platform::CommandLineLength;
using Platform::MaxCommandLineLength;

// The run a record's pull makes: the device named, the folder last.
const ArgumentVector& Fixed() {
  static const ArgumentVector fixed = ForDevice(Adb::PullFiles({}, "./data"), "R58M12345").argv;
  return fixed;
}

// How much of the line is left for the device paths.
std::size_t Room() { return MaxCommandLineLength() - CommandLineLength(Fixed()); }

// A device path that takes `units` of the line, its separator included.
std::string PathTaking(std::size_t units, char letter = 'a') {
  std::string path = "/sdcard/VordaARApp/r1/";
  path.append(units - 1 - path.size(), letter);
  EXPECT_EQ(ArgumentLength(path), units);
  return path;
}

struct Taken {
  std::vector<std::vector<std::string>> batches;
  std::vector<std::string> tooLong;
};

Taken TakeAll(const std::vector<std::string>& paths) {
  std::deque<std::string> remaining(paths.begin(), paths.end());
  Taken taken;
  while (!remaining.empty()) {
    ArgumentBatch batch = TakeBatch(remaining, Fixed());
    EXPECT_FALSE(batch.arguments.empty() && batch.tooLong.empty()) << "no progress";
    if (batch.arguments.empty() && batch.tooLong.empty()) break;
    if (!batch.arguments.empty()) taken.batches.push_back(batch.arguments);
    taken.tooLong.insert(taken.tooLong.end(), batch.tooLong.begin(), batch.tooLong.end());
  }
  return taken;
}

// Every batch's real command line fits, and none could have taken the path that came next.
void ExpectFittingAndFull(const Taken& taken) {
  for (std::size_t i = 0; i < taken.batches.size(); ++i) {
    ArgumentVector argv = Fixed();
    argv.insert(argv.end() - 1, taken.batches[i].begin(), taken.batches[i].end());
    EXPECT_LE(CommandLineLength(argv), MaxCommandLineLength()) << "batch " << i;
    if (i + 1 == taken.batches.size() || taken.batches[i].size() == kMaxBatchArguments) continue;
    EXPECT_GT(CommandLineLength(argv) + ArgumentLength(taken.batches[i + 1].front()),
              MaxCommandLineLength())
        << "batch " << i << " could have taken one more";
  }
}

TEST(ArgumentBatchesTest, EachRunFitsTheSystemsCommandLine) {
  const std::size_t room = Room();
  const std::string exact = PathTaking(room);
  const std::string over = PathTaking(room + 1, 'o');
  const std::string half = PathTaking(room / 2, 'h');
  const std::string rest = PathTaking(room - room / 2, 'r');
  const std::string restAndOne = PathTaking(room - room / 2 + 1, 'x');
  const std::string shortPath = PathTaking(40, 's');
  const struct {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> batches;
    std::vector<std::string> tooLong;
  } cases[] = {
      {"one path that fills the line exactly", {exact}, {{exact}}, {}},
      {"one path a unit too long for any line", {over}, {}, {over}},
      {"two that fill the line together", {half, rest}, {{half, rest}}, {}},
      {"two that overflow it by a unit", {half, restAndOne}, {{half}, {restAndOne}}, {}},
      {"a full line, then a short path", {exact, shortPath}, {{exact}, {shortPath}}, {}},
      {"a path too long among short ones, which still come together",
       {shortPath, over, shortPath},
       {{shortPath, shortPath}},
       {over}},
      {"too long ones only", {over, over}, {}, {over, over}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Taken taken = TakeAll(c.paths);
    EXPECT_EQ(taken.batches, c.batches);
    EXPECT_EQ(taken.tooLong, c.tooLong);
    ExpectFittingAndFull(taken);
  }
}

// A record's long device paths, with blanks and letters beyond ASCII (which cost more on
// Windows, where the line is quoted and counted in UTF-16): in order, in as few runs as fit.
TEST(ArgumentBatchesTest, LongPathsAreSpreadOverRunsInTheirOrder) {
  std::vector<std::string> paths;
  for (int i = 0; i < 400; ++i)
    paths.push_back(PathTaking(300) + " Aufnahme M\xc3\xa4rz \xf0\x9f\x98\x80 " + std::to_string(i));
  const Taken taken = TakeAll(paths);
  EXPECT_TRUE(taken.tooLong.empty());
  EXPECT_GT(taken.batches.size(), 1u);
  ExpectFittingAndFull(taken);
  std::vector<std::string> joined;
  for (const auto& batch : taken.batches) joined.insert(joined.end(), batch.begin(), batch.end());
  EXPECT_EQ(joined, paths);
}

TEST(ArgumentBatchesTest, ARunTakesNoMoreFilesThanItsCap) {
  const std::vector<std::string> paths(kMaxBatchArguments + 1, "/sdcard/a");
  const Taken taken = TakeAll(paths);
  ASSERT_EQ(taken.batches.size(), 2u);
  EXPECT_EQ(taken.batches[0].size(), kMaxBatchArguments);
  EXPECT_EQ(taken.batches[1].size(), 1u);
}

}  // namespace
}  // namespace Vorda
