#include "video/frame_pattern.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace Vorda {
namespace {

using namespace std::string_literals;

// The number is a long long so that the cases can reach both ends of its range.
struct FormatCase {
  const char* pattern;
  long long number;
  std::string name;
};

TEST(FramePatternTest, AcceptsOneIntegerConversionAndFormatsTheName) {
  // A doubled percent sign is text and takes no number: "%%%d%%" with 7 reads as a literal %, the
  // conversion and another literal %, giving "%7%". An unsigned conversion of -1 wraps to 2^64 -
  // 1. Width 255 is the largest accepted, here 254 spaces and one digit.
  const FormatCase cases[] = {
      {"img_%05d.bmp", 7, "img_00007.bmp"},
      {"img_%05d.bmp", 123456, "img_123456.bmp"},
      {"./imgs/imgs17/img_%05d.bmp", 1, "./imgs/imgs17/img_00001.bmp"},
      {"%d.bmp", 0, "0.bmp"},
      {"%d.bmp", 42, "42.bmp"},
      {"%i", 9, "9"},
      {"%u", 3000, "3000"},
      {"a%%b_%3d.bmp", 7, "a%b_  7.bmp"},
      {"%%%d%%", 7, "%7%"},
      {"%%d_%d", 5, "%d_5"},
      {"%-4d|", 7, "7   |"},
      {"%-05d|", 7, "7    |"},  // '-' wins over '0', as in printf
      {"%+d", 7, "+7"},
      {"%+05d", 7, "+0007"},
      {"% d", 7, " 7"},
      {"%+ d", 7, "+7"},  // '+' wins over ' '
      {"%#d", 7, "7"},
      {"%+u", 7, "7"},  // no sign for unsigned
      {"%05d", -7, "-0007"},
      {"%6d", -7, "    -7"},
      {"%1d", 12345, "12345"},  // the width is a minimum
      {"frame %d of the blob.bmp", 3, "frame 3 of the blob.bmp"},
      {"%d", LLONG_MAX, "9223372036854775807"},
      {"%d", LLONG_MIN, "-9223372036854775808"},
      {"%u", -1, "18446744073709551615"},
      {"%255d", 1, std::string(254, ' ') + "1"},
  };
  for (const FormatCase& c : cases) {
    // Starts with text in it to show that accepting a pattern clears an error left from before.
    std::string error = "stale";
    EXPECT_TRUE(IsValidFramePattern(c.pattern, error)) << c.pattern << ": " << error;
    EXPECT_EQ(error, "") << c.pattern;
    EXPECT_EQ(FormatFrameName(c.pattern, c.number), c.name) << c.pattern << " with " << c.number;
  }
}

// The same conversions given to the C library (with the "ll" a long long needs): both must
// agree on every accepted combination of flags and width.
TEST(FramePatternTest, FormatsNumbersLikePrintf) {
  const char* const conversions[] = {"%d",   "%i",    "%u",   "%5d",  "%05d", "%-5d", "%+d",
                                     "% d",  "%+05d", "% 05i", "%-+6d", "%0u",  "%07u", "%#d",
                                     "%-0d", "%00012d"};
  // 99999 and 100000 lie on either side of the five-digit widths, where padding stops having an
  // effect; the negative numbers add a sign that counts towards the width.
  const long long numbers[] = {0, 1, 7, -7, 99999, 100000, -100000, LLONG_MAX, LLONG_MIN};
  for (const std::string conversion : conversions) {
    std::string error;
    // Ends the test if a pattern is refused, so that FormatFrameName is given accepted ones only.
    ASSERT_TRUE(IsValidFramePattern("x" + conversion + ".bmp", error)) << conversion;
    // Puts "ll" before the conversion letter, turning "% 05i" into "% 05lli". Only snprintf gets
    // this form, since a length modifier in a frame pattern is refused.
    const std::string withLength = conversion.substr(0, conversion.size() - 1) + "ll" +
                                   conversion.back();
    for (const long long number : numbers) {
      char expected[128];
      // The argument's type has to match the conversion, hence the cast for 'u': -7 is then
      // expected as 18446744073709551609.
      if (conversion.back() == 'u')
        std::snprintf(expected, sizeof expected, withLength.c_str(),
                      static_cast<unsigned long long>(number));
      else
        std::snprintf(expected, sizeof expected, withLength.c_str(), number);
      EXPECT_EQ(FormatFrameName("x" + conversion + ".bmp", number), "x"s + expected + ".bmp")
          << conversion << " with " << number;
    }
  }
}

// The names that count as frames of a pattern: what blob2bmp writes for a number from 0 up, and
// what ffmpeg's image sequence reads through the same pattern; nothing of another width.
TEST(FramePatternTest, TellsFrameNamesOfThePatternFromOtherNames) {
  struct Case {
    const char* pattern;
    std::string name;
    bool frame;
  };
  const Case cases[] = {
      {"img_%05d.bmp", "img_00001.bmp", true},
      {"img_%05d.bmp", "img_00000.bmp", true},    // ffmpeg starts a sequence at 0 too
      {"img_%05d.bmp", "img_99999.bmp", true},
      {"img_%05d.bmp", "img_123456.bmp", true},   // wider than 5 digits, as printf writes it
      {"img_%05d.bmp", "img_1.bmp", false},       // another width
      {"img_%05d.bmp", "img_0001.bmp", false},
      {"img_%05d.bmp", "img_000001.bmp", false},
      {"img_%05d.bmp", "img_-0001.bmp", false},   // never written for a frame
      {"img_%05d.bmp", "img_0000a.bmp", false},
      {"img_%05d.bmp", "img_.bmp", false},
      {"img_%05d.bmp", "img_00001.bmp.part", false},
      {"img_%05d.bmp", "IMG_00001.bmp", false},
      {"img_%05d.bmp", "img_00001.BMP", false},
      {"img_%05d.bmp", "notes.txt", false},
      {"img_%05d.bmp", "img_99999999999999999999.bmp", false},  // no number fits
      {"%d.bmp", "0.bmp", true},
      {"%d.bmp", "17.bmp", true},
      {"%d.bmp", "017.bmp", false},
      {"%d.bmp", ".bmp", false},
      {"a%%b_%3d.bmp", "a%b_  7.bmp", true},      // blob2bmp's blanks
      {"a%%b_%3d.bmp", "a%b_007.bmp", true},      // ffmpeg's zeros for the same width
      {"a%%b_%3d.bmp", "a%%b_007.bmp", false},
      {"f%-3d.bmp", "f7  .bmp", true},
      {"f%-3d.bmp", "f007.bmp", false},           // ffmpeg reads no sequence with a flag
      {"f%+d.bmp", "f+7.bmp", true},
      {"f%+d.bmp", "f7.bmp", false},
      {"f%u.bmp", "f7.bmp", true},
      {"img_%s.bmp", "img_1.bmp", false},         // not a frame pattern
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsFrameName(c.pattern, c.name), c.frame) << c.pattern << " and " << c.name;
}

// The pattern is a std::string, unlike in FormatCase, because one case has a NUL inside it and a
// plain C string would end there.
struct RefusedCase {
  std::string pattern;
  const char* errorPart;  // a piece of the explanation
};

TEST(FramePatternTest, RefusesEverythingButExactlyOneIntegerConversion) {
  // Positions count from 1 and point at the percent sign: in "%d_%d.bmp" the second one is the
  // fourth character. Width 256 is the first one too large, and the row of twenty nines exceeds 64
  // bits, so a width that wrapped round while being read could slip under the limit. The s suffix
  // on the last pattern keeps the text after the NUL.
  const RefusedCase cases[] = {
      {"img.bmp", "no integer conversion"},
      {"", "no integer conversion"},
      {"img_%%d.bmp", "no integer conversion"},
      {"%d_%d.bmp", "second conversion \"%d\" at position 4"},
      {"%05d_%i.bmp", "second conversion"},
      {"%s.bmp", "\"%s\" at position 1 is not an integer conversion"},
      {"img_%d%s", "\"%s\" at position 7"},
      {"%n", "not an integer conversion"},
      {"%x", "not an integer conversion"},
      {"%X", "not an integer conversion"},
      {"%o", "not an integer conversion"},
      {"%p", "not an integer conversion"},
      {"%c", "not an integer conversion"},
      {"%f", "not an integer conversion"},
      {"%e", "not an integer conversion"},
      {"%a", "not an integer conversion"},
      {"%05s", "\"%05s\" at position 1 is not an integer conversion"},
      {"%D", "not an integer conversion"},
      {"%'d", "not an integer conversion"},  // the grouping flag is not portable
      {"%ld", "length modifier (\"%l\""},
      {"%lld", "length modifier"},
      {"%hd", "length modifier"},
      {"%hhd", "length modifier"},
      {"%zd", "length modifier"},
      {"%jd", "length modifier"},
      {"%td", "length modifier"},
      {"%Ld", "length modifier"},
      {"%qd", "length modifier"},
      {"%*d", "width taken from an argument"},
      {"%0*d", "width taken from an argument"},
      {"%.3d", "precision"},
      {"%5.3d", "precision"},
      {"%", "\"%\" at position 1 is incomplete"},
      {"abc%", "\"%\" at position 4 is incomplete"},
      {"%05", "\"%05\" at position 1 is incomplete"},
      {"img_%d.bmp%", "incomplete"},
      {"%5$d", "positional conversion"},
      {"%1$d", "positional conversion"},
      {"%256d", "larger than 255"},
      {"%99999999999999999999d", "larger than 255"},
      {"img_\0%d.bmp"s, "NUL"},
  };
  for (const RefusedCase& c : cases) {
    std::string error;
    EXPECT_FALSE(IsValidFramePattern(c.pattern, error)) << c.pattern;
    // Looks for a piece of the message, so its wording may change around that piece without
    // breaking the test.
    EXPECT_NE(error.find(c.errorPart), std::string::npos)
        << c.pattern << " gave \"" << error << "\", expected it to mention \"" << c.errorPart
        << "\"";
    // The explanation has to stay on one line, even for the pattern with a NUL in it.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.pattern;
  }
}

}  // namespace
}  // namespace Vorda
