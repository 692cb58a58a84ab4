// The POSIX rule against the real /bin/sh (support/shell_words), on generated texts. Built
// into the Linux tests alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/option_texts.h"
#include "support/shell_words.h"
#include "video/option_words.h"

namespace Vorda {
namespace {

using VordaTest::Shown;

TEST(OptionWordsShellTest, GeneratedTextsSplitAsTheShellSplitsThem) {
  VordaTest::OptionTextMaker maker(VordaTest::SeededChoices(20240607));
  VordaTest::SeededChoices lengths(7);
  int open = 0;
  int compared = 0;
  for (int i = 0; i < 2500; ++i) {
    const std::string text = maker.Posix(lengths(26));
    const VordaTest::ShellWords shell = VordaTest::SplitByShell(text);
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
