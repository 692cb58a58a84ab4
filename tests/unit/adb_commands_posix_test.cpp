// Quoted values handed to a real POSIX shell: /bin/sh is on the Linux build machine only, so
// this file is built into the Linux tests alone.

#include "bridge/adb_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "unit/shell_quoting_cases.h"

namespace Vorda {
namespace {

using VordaTest::kQuotingCases;
using VordaTest::QuotingCase;

// A real POSIX shell (the device's is one too) takes each quoted value back as exactly one
// word holding exactly its bytes, expanding and running nothing; a quoted value followed by
// more text still makes one word.
TEST(AdbCommandsTest, APosixShellReadsEachQuotedValueAsOneUnchangedWord) {
  for (const QuotingCase& c : kQuotingCases) {
    SCOPED_TRACE(c.name);
    Platform::RunOptions options;
    options.captureOutput = true;
    const std::string line =
        "printf '[%s]' " + Adb::ShellQuoted(c.value) + " " + Adb::ShellQuoted(c.value) + "/*.x";
    const Platform::ToolResult result = Platform::RunTool({"/bin/sh", "-c", line}, options);
    ASSERT_TRUE(result.Succeeded()) << result.errorTail;
    EXPECT_EQ(result.output, "[" + c.value + "][" + c.value + "/*.x]");
  }
}

}  // namespace
}  // namespace Vorda
