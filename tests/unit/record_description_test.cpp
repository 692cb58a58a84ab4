/*
 * Checks how a record's description file is read and how the names found in it are handled. The
 * tests follow the data: the file is split into lines under size limits, a line is matched against
 * a key to give a device path and file name, and file names are then cut to an identifier,
 * accepted or refused as local names, and sorted with numbers by value. Most tests walk a table of
 * inputs and expected results. Those that read files share a fixture that writes each content to a
 * new file in its own temporary folder, and helper functions build long texts whose bytes vary.
 */
#include "support/temporary_folder.h"
#include "sections/record_description.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "sections/record_file_entry.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Shows bytes that gtest would print raw (CR, NUL, 0xFF) so a failing case can be read.
std::string Visible(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    // Where plain char is signed, 0xff would be negative: the range check would still send it to
    // the hex branch, but the shift would then give a negative index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else {
      shown += "\\x";
      // High half first, then low half: CR (0x0d) gives the digits 0 and d and is shown as \x0d.
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    }
  }
  return shown;
}

// ---------------------------------------------------------------------------------------------
// MatchRecordKey

const std::string kCameraKey = "CameraDataFile";

// The file name is what follows the last slash of the path, or the whole path when it has no
// slash, so "a//b" gives "b" and "/storage/rec/" gives an empty name. A line with the key and one
// blank still matches, with both fields empty. Trailing blanks, tabs and CR are kept, since they
// may belong to the path.
TEST(MatchRecordKeyTest, TakesEverythingAfterTheOneBlankAsThePath) {
  const struct {
    std::string key;
    std::string line;
    std::string devicePath;
    std::string fileName;
  } cases[] = {
      {kCameraKey, "CameraDataFile /storage/emulated/0/VordaARApp/rec 3/cam.bin",
       "/storage/emulated/0/VordaARApp/rec 3/cam.bin", "cam.bin"},
      // A second blank already belongs to the value.
      {kCameraKey, "CameraDataFile  /a/b.bin", " /a/b.bin", "b.bin"},
      {kCameraKey, "CameraDataFile /a/b.bin  ", "/a/b.bin  ", "b.bin  "},
      {kCameraKey, "CameraDataFile /a/b.bin\t", "/a/b.bin\t", "b.bin\t"},
      {kCameraKey, "CameraDataFile /a/b.bin\r", "/a/b.bin\r", "b.bin\r"},
      {kCameraKey, "CameraDataFile cam.bin", "cam.bin", "cam.bin"},
      {kCameraKey, "CameraDataFile a b c", "a b c", "a b c"},
      {kCameraKey, "CameraDataFile /storage/rec/", "/storage/rec/", ""},
      {kCameraKey, "CameraDataFile /", "/", ""},
      {kCameraKey, "CameraDataFile ", "", ""},
      {kCameraKey, "CameraDataFile a//b", "a//b", "b"},
      // The key is compared as bytes, whatever they encode.
      {"Kamera\xc3\xa4", "Kamera\xc3\xa4 /d/\xc3\xa9.bin", "/d/\xc3\xa9.bin", "\xc3\xa9.bin"},
      {"K", "K x", "x", "x"},
      {"Key With Blanks", "Key With Blanks /p/q", "/p/q", "q"},
  };
  for (const auto& c : cases) {
    // Starting from non-empty text shows that a match really writes both fields; a field left
    // untouched would otherwise pass in the cases that expect an empty string.
    RecordFileEntry entry{"sentinel path", "sentinel name"};
    EXPECT_TRUE(MatchRecordKey(c.key, c.line, entry)) << Visible(c.line);
    EXPECT_EQ(entry.devicePath, c.devicePath) << Visible(c.line);
    EXPECT_EQ(entry.fileName, c.fileName) << Visible(c.line);
  }
}

