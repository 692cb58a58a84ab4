// How the ffmpeg option fields become the tool's arguments: by the command-line rules of the
// system the program runs on. Both rule sets are checked here, whatever the system.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/option_words.h"

namespace Vorda {
namespace {

using Words = std::vector<std::string>;
using Platform::WordRule;

struct Case {
  const char* text;
  Words posix;
  Words windows;
};

const Case kCases[] = {
    {"-framerate 30", {"-framerate", "30"}, {"-framerate", "30"}},
    {"", {}, {}},
    {"   -an  \t -sn ", {"-an", "-sn"}, {"-an", "-sn"}},
    // A Windows path keeps its backslashes only under the Windows rule; POSIX takes them as
    // escapes.
    {"-i C:\\clips\\logo.png", {"-i", "C:clipslogo.png"}, {"-i", "C:\\clips\\logo.png"}},
    {"-i \"C:\\Aufnahmen März\\logo ß.png\" -filter_complex overlay",
     {"-i", "C:Aufnahmen Märzlogo ß.png", "-filter_complex", "overlay"},
     {"-i", "C:\\Aufnahmen März\\logo ß.png", "-filter_complex", "overlay"}},
    // Single quotes group words under POSIX only; on Windows they are part of the word.
    {"-vf 'scale=640:-2, hflip'",
     {"-vf", "scale=640:-2, hflip"},
     {"-vf", "'scale=640:-2,", "hflip'"}},
    {"-metadata title=\"Prüfung ü\" -an",
     {"-metadata", "title=Prüfung ü", "-an"},
     {"-metadata", "title=Prüfung ü", "-an"}},
    {"-i ./bilder_ä/img_%05d.bmp",
     {"-i", "./bilder_ä/img_%05d.bmp"},
     {"-i", "./bilder_ä/img_%05d.bmp"}},
    // Nothing is expanded or redirected: there is no command interpreter.
    {"$(touch pwned) ; `id` > out", {"$(touch", "pwned)", ";", "`id`", ">", "out"},
     {"$(touch", "pwned)", ";", "`id`", ">", "out"}},
};

TEST(OptionWordsTest, FieldsSplitByEachSystemsRules) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitOptionWords(c.text, WordRule::Posix), c.posix);
    EXPECT_EQ(SplitOptionWords(c.text, WordRule::Windows), c.windows);
  }
}

}  // namespace
}  // namespace Vorda
