// The Windows rule against CommandLineToArgvW itself (the function ffmpeg.exe reads its
// arguments with), on generated texts: each behind a program name, since the first word is
// read by rules of its own.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows_text.h"
#include "support/option_texts.h"
#include "video/option_words.h"

namespace Vorda {
namespace {

using Words = std::vector<std::string>;

// The words after the program's name.
Words SystemWords(const std::string& text) {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(Platform::WideFromUtf8("x " + text).c_str(), &count);
  Words words;
  for (int i = 1; argv && i < count; ++i) words.push_back(Platform::Utf8FromWide(argv[i]));
  LocalFree(argv);
  return words;
}

TEST(OptionWordsWindowsTest, GeneratedTextsSplitAsCommandLineToArgvWSplitsThem) {
  VordaTest::OptionTextMaker maker(VordaTest::SeededChoices(20240607));
  VordaTest::SeededChoices lengths(11);
  int open = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = maker.Windows(lengths(17));
    const OptionWords ours = SplitOptionWords(text, Platform::WordRule::Windows);
    const Words system = SystemWords(text);
    ASSERT_EQ(ours.words, system) << "text " << VordaTest::Shown(text);
    // A quote left open takes in what follows: " y" joins the last word instead of being
    // one of its own.
    Words followed = system;
    followed.push_back("y");
    ASSERT_EQ(ours.quoteLeftOpen, SystemWords(text + " y") != followed)
        << "text " << VordaTest::Shown(text);
    open += ours.quoteLeftOpen;
  }
  EXPECT_GT(open, 300);
  EXPECT_LT(open, 2700);
}

}  // namespace
}  // namespace Vorda