// The key must stand at the very start of the line, in the same case, and be followed by a blank;
// a tab, a colon or the end of the line does not count. The `s` suffix on the case with a NUL
// keeps the bytes after it, which a plain literal would lose on conversion to std::string.
TEST(MatchRecordKeyTest, LeavesTheEntryAloneWhenTheLineDoesNotCarryTheKey) {
  const struct {
    std::string key;
    std::string line;
  } cases[] = {
      {kCameraKey, "CameraDataFile"},
      {kCameraKey, "CameraDataFile\t/a/b.bin"},
      {kCameraKey, "CameraDataFile:/a/b.bin"},
      {kCameraKey, "CameraDataFile: /a/b.bin"},
      {kCameraKey, "CameraDataFileX /a/b.bin"},
      {kCameraKey, "CameraDataFile\r"},
      {kCameraKey, "CameraDataFile\0 /a"s},
      {kCameraKey, "cameradatafile /a/b.bin"},
      {kCameraKey, "CAMERADATAFILE /a/b.bin"},
      {kCameraKey, "CameraDataFilx /a/b.bin"},
      {kCameraKey, " CameraDataFile /a/b.bin"},
      {kCameraKey, "XCameraDataFile /a/b.bin"},
      {kCameraKey, "CameraData"},
      {kCameraKey, "CameraData /a/b.bin"},
      {kCameraKey, ""},
      {kCameraKey, " "},
      {"CameraDataFileX", "CameraDataFile /a/b.bin"},
      {"Kamera\xc3\xa4", "Kamera\xc3\xa5 /a"},
      // No key names no file, not even on a line that starts with a blank.
      {"", " /a/b.bin"},
      {"", "/a/b.bin"},
      {"", " "},
      {"", ""},
  };
  for (const auto& c : cases) {
    RecordFileEntry entry{"sentinel path", "sentinel name"};
    EXPECT_FALSE(MatchRecordKey(c.key, c.line, entry))
        << "key \"" << Visible(c.key) << "\", line \"" << Visible(c.line) << '"';
    EXPECT_EQ(entry.devicePath, "sentinel path") << Visible(c.line);
    EXPECT_EQ(entry.fileName, "sentinel name") << Visible(c.line);
  }
}

// A matching line replaces what an earlier line put there, including with an empty name.
TEST(MatchRecordKeyTest, AMatchOverwritesBothFields) {
  // The second path ends in a slash, so its name is empty. "one.bin" must not survive from the
  // first match, or the entry would pair the new path with an old name.
  RecordFileEntry entry;
  ASSERT_TRUE(MatchRecordKey(kCameraKey, "CameraDataFile /first/one.bin", entry));
  ASSERT_TRUE(MatchRecordKey(kCameraKey, "CameraDataFile /second/", entry));
  EXPECT_EQ(entry.devicePath, "/second/");
  EXPECT_EQ(entry.fileName, "");
}

// ---------------------------------------------------------------------------------------------
// ReadDescriptionLines


class ReadDescriptionLinesTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to write files
  // under an empty path.
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()) << "no temporary folder"; }

  // Returns the path of a new file holding exactly `content`. The counter gives each call its own
  // name (log1.log, log2.log, ...), so one test can write many files without overwriting an
  // earlier one.
  std::string Write(const std::string& content) {
    const fs::path path = m_folder.Path() / ("log" + std::to_string(++m_count) + ".log");
    // Binary mode keeps CR, LF and NUL as given; the tests on line ends depend on these exact
    // bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closed before the check so that an error while flushing the last bytes also shows in the
    // stream's state.
    out.close();
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_TRUE(out) << "could not write " << path;
    return path.string();
  }

  const fs::path& Folder() const { return m_folder.Path(); }

private:
  VordaTest::TemporaryFolder m_folder;
  int m_count = 0;
};

// A line feed ends a line rather than separating two, so "a\n" and "a" both hold one line, "\n"
// holds one empty line and an empty file holds none. Blanks at either end of a line stay.
TEST_F(ReadDescriptionLinesTest, SplitsAtLineFeedsAndDropsTheLineEnds) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string content;
    Lines lines;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"\r\n", {""}},
      {"a\nb\r\nc\n", {"a", "b", "c"}},
      // Only the CR right before the LF is part of the line end.
      {"a\rb\n", {"a\rb"}},
      {"\ra\n", {"\ra"}},
      {"a\r\r\n", {"a\r"}},
      {"  padded  \n", {"  padded  "}},
      {"Name Rec 1\nCameraDataFile /storage/emulated/0/VordaARApp/cam1.bin\n",
       {"Name Rec 1", "CameraDataFile /storage/emulated/0/VordaARApp/cam1.bin"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadDescriptionLines(Write(c.content), lines)) << Visible(c.content);
    EXPECT_EQ(lines, c.lines) << Visible(c.content);
  }
}

