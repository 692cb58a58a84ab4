// Quoted values handed to real shells: /bin/sh and mksh (the shell Android devices run) are on
// the Linux build machine only, so this file is built into the Linux tests alone.

#include "bridge/adb_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "unit/shell_quoting_cases.h"

namespace Vorda {
namespace {

using VordaTest::kQuotingCases;
using VordaTest::QuotingCase;

// A real shell (the device's is mksh) takes each quoted value back as exactly one word holding
// exactly its bytes, expanding and running nothing; a quoted value followed by more text still
// makes one word.
class ShellQuotingTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ShellQuotingTest, EachQuotedValueIsOneUnchangedWord) {
  for (const QuotingCase& c : kQuotingCases) {
    SCOPED_TRACE(c.name);
    Platform::RunOptions options;
    options.captureOutput = true;
    const std::string line =
        "printf '[%s]' " + Adb::ShellQuoted(c.value) + " " + Adb::ShellQuoted(c.value) + "/*.x";
    const Platform::ToolResult result = Platform::RunTool({GetParam(), "-c", line}, options);
    ASSERT_TRUE(result.Succeeded()) << Platform::StartFailureText(result) << result.errorTail;
    EXPECT_EQ(result.output, "[" + c.value + "][" + c.value + "/*.x]");
  }
}

INSTANTIATE_TEST_SUITE_P(RealShells, ShellQuotingTest, ::testing::Values("/bin/sh", "/bin/mksh"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(5);
                         });

}  // namespace
}  // namespace Vorda
