// The sizes command handed to real shells: /bin/sh and mksh (the shell Android devices run) are
// on the Linux build machine only.

#include "bridge/device_file_sizes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/captured_output.h"
#include "platform/process.h"
#include "support/temporary_folder.h"
#include "unit/shell_quoting_cases.h"

namespace Vorda {
namespace {

// Every odd name a device may give is asked as itself: the answer comes back in the order
// asked, a file that is not there says so in its turn, and nothing in a name runs.
class FileSizesShellTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FileSizesShellTest, EachPathIsAskedAsItselfAndAnsweredInTurn) {
  VordaTest::TemporaryFolder folder;
  const std::string root = folder.Path().string();
  std::vector<std::string> paths;
  std::vector<std::optional<std::uint64_t>> expected;
  std::size_t n = 0;
  for (const VordaTest::QuotingCase& c : VordaTest::kQuotingCases) {
    const std::string path = root + "/" + c.value;
    paths.push_back(path);
    // Every third one is not there (the empty name is the folder itself: no file either).
    if (c.value.empty() || ++n % 3 == 0) {
      expected.emplace_back();
      continue;
    }
    VordaTest::WriteWholeFile(path, std::string(n * 10, 'x'));
    expected.emplace_back(n * 10);
  }
  Platform::RunOptions options;
  options.captureOutput = true;
  const Platform::ToolResult result =
      Platform::RunTool({GetParam(), "-c", "cd " + root + " && " + FileSizesCommand(paths)},
                        options);
  ASSERT_TRUE(result.Succeeded()) << Platform::StartFailureText(result) << result.errorTail;
  CapturedOutputBuilder lines;
  lines.Append(result.output);
  EXPECT_EQ(ParseFileSizes(lines.Finish(false), paths.size()), expected)
      << result.output;
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "pwned"));
}

INSTANTIATE_TEST_SUITE_P(RealShells, FileSizesShellTest, ::testing::Values("/bin/sh", "/bin/mksh"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(5);
                         });

}  // namespace
}  // namespace Vorda