TEST_F(ReadDescriptionLinesTest, KeepsNulAndHighBytesInsideTheLines) {
  // The `s` suffix makes the string span its NUL bytes; without it the content would stop after
  // "x". The last line has no line feed and must still be returned.
  const std::string content = "x\0y\xff\n\0\0\n\xff\xfe\x80\r\n\x01\x02"s;
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadDescriptionLines(Write(content), lines));
  const std::vector<std::string> expected = {"x\0y\xff"s, "\0\0"s, "\xff\xfe\x80", "\x01\x02"};
  EXPECT_EQ(lines, expected);
}

// Varied bytes, so a line cut short and re-joined cannot pass for the original.
std::string Letters(std::size_t length, std::size_t shift = 0) {
  std::string text;
  text.reserve(length);
  // The shift moves the start within the alphabet and wraps: Letters(3, 25) gives "zab".
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + (i + shift) % 26);
  return text;
}

// Lines of `lineLength` letters (line feed included) filling exactly `bytes`; the last one is
// shorter when they do not divide evenly.
std::string LinesOfBytes(std::size_t bytes, std::size_t lineLength) {
  // LinesOfBytes(10, 4) gives "abc\n", "bcd\n" and "c\n", which is 4 + 4 + 2 bytes. The line
  // number serves as the shift, so neighbouring lines differ and a lost or swapped line shows.
  std::string text;
  for (std::size_t n = 0; text.size() < bytes; ++n) {
    const std::size_t left = bytes - text.size();
    // At least 1 while the loop runs, given a lineLength of 1 or more, so length - 1 below does
    // not wrap. With one byte left the line is a lone line feed.
    const std::size_t length = std::min(lineLength, left);
    text += Letters(length - 1, n) + "\n";
  }
  return text;
}

// Gives the expected lines independently of the reader under test. The text must be empty or end
// with a line feed, as LinesOfBytes leaves it: without one, find returns npos and end + 1 wraps to
// 0, which starts the loop over. A CR is not removed here.
std::vector<std::string> SplitAtLineFeeds(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST_F(ReadDescriptionLinesTest, ReadsLongFilesAndLongLinesWhole) {
  std::string manyLines;
  for (int i = 0; i < 10000; ++i) manyLines += "Key" + std::to_string(i) + " value\n";
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadDescriptionLines(Write(manyLines), lines));
  ASSERT_EQ(lines.size(), 10000u);
  EXPECT_EQ(lines.front(), "Key0 value");
  EXPECT_EQ(lines[5000], "Key5000 value");
  EXPECT_EQ(lines.back(), "Key9999 value");

  // Up to the limits, everything comes back whole.
  const std::string longLine = Letters(kMaxDescriptionLineBytes);
  // The line limit counts the text without its line end: the longest line is accepted with LF,
  // with CR LF and with neither. The file limit counts the line feeds too, since LinesOfBytes
  // includes them in its total.
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"a line of the longest length", longLine + "\nend\n", {longLine, "end"}},
      {"the longest line with CR LF", longLine + "\r\nend", {longLine, "end"}},
      {"the longest line without a line feed", "start\n" + longLine, {"start", longLine}},
      {"a file of the largest size", LinesOfBytes(kMaxDescriptionBytes, 100),
       SplitAtLineFeeds(LinesOfBytes(kMaxDescriptionBytes, 100))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Still holds the lines of the case before; clearing makes the result independent of whether
    // the reader replaces or appends.
    lines.clear();
    ASSERT_TRUE(ReadDescriptionLines(Write(c.content), lines));
    ASSERT_EQ(lines.size(), c.lines.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both lists, which can be as
    // large as the whole file.
    EXPECT_TRUE(lines == c.lines) << "the lines came back changed";
  }
}

