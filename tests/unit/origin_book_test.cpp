// The earlier copy of a file a step replaces, and the book of where local files came from.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "bridge/output_guard.h"
#include "bridge/listed_lines.h"
#include "store/origin_book.h"
#include "store/record_store.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;

class ScratchFolder {
public:
  ScratchFolder() {
    m_path = fs::temp_directory_path() /
             ("vorda-origins-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  std::string File(const std::string& name) const { return (m_path / name).string(); }
  std::string Path() const { return m_path.string(); }
  // Every name in the folder, hidden ones included, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

private:
  fs::path m_path;
};

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ReplaceCase {
  const char* name;
  bool earlier;                          // a file was there before the step
  bool stepWrites;                       // the step wrote (part of) a successor
  bool completes;                        // the step completed
  ReplacedFile::WithoutEarlier without;  // what stays of a step that did not complete
  const char* expected;                  // the file afterwards
};

void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }

class ReplacedFileTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplacedFileTest, TheEarlierCopyStaysUntilItsSuccessorIsWhole) {
  const ReplaceCase& c = GetParam();
  ScratchFolder folder;
  const std::string film = folder.File("mpeg2.mpeg");
  if (c.earlier) Write(film, "earlier film");
  {
    ReplacedFile replaced(film, c.without);
    ASSERT_EQ(replaced.Problem(), "");
    EXPECT_EQ(replaced.HadEarlier(), c.earlier);
    // While the tool writes, the earlier copy is out of its way.
    EXPECT_FALSE(fs::exists(film));
    if (c.stepWrites) Write(film, "new fi");
    if (c.completes)
      replaced.Keep();
    else
      replaced.Restore();
  }
  EXPECT_EQ(Read(film), c.expected);
  // Nothing is left aside.
  const std::vector<std::string> expectedNames =
      std::string(c.expected) == "<missing>" ? std::vector<std::string>{}
                                             : std::vector<std::string>{"mpeg2.mpeg"};
  EXPECT_EQ(folder.Names(), expectedNames);
}

using Without = ReplacedFile::WithoutEarlier;
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedFileTest,
    ::testing::Values(
        ReplaceCase{"CompletedReplaces", true, true, true, Without::RemoveNew, "new fi"},
        ReplaceCase{"FailedKeepsTheEarlier", true, true, false, Without::RemoveNew,
                    "earlier film"},
        ReplaceCase{"FailedKeepsTheEarlierEvenWhenHalfIsKept", true, true, false,
                    Without::KeepNew, "earlier film"},
        ReplaceCase{"FailedBeforeWritingKeepsTheEarlier", true, false, false,
                    Without::RemoveNew, "earlier film"},
        ReplaceCase{"CompletedWithoutOutputKeepsTheEarlier", true, false, true,
                    Without::RemoveNew, "earlier film"},
        ReplaceCase{"FirstCompleted", false, true, true, Without::RemoveNew, "new fi"},
        ReplaceCase{"FirstFailedLeavesNothing", false, true, false, Without::RemoveNew,
                    "<missing>"},
        ReplaceCase{"FirstFailedKeepsWhatItWrote", false, true, false, Without::KeepNew,
                    "new fi"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return info.param.name; });

TEST(ReplacedFileTest, AnUnsettledReplacementPutsTheEarlierBack) {
  ScratchFolder folder;
  const std::string file = folder.File("log1.log");
  Write(file, "earlier");
  {
    ReplacedFile replaced(file);
    Write(file, "half");
  }  // a step that threw
  EXPECT_EQ(Read(file), "earlier");
}

#ifndef _WIN32  // the ended program is made by fork
TEST(ReplacedFileTest, ACopyLeftAsideByAnEndedProgramComesBackFirst) {
  ScratchFolder folder;
  const std::string file = folder.File("blob1.blob");
  Write(file, "earlier");
  // A program that sets the copy aside and ends before it settles the step.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* replaced = new ReplacedFile(file);
    Write(file, "half a merge");
    ::_exit(replaced->HadEarlier() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  {
    ReplacedFile replaced(file);
    EXPECT_TRUE(replaced.HadEarlier());
    replaced.Restore();
  }
  EXPECT_EQ(Read(file), "earlier");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"blob1.blob"});
}
#endif

// A hidden copy the program did not set aside (a device's file of that name) never comes
// back over the operator's file.
TEST(ReplacedFileTest, ACopyTheProgramDidNotSetAsideIsLeftAlone) {
  ScratchFolder folder;
  const std::string file = folder.File("video_0.blob");
  Write(SetAsidePath(file), "the device's file");
  Write(file, "the operator's only copy");
  {
    ReplacedFile replaced(file);
    EXPECT_NE(replaced.Problem(), "");
    replaced.Restore();
  }
  EXPECT_EQ(Read(file), "the operator's only copy");
  EXPECT_EQ(Read(SetAsidePath(file)), "the device's file");
}

