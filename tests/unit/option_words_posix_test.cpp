// The POSIX rule against the real /bin/sh: each generated text goes into a command line
// `printf '%s\0' x TEXT`, so sh itself splits it and removes the quotes, and prints each word
// it made. Built into the Linux tests alone.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/option_texts.h"
#include "video/option_words.h"

namespace Vorda {
namespace {

using VordaTest::Shown;

struct ShellSplit {
  bool refused = false;  // sh did not run the line (a quote left open)
  std::vector<std::string> words;
  std::string error;
};

ShellSplit SplitByShell(const std::string& text) {
  Platform::RunOptions options;
  options.captureOutput = true;
  const Platform::ToolResult result =
      Platform::RunTool({"/bin/sh", "-c", "printf '%s\\0' x " + text}, options);
  ShellSplit split;
  split.error = result.errorTail;
  if (!result.Succeeded()) {
    split.refused = true;
    return split;
  }
  std::size_t begin = 0;
  for (std::size_t end; (end = result.output.find('\0', begin)) != std::string::npos;
       begin = end + 1)
    split.words.push_back(result.output.substr(begin, end - begin));
  if (!split.words.empty() && split.words.front() == "x") split.words.erase(split.words.begin());
  else split.error = "the shell printed no \"x\" first: " + Shown(result.output);
  return split;
}

TEST(OptionWordsShellTest, GeneratedTextsSplitAsTheShellSplitsThem) {
  VordaTest::OptionTextMaker maker(20240607);
  int open = 0;
  int compared = 0;
  for (int i = 0; i < 2500; ++i) {
    const std::string text = maker.Posix();
    const ShellSplit shell = SplitByShell(text);
    const OptionWords ours = SplitOptionWords(text, Platform::WordRule::Posix);
    ASSERT_EQ(ours.quoteLeftOpen, shell.refused)
        << "text " << Shown(text) << "; the shell said: " << shell.error;
    if (shell.refused) {
      ++open;
      continue;
    }
    ASSERT_EQ(ours.words, shell.words) << "text " << Shown(text) << "; " << shell.error;
    ++compared;
  }
  // The generator makes both kinds, or the comparison would not cover them.
  EXPECT_GT(open, 100);
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace Vorda