// A description is a few dozen short lines; a file far beyond that (or a device file that
// never ends) is refused without being held in memory, and the lines read so far stay as
// they were.
TEST_F(ReadDescriptionLinesTest, RefusesAFileOrALineTooLargeForADescription) {
  const std::string normal = "Name Rec 1\nCameraDataFile /sdcard/VordaARApp/cam1.bin\n";
  // The cases exceed one limit or the other, by far and by a single byte. Where `normal` stands in
  // front, good lines come before the one that is too long, and these must not reach the caller
  // either.
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"a 2 MiB description", LinesOfBytes(2u << 20, 60)},
      {"one line of 100 KiB", normal + Letters(100u << 10) + "\n" + normal},
      {"one line of 100 KiB at the end without a line feed", normal + Letters(100u << 10)},
      {"one byte over the size", LinesOfBytes(kMaxDescriptionBytes + 1, 100)},
      {"one byte over the line length", Letters(kMaxDescriptionLineBytes + 1) + "\n"},
      {"one byte over the line length before CR LF",
       normal + Letters(kMaxDescriptionLineBytes + 1) + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An entry already in the list shows that a refused read neither clears it nor adds the lines
    // that were read before the limit was passed.
    std::vector<std::string> lines{"kept"};
    const std::string path = Write(c.content);
    const DescriptionRead read = ReadDescriptionLines(path, lines);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.fault, DescriptionFault::TooLarge);
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
    // The full sentence is compared, so a change to its wording or to the limits it names has to
    // be made here too.
    EXPECT_EQ(DescriptionReadRefusal(read, path),
              "The description " + path +
                  " is too large to be a record's description (more than 1 MiB, or a line "
                  "longer than 64 KiB) and was not read.");
  }

  // A normal description beside them reads as before, and says nothing.
  std::vector<std::string> lines;
  const std::string path = Write(normal);
  const DescriptionRead read = ReadDescriptionLines(path, lines);
  EXPECT_TRUE(read);
  EXPECT_EQ(DescriptionReadRefusal(read, path), "");
  EXPECT_EQ(lines, (std::vector<std::string>{"Name Rec 1",
                                             "CameraDataFile /sdcard/VordaARApp/cam1.bin"}));
}

TEST_F(ReadDescriptionLinesTest, FailsOnAFileThatCannotBeOpened) {
  std::vector<std::string> lines;
  // Covers a missing file, a missing folder and an empty path. They share one list, which must
  // still be empty after the three calls.
  EXPECT_FALSE(ReadDescriptionLines((Folder() / "missing.log").string(), lines));
  EXPECT_FALSE(ReadDescriptionLines((Folder() / "no-folder" / "log1.log").string(), lines));
  EXPECT_FALSE(ReadDescriptionLines("", lines));
  EXPECT_TRUE(lines.empty());

  const std::string missing = (Folder() / "missing.log").string();
  const DescriptionRead read = ReadDescriptionLines(missing, lines);
  EXPECT_EQ(read.fault, DescriptionFault::CannotRead);
  EXPECT_EQ(DescriptionReadRefusal(read, missing),
            "The description " + missing + " cannot be read.");
  // A folder opens but holds no lines to read.
  EXPECT_EQ(ReadDescriptionLines(Folder().string(), lines).fault, DescriptionFault::CannotRead);
  EXPECT_TRUE(lines.empty());
}

// ---------------------------------------------------------------------------------------------
// RecordIdentifier

TEST(RecordIdentifierTest, CutsThePrefixLengthAndTheExtensionWithItsDot) {
  // With enough characters, the prefix, the extension and one more for the dot are cut:
  // "log17.log" has 9, and 9 - 3 - 3 - 1 leaves "17". At exactly 7, "log1.lo" leaves nothing. At
  // 6, "log.lo" is too short for both cuts, so only the prefix goes and ".lo" stays.
  const struct {
    std::string listedName;
    std::size_t prefixLength;
    std::size_t extensionLength;
    std::string identifier;
  } cases[] = {
      {"log17.log", 3, 3, "17"},
      {"log1.log", 3, 3, "1"},
      {"log.log", 3, 3, ""},
      {"log1.lo", 3, 3, ""},
      // Neither the prefix nor the extension is compared, only their lengths count.
      {"rec9.log", 3, 3, "9"},
      {"log17.txt", 3, 3, "17"},
      {"log17_log", 3, 3, "17"},
      {"log a b.log", 3, 3, " a b"},
      // A name listed from a sub-folder is cut the same way.
      {"sub/log4.log", 3, 3, "/log4"},
      {"record12.json", 6, 4, "12"},
      {"log1.log", 0, 3, "log1"},
      {"log1.", 3, 0, "1"},
      // Too short for the prefix: nothing is left.
      {"", 3, 3, ""},
      {"lo", 3, 3, ""},
      {"log", 3, 3, ""},
      // Too short for both: everything after the prefix's length stays.
      {"logX", 3, 3, "X"},
      {"log.lo", 3, 3, ".lo"},
      {"log12", 3, 3, "12"},
      {"log12.", 3, 3, "12."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecordIdentifier(c.listedName, c.prefixLength, c.extensionLength), c.identifier)
        << '"' << c.listedName << "\" prefix " << c.prefixLength << " extension "
        << c.extensionLength;
  }
}

