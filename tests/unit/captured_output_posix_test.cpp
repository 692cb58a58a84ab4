// The capture limit met by a real tool: seq is on the Linux build machine only, so this file is
// built into the Linux tests alone (the Windows process tests flood their own child instead).

#include "bridge/captured_output.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/process.h"

namespace Vorda {
namespace {

// The whole way from a tool that prints more than is kept: its captured output is cut at the
// limit, in the middle of a number (seq from 7 puts it there), and the lines that arrive are
// whole numbers, in order.
TEST(CapturedOutputBuilderTest, AToolsOutputCutAtTheCaptureLimitArrivesAsWholeLines) {
  Platform::RunOptions options;
  options.captureOutput = true;
  const Platform::ToolResult result = Platform::RunTool({"/usr/bin/seq", "7", "3000000"}, options);
  ASSERT_TRUE(result.Succeeded());
  ASSERT_TRUE(result.outputTruncated);
  ASSERT_EQ(result.output.size(), Platform::kMaxCapturedOutput);
  ASSERT_NE(result.output.back(), '\n') << "the limit should fall inside a number";

  CapturedOutputBuilder builder;
  builder.Append(result.output);
  const CapturedOutput lines = builder.Finish(result.outputTruncated);
  ASSERT_FALSE(lines.empty());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] != std::to_string(i + 7)) ++wrong;
  EXPECT_EQ(wrong, 0u);
  // Every whole line that was kept arrived: what was dropped is the front of the next number.
  EXPECT_TRUE(std::to_string(lines.size() + 7).starts_with(
      result.output.substr(result.output.rfind('\n') + 1)));
}

}  // namespace
}  // namespace Vorda