#ifndef _WIN32  // a Windows file name holds no tab or line break
TEST(FileOriginsTest, TheBookKeepsAnyNameWhole) {
  ScratchFolder folder;
  const std::string odd = folder.File("v\tide%0A\no_ü.blob");
  Write(odd, "frames");
  {
    FileOrigins origins(folder.Path());
    origins.Note(odd, {"R58\tM", "/sdcard/VordaARApp/rec 1/v\tide%0A\no_ü.blob", "log%1.log", {}});
    ASSERT_TRUE(origins.Save());
  }
  const FileOrigins again(folder.Path());
  const FileOrigin* origin = again.Find(odd);
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->device, "R58\tM");
  EXPECT_EQ(origin->devicePath, "/sdcard/VordaARApp/rec 1/v\tide%0A\no_ü.blob");
  EXPECT_EQ(origin->record, "log%1.log");
  const RecordStore store(folder.Path());
  EXPECT_EQ(store.StateOf(store.FileAt(odd), {{}, "R58\tM"},
                          {"/sdcard/VordaARApp/rec 1/v\tide%0A\no_ü.blob"}),
            FileState::Own);
  // The same file spelt another way is the same line of the book.
  EXPECT_NE(again.Find(folder.Path() + "/./" + "v\tide%0A\no_ü.blob"), nullptr);
}
#endif

TEST(FileOriginsTest, ADamagedBookIsReadForWhatItHoldsWhole) {
  ScratchFolder folder;
  const std::string part = folder.File("a.blob");
  Write(part, "x");
  {
    FileOrigins origins(folder.Path());
    origins.Note(part, {"S", "/sdcard/a.blob", "log1.log", {}});
    ASSERT_TRUE(origins.Save());
  }
  const std::string book = FileOrigins(folder.Path()).BookPath();
  const std::string whole = Read(book);
  Write(book, "broken line\n" + std::string("a\tb\tc\td\tnot a number\t1\n") + "%G\tS\t/x\tr\t1\t1\n" +
                  whole + whole.substr(0, whole.size() / 2));
  const RecordStore store(folder.Path());
  EXPECT_EQ(store.StateOf(store.FileAt(part), {{}, "S"}, {"/sdcard/a.blob"}), FileState::Own);
}

// The longest line the book writes (names of 4,096 bytes, each byte escaped) is read back; a
// line longer than any it writes is damage: the book is read up to it and no further.
TEST(FileOriginsTest, ALineLongerThanAnyTheBookWritesEndsTheReading) {
  ScratchFolder folder;
  const std::string longest(4096, '\t');
  const std::string before = folder.File("before.blob");
  const std::string after = folder.File("after.blob");
  {
    FileOrigins origins(folder.Path());
    origins.Put(folder.File(std::string(4096, '%')), {longest, longest, longest, {}});
    origins.Put(before, {"S", "/sdcard/before.blob", "log1.log", {}});
    ASSERT_TRUE(origins.Save());
  }
  const FileOrigins whole(folder.Path());
  const FileOrigin* origin = whole.Find(folder.File(std::string(4096, '%')));
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->devicePath, longest);
  EXPECT_EQ(origin->record, longest);

  const std::string book = whole.BookPath();
  const std::string lines = Read(book);
  Write(book, lines + std::string(1u << 20, 'a') + "\n" + FileOrigins::Key(after) + "\tS\t/sdcard/after.blob\tlog1.log\t0\t0\n");
  const FileOrigins damaged(folder.Path());
  EXPECT_NE(damaged.Find(before), nullptr);
  EXPECT_EQ(damaged.Find(after), nullptr);
  // Without the long line the same last line is read: it is the damage that stops the reading.
  Write(book, lines + FileOrigins::Key(after) + "\tS\t/sdcard/after.blob\tlog1.log\t0\t0\n");
  EXPECT_NE(FileOrigins(folder.Path()).Find(after), nullptr);
}

TEST(FileOriginsTest, SavingReplacesTheBookWholeAndLeavesNothingElse) {
  ScratchFolder folder;
  FileOrigins origins(folder.Path());
  origins.Note(folder.File("x"), {"", "/sdcard/x", "log1.log", {}});
  ASSERT_TRUE(origins.Save());
  origins.Note(folder.File("y"), {"", "/sdcard/y", "log1.log", {}});
  ASSERT_TRUE(origins.Save());
  // The lock two programs share the book by stays beside it.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{".origins", ".origins.lock"}));
  const FileOrigins read(folder.Path());
  EXPECT_NE(read.Find(folder.File("x")), nullptr);
  EXPECT_NE(read.Find(folder.File("y")), nullptr);
}

TEST(FileOriginsTest, ABoxNamesTenFilesAndCountsTheRest) {
  std::vector<std::string> lines;
  std::string expected;
  for (int i = 1; i <= 12; ++i) {
    lines.push_back("video_" + std::to_string(i) + ".blob");
    if (i <= 10) expected += "\nvideo_" + std::to_string(i) + ".blob";
  }
  EXPECT_EQ(ListedLines(lines), expected + "\nand 2 more files");
  lines.resize(10);
  EXPECT_EQ(ListedLines(lines), expected);
}

}  // namespace
}  // namespace Vorda