// ---------------------------------------------------------------------------------------------
// IsLocalFileName

TEST(IsLocalFileNameTest, AcceptsPlainNamesOnly) {
  // The names are judged as single path components, so a slash in any place refuses them. Shell
  // characters and a leading dash are accepted, so code that passes such a name to a command must
  // not rely on this check to exclude them. The explicit length 7 keeps the text behind the NUL in
  // the last case.
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {"log1.log", true},  {"cam.bin", true}, {".hidden", true},
      {"a b", true},       {"..a", true},
      {"", false},         {".", false},      {"..", false},   {"a/b", false},
      {"/", false},        {"/a", false},     {"a/", false},   {"../a", false},
      {"./a", false},
      // What a device may use on every system (file_names tests have each system's own).
      {"video (1).blob", true},        {"Aufnahme_\xc3\xbc.blob", true},
      {"a&b.csv", true},               {"x'y.supp", true},
      {"-rf", true},                   {"$(id)`id`;", true},
      {"a\rb.csv", false},             {"a\nb.csv", false},
      {"a.csv\r", false},              {"\r", false},
      {std::string("a\0b.csv", 7), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLocalFileName(c.name), c.accepted) << '"' << c.name << '"';
  }
}

// The reason the operator reads for each name that is not fetched.
TEST(IsLocalFileNameTest, EachRefusedNameHasItsReason) {
  const std::string noFileName = "not fetched: its name does not end in a file name";
  const std::string broken = "not fetched: its name holds a line break or a NUL byte";
  // An empty reason means that the name is accepted. The other names fall into two groups: no
  // usable single file name, or a byte that would break a line or end a C string.
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"x'y.supp", ""},       {"video (1).blob", ""},     {"", noFileName},
      {"..", noFileName},     {"a/b", noFileName},        {"a\rb.csv", broken},
      {"a\nb", broken},       {std::string("\0", 1), broken},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalFileNameRefusal(c.name), c.reason) << c.name;
}

// NaturalLess

TEST(NaturalLessTest, NumbersCompareByValueAndTheRestByItsBytes) {
  // Listed in the expected order. "log02" comes before "log2" although their values are equal, so
  // names that differ never tie. The two longest numbers do not fit in 64 bits and still compare
  // by value. Elsewhere bytes decide: '.' and '/' come before the digits, and 'x' comes after
  // them.
  const std::vector<std::string> sorted = {
      "log.log", "log1.log", "log02.log", "log2.log", "log10.log", "log10a.log",
      "log99999999999999999999999.log", "log100000000000000000000000.log", "logx.log",
      "sub/log3.log", "sub2/log1.log", "sub10/log1.log",
  };
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_FALSE(NaturalLess(sorted[i], sorted[i])) << sorted[i];
    // Compares each pair in both directions. std::sort needs a strict ordering: a name must not be
    // less than itself, and two names must not each be less than the other.
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      EXPECT_TRUE(NaturalLess(sorted[i], sorted[j])) << sorted[i] << " < " << sorted[j];
      EXPECT_FALSE(NaturalLess(sorted[j], sorted[i])) << sorted[j] << " < " << sorted[i];
    }
  }
  std::vector<std::string> shuffled = {sorted.rbegin(), sorted.rend()};
  // Without the swap the input would be an exact reversal; exchanging "sub2/log1.log" and
  // "log10.log" makes it less regular.
  std::swap(shuffled[1], shuffled[7]);
  std::sort(shuffled.begin(), shuffled.end(), NaturalLess);
  EXPECT_EQ(shuffled, sorted);
}

}  // namespace
}  // namespace Vorda
