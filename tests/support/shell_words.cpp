#include "support/shell_words.h"

#include <cstddef>

#include "platform/process.h"

namespace VordaTest {

ShellWords SplitByShell(const std::string& text) {
  Vorda::Platform::RunOptions options;
  options.captureOutput = true;
  const Vorda::Platform::ToolResult result =
      Vorda::Platform::RunTool({"/bin/sh", "-c", "printf '%s\\0' x " + text}, options);
  ShellWords split;
  split.error = result.errorTail;
  if (!result.Succeeded()) {
    split.refused = true;
    return split;
  }
  std::size_t begin = 0;
  for (std::size_t end; (end = result.output.find('\0', begin)) != std::string::npos;
       begin = end + 1)
    split.words.push_back(result.output.substr(begin, end - begin));
  // The first word is printf's own "x": a text the shell took otherwise must not pass.
  if (!split.words.empty() && split.words.front() == "x")
    split.words.erase(split.words.begin());
  else
    split.error += "the shell did not print \"x\" first";
  return split;
}

}  // namespace VordaTest
