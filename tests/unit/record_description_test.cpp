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
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    }
  }
  return shown;
}

// ---------------------------------------------------------------------------------------------
// MatchRecordKey

const std::string kCameraKey = "CameraDataFile";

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
    RecordFileEntry entry{"sentinel path", "sentinel name"};
    EXPECT_TRUE(MatchRecordKey(c.key, c.line, entry)) << Visible(c.line);
    EXPECT_EQ(entry.devicePath, c.devicePath) << Visible(c.line);
    EXPECT_EQ(entry.fileName, c.fileName) << Visible(c.line);
  }
}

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
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()) << "no temporary folder"; }

  std::string Write(const std::string& content) {
    const fs::path path = m_folder.Path() / ("log" + std::to_string(++m_count) + ".log");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    EXPECT_TRUE(out) << "could not write " << path;
    return path.string();
  }

  const fs::path& Folder() const { return m_folder.Path(); }

private:
  VordaTest::TemporaryFolder m_folder;
  int m_count = 0;
};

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
  const std::string content = "x\0y\xff\n\0\0\n\xff\xfe\x80\r\n\x01\x02"s;
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadDescriptionLines(Write(content), lines));
  const std::vector<std::string> expected = {"x\0y\xff"s, "\0\0"s, "\xff\xfe\x80", "\x01\x02"};
  EXPECT_EQ(lines, expected);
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

  // Varied bytes so a line cut short and re-joined cannot pass for the original.
  std::string longLine;
  for (std::size_t i = 0; i < 1024 * 1024; ++i) longLine += static_cast<char>('a' + i % 26);
  lines.clear();
  ASSERT_TRUE(ReadDescriptionLines(Write(longLine + "\nend\n"), lines));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0] == longLine) << "the 1 MB line came back with " << lines[0].size()
                                    << " bytes";
  EXPECT_EQ(lines[1], "end");
}

TEST_F(ReadDescriptionLinesTest, FailsOnAFileThatCannotBeOpened) {
  std::vector<std::string> lines;
  EXPECT_FALSE(ReadDescriptionLines((Folder() / "missing.log").string(), lines));
  EXPECT_FALSE(ReadDescriptionLines((Folder() / "no-folder" / "log1.log").string(), lines));
  EXPECT_FALSE(ReadDescriptionLines("", lines));
  EXPECT_TRUE(lines.empty());
}

// ---------------------------------------------------------------------------------------------
// RecordIdentifier

TEST(RecordIdentifierTest, CutsThePrefixLengthAndTheExtensionWithItsDot) {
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
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {"log1.log", true},  {"cam.bin", true}, {"...", true},   {".hidden", true},
      {"a b", true},       {"..a", true},     {"a..", true},   {" ", true},
      {"", false},         {".", false},      {"..", false},   {"a/b", false},
      {"/", false},        {"/a", false},     {"a/", false},   {"../a", false},
      {"./a", false},
      // Any byte a device may use, but NUL and line breaks.
      {"video (1).blob", true},        {"Aufnahme_\xc3\xbc.blob", true},
      {"a&b.csv", true},               {"x'y.supp", true},
      {"-rf", true},                   {"$(id)`id`\"q\";*?\\", true},
      {"tab\there", true},             {"\xff\x80", true},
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
  const std::vector<std::string> sorted = {
      "log.log", "log1.log", "log02.log", "log2.log", "log10.log", "log10a.log",
      "log99999999999999999999999.log", "log100000000000000000000000.log", "logx.log",
      "sub/log3.log", "sub2/log1.log", "sub10/log1.log",
  };
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_FALSE(NaturalLess(sorted[i], sorted[i])) << sorted[i];
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      EXPECT_TRUE(NaturalLess(sorted[i], sorted[j])) << sorted[i] << " < " << sorted[j];
      EXPECT_FALSE(NaturalLess(sorted[j], sorted[i])) << sorted[j] << " < " << sorted[i];
    }
  }
  std::vector<std::string> shuffled = {sorted.rbegin(), sorted.rend()};
  std::swap(shuffled[1], shuffled[7]);
  std::sort(shuffled.begin(), shuffled.end(), NaturalLess);
  EXPECT_EQ(shuffled, sorted);
}

}  // namespace
}  // namespace Vorda
