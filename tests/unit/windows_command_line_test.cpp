#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Vorda::Platform {
namespace {

using namespace std::string_literals;

const std::string kTool = R"(C:\Vorda\adb.exe)";

// What Windows programs make of a line is fixed by their C runtime and CommandLineToArgvW: a
// space or tab outside quotes ends an argument, 2n backslashes before a quote are n backslashes
// and the quote opens or closes, 2n+1 are n backslashes and a literal quote, and backslashes
// anywhere else are themselves. Each expected line below is read back that way into the
// argument (the Windows process tests let real programs do that reading).
struct LineCase {
  const char* name;
  std::string argument;
  std::string expected;  // the line for {kTool, argument}
};

const LineCase kCases[] = {
    {"plain", "devices", kTool + " devices"},
    {"empty", "", kTool + R"( "")"},
    {"space", "two words", kTool + R"( "two words")"},
    {"only a space", " ", kTool + R"( " ")"},
    {"tab", "a\tb", kTool + " \"a\tb\""},
    {"line feed", "a\nb", kTool + " \"a\nb\""},
    {"vertical tab", "a\vb", kTool + " \"a\vb\""},
    {"quotes", R"(say "hi")", kTool + R"( "say \"hi\"")"},
    {"lone quote", R"(")", kTool + R"( "\"")"},
    {"backslash before a quote", R"(back\"quote)", kTool + R"( "back\\\"quote")"},
    {"two backslashes before a quote", R"(a\\"b)", kTool + R"( "a\\\\\"b")"},
    {"trailing backslash, no quotes needed", R"(a\)", kTool + R"( a\)"},
    {"two trailing backslashes, no quotes needed", R"(a\\)", kTool + R"( a\\)"},
    {"lone backslash", R"(\)", kTool + R"( \)"},
    {"trailing backslash in quotes", R"(C:\My Files\)", kTool + R"( "C:\My Files\\")"},
    {"two trailing backslashes in quotes", R"(x \\)", kTool + R"( "x \\\\")"},
    {"backslashes elsewhere in quotes", R"(\\server\my share\a)",
     kTool + R"( "\\server\my share\a")"},
    {"backslashes elsewhere without quotes", R"(\\server\share\a)", kTool + R"( \\server\share\a)"},
    {"non-ASCII", "Gr\xc3\xbc\xc3\x9f" "e", kTool + " Gr\xc3\xbc\xc3\x9f" "e"},
    {"non-ASCII in quotes", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
     kTool + " \"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\""},
    {"bytes that are not UTF-8", "\xff\xfe", kTool + " \xff\xfe"},
};

TEST(WindowsCommandLineTest, EachArgumentIsWrittenSoItIsReadBackUnchanged) {
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowsCommandLine({kTool, c.argument}), c.expected);
  }
}

TEST(WindowsCommandLineTest, ArgumentsAreSeparatedByOneSpace) {
  EXPECT_EQ(WindowsCommandLine({kTool, "-s", "", "my device", "shell"}),
            kTool + R"( -s "" "my device" shell)");
  EXPECT_EQ(WindowsCommandLine({kTool}), kTool);
}

// The program's own name ends at its closing quote however many backslashes come before it,
// so it is quoted without any escape.
TEST(WindowsCommandLineTest, ProgramIsQuotedOnlyWhenItHoldsABlank) {
  EXPECT_EQ(WindowsCommandLine({R"(C:\Program Files\Vorda\adb.exe)", "a b"}),
            R"("C:\Program Files\Vorda\adb.exe" "a b")");
  EXPECT_EQ(WindowsCommandLine({"C:\\Vorda\tools\\adb.exe"}), "\"C:\\Vorda\tools\\adb.exe\"");
  EXPECT_EQ(WindowsCommandLine({R"(\\server\tools\)"}), R"(\\server\tools\)");
  EXPECT_EQ(WindowsCommandLine({""}), R"("")");
}

TEST(WindowsCommandLineTest, RefusesWhatNoLineCanCarry) {
  const struct {
    const char* name;
    ArgumentVector argv;
  } refused[] = {
      {"no program", {}},
      {"quote in the program", {R"(C:\a"b.exe)", "x"}},
      {"NUL in an argument", {kTool, "a\0b"s}},
      {"NUL in the program", {"C:\\a\0.exe"s}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowsCommandLine(c.argv), std::nullopt);
  }
}

// CreateProcessW's limit counts UTF-16 code units with the terminating NUL: a letter beyond
// ASCII is one unit however many bytes UTF-8 gives it, one beyond the BMP two.
TEST(WindowsCommandLineTest, LengthIsCountedAsCreateProcessCountsIt) {
  const std::size_t program = kTool.size() + 1;
  EXPECT_EQ(WindowsCommandLineLength({kTool}), program);
  EXPECT_EQ(WindowsCommandLineLength({R"(C:\Program Files\adb.exe)"}), 24u + 2 + 1);
  const struct {
    const char* name;
    std::string argument;
    std::size_t units;  // its blank, its quotes and escapes included
  } cases[] = {
      {"plain", "devices", 8},
      {"empty", "", 3},
      {"blank", "two words", 12},
      {"quotes", R"(say "hi")", 13},
      {"trailing backslash in quotes", R"(C:\My Files\)", 16},
      {"two-byte letters", "Gr\xc3\xbc\xc3\x9f" "e", 6},
      {"three- and four-byte letters", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", 8},
  };
  ArgumentVector all{kTool};
  std::size_t sum = program;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowsArgumentLength(c.argument), c.units);
    EXPECT_EQ(WindowsCommandLineLength({kTool, c.argument}), program + c.units);
    all.push_back(c.argument);
    sum += c.units;
  }
  EXPECT_EQ(WindowsCommandLineLength(all), sum);
  // For ASCII, a unit is a byte of the line that is built.
  for (const LineCase& c : kCases) {
    if (c.name == std::string("non-ASCII")) break;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowsCommandLineLength({kTool, c.argument}), c.expected.size() + 1);
  }
}

}  // namespace
}  // namespace Vorda::Platform
