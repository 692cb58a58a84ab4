// The capture limit met by a real tool: seq is on the Linux build machine only, so this file is
// built into the Linux tests alone (the Windows process tests flood their own child instead).

#include "bridge/captured_output.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/process.h"

namespace Vorda {
namespace {

// The numbers seq prints with "%0299.0f": 300 bytes a line, so that the limit's lines stay
// fewer than the entries kept (CapturedOutputBuilder::kMaxEntries).
std::string Padded(std::size_t number) {
  const std::string digits = std::to_string(number);
  return std::string(299 - digits.size(), '0') + digits;
}

// The whole way from a tool that prints more than is kept: its captured output is cut at the
// limit, in the middle of a number (seq from 7 puts it there), and the lines that arrive are
// whole numbers, in order.
TEST(CapturedOutputBuilderTest, AToolsOutputCutAtTheCaptureLimitArrivesAsWholeLines) {
  Platform::RunOptions options;
  options.captureOutput = true;
  const Platform::ToolResult result =
      Platform::RunTool({"/usr/bin/seq", "-f", "%0299.0f", "7", "60000"}, options);
  ASSERT_TRUE(result.Succeeded());
  ASSERT_TRUE(result.outputTruncated);
  ASSERT_EQ(result.output.size(), Platform::kMaxCapturedOutput);
  ASSERT_NE(result.output.back(), '\n') << "the limit should fall inside a number";

  CapturedOutputBuilder builder;
  builder.Append(result.output);
  const CapturedOutput lines = builder.Finish(result.outputTruncated);
  ASSERT_FALSE(lines.empty());
  ASSERT_FALSE(builder.EntriesCut());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] != Padded(i + 7)) ++wrong;
  EXPECT_EQ(wrong, 0u);
  // Every whole line that was kept arrived: what was dropped is the front of the next number.
  EXPECT_TRUE(Padded(lines.size() + 7).starts_with(
      result.output.substr(result.output.rfind('\n') + 1)));
}

}  // namespace
}  // namespace Vorda
