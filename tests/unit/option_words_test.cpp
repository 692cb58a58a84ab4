// How the ffmpeg option fields become the tool's arguments: by the command-line rules of the
// system the program runs on. Both rule sets are checked here, whatever the system; the
// differential tests (option_words_posix_test.cpp against /bin/sh, and under Wine against
// CommandLineToArgvW) check them on many generated texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/option_words.h"

namespace Vorda {
namespace {

using Words = std::vector<std::string>;
using Platform::WordRule;

struct Split {
  Words words;
  bool open = false;
};

struct Case {
  const char* text;
  Split posix;
  Split windows;
};

const Case kCases[] = {
    {"-framerate 30", {{"-framerate", "30"}}, {{"-framerate", "30"}}},
    {"", {}, {}},
    {"   -an  \t -sn ", {{"-an", "-sn"}}, {{"-an", "-sn"}}},
    // A Windows path keeps its backslashes only under the Windows rule; POSIX takes them as
    // escapes outside quotes, and keeps them inside double quotes before ordinary letters.
    {"-i C:\\clips\\logo.png", {{"-i", "C:clipslogo.png"}}, {{"-i", "C:\\clips\\logo.png"}}},
    {"-i \"C:\\Aufnahmen März\\logo ß.png\" -filter_complex overlay",
     {{"-i", "C:\\Aufnahmen März\\logo ß.png", "-filter_complex", "overlay"}},
     {{"-i", "C:\\Aufnahmen März\\logo ß.png", "-filter_complex", "overlay"}}},
    // Single quotes group words under POSIX only; on Windows they are part of the word.
    {"-vf 'scale=640:-2, hflip'",
     {{"-vf", "scale=640:-2, hflip"}},
     {{"-vf", "'scale=640:-2,", "hflip'"}}},
    // ffmpeg's own escapes survive single quotes: the backslash stays.
    {"-metadata 'comment=a\\:b' -vf 'drawtext=text=x\\,y'",
     {{"-metadata", "comment=a\\:b", "-vf", "drawtext=text=x\\,y"}},
     {{"-metadata", "'comment=a\\:b'", "-vf", "'drawtext=text=x\\,y'"}}},
    {"-metadata title=\"Prüfung ü\" -an",
     {{"-metadata", "title=Prüfung ü", "-an"}},
     {{"-metadata", "title=Prüfung ü", "-an"}}},
    // In double quotes POSIX drops a backslash only before $ ` " and \ .
    {"\"a\\\"b\" \"c\\\\d\" \"e\\$f\" \"g\\h\" \"i\\'j\"",
     {{"a\"b", "c\\d", "e$f", "g\\h", "i\\'j"}},
     {{"a\"b", "c\\\\d", "e\\$f", "g\\h", "i\\'j"}}},
    // Backslashes before a quote: halved, an odd one makes the quote literal.
    {"a\\\\\"b c\" x\\\\\\\"y z\\\\", {{"a\\b c", "x\\\"y", "z\\"}}, {{"a\\b c", "x\\\"y", "z\\\\"}}},
    {"a\\ b", {{"a b"}}, {{"a\\", "b"}}},
    // Empty quotes make an empty word.
    {"'' \"\" -an", {{"", "", "-an"}}, {{"''", "", "-an"}}},
    // CommandLineToArgvW: "" inside quotes is a literal quote and ends the quoted part.
    {"\"a\"\"b c\" -an", {{"ab c", "-an"}}, {{"a\"b", "c -an"}, true}},
    {"\"\"\"x\"\"\" y", {{"x", "y"}}, {{"\"x\"", "y"}}},
    // A line feed separates under POSIX; a backslash before it continues the line. Windows
    // takes it as an ordinary byte.
    {"a\nb c\\\nd", {{"a", "b", "cd"}}, {{"a\nb", "c\\\nd"}}},
    {"\"a\\\nb\" 'c\\\nd'", {{"ab", "c\\\nd"}}, {{"a\\\nb", "'c\\\nd'"}}},
    {"-an \\", {{"-an", "\\"}}, {{"-an", "\\"}}},
    // A quote left open runs to the end, and is told.
    {"-vf 'scale=640:-2, hflip", {{"-vf", "scale=640:-2, hflip"}, true},
     {{"-vf", "'scale=640:-2,", "hflip"}}},
    {"-metadata \"title=a b", {{"-metadata", "title=a b"}, true},
     {{"-metadata", "title=a b"}, true}},
    {"\"a\"\"", {{"a"}, true}, {{"a\""}}},
    {"x\\\"", {{"x\""}}, {{"x\""}}},
    // Nothing is expanded or redirected: there is no command interpreter.
    {"$(touch pwned) ; `id` > out *.bmp ~ $HOME",
     {{"$(touch", "pwned)", ";", "`id`", ">", "out", "*.bmp", "~", "$HOME"}},
     {{"$(touch", "pwned)", ";", "`id`", ">", "out", "*.bmp", "~", "$HOME"}}},
};

TEST(OptionWordsTest, FieldsSplitByEachSystemsRules) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const OptionWords posix = SplitOptionWords(c.text, WordRule::Posix);
    EXPECT_EQ(posix.words, c.posix.words);
    EXPECT_EQ(posix.quoteLeftOpen, c.posix.open);
    const OptionWords windows = SplitOptionWords(c.text, WordRule::Windows);
    EXPECT_EQ(windows.words, c.windows.words);
    EXPECT_EQ(windows.quoteLeftOpen, c.windows.open);
  }
}

TEST(OptionWordsTest, AnOpenQuoteIsRefusedNamingTheFieldAndItsText) {
  EXPECT_EQ(OpenQuoteRefusal("ffmpeg output params", "-vf 'scale=640:-2", WordRule::Posix),
            "The field \"ffmpeg output params\" leaves a quote open: -vf 'scale=640:-2\n\n"
            "Close the quote, or write the quote character with a backslash before it, and "
            "press the button again.");
  EXPECT_EQ(OpenQuoteRefusal("ffmpeg output params", "-vf 'scale=640:-2", WordRule::Windows), "");
  EXPECT_NE(OpenQuoteRefusal("ffmpeg input params", "-i \"a b", WordRule::Windows), "");
  EXPECT_EQ(OpenQuoteRefusal("ffmpeg input params", "-i \"a b\" 'c'", WordRule::Posix), "");
}

}  // namespace
}  // namespace Vorda
