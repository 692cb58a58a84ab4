// Which frame folders the "Delete BMP Directory" button may remove, judged in a working folder
// of the test's own with the program's data folder in it. This file and frame_folder.cpp are
// built with the standard library's assertions on, so stepping a path's iterator past its end
// stops the test instead of happening to answer right.

#include "video/frame_folder.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "support/temporary_folder.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;

// The working folder is the process's own, so each test moves into its folder and back.
class FrameFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_previous = fs::current_path();
    m_root = fs::canonical(m_folder.Path());
    m_work = m_root / "work";
    fs::create_directories(m_work / "data");
    fs::create_directories(m_work / "imgs" / "imgs1");
    // A sibling whose name begins with the working folder's: only whole names compare.
    fs::create_directories(m_root / "work-old");
    fs::create_directory_symlink(m_work, m_work / "here");
    fs::create_directory_symlink(m_work / "data", m_work / "datalink");
    fs::create_directory_symlink(m_work / "imgs", m_work / "imgslink");
    fs::current_path(m_work);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
  }

  VordaTest::TemporaryFolder m_folder;
  fs::path m_previous;
  fs::path m_root;
  fs::path m_work;
};

TEST_F(FrameFolderTest, RefusesEveryNameOfTheWorkingAndDataFoldersAndWhatHoldsThem) {
  const std::string work = m_work.string();
  const std::string root = m_root.string();
  const struct {
    std::string folder;
    bool deletable;
  } cases[] = {
      // The working folder, however it is spelled; N does not exist.
      {"./N/..", false},
      {"./N/../", false},
      {"N/..", false},
      {"./N/../N/..", false},
      {".", false},
      {"./", false},
      {"./.", false},
      {"", false},
      {"imgs/..", false},
      {"imgs/../", false},
      {"imgs/imgs1/../..", false},
      {"./data/..", false},
      {"data/x/../..", false},
      {"here", false},
      {"here/", false},
      {work, false},
      {work + "/", false},
      {work + "//", false},
      {work + "/.", false},
      // The data folder.
      {"data", false},
      {"./data", false},
      {"./data/", false},
      {"data/x/..", false},
      {"datalink", false},
      {"datalink/", false},
      {work + "/data/", false},
      // Folders above them and the root.
      {"..", false},
      {"../", false},
      {"N/../..", false},
      {root, false},
      {root + "/", false},
      {"/", false},
      {"//", false},
      {"/..", false},
      // Folders of their own.
      {"imgs", true},
      {"imgs/", true},
      {"./imgs/imgs1", true},
      {"imgs/imgs1/", true},
      {"imgs/imgs1/..", true},
      {"imgs/imgs1/../", true},
      {"imgs/N", true},
      {"imgs/N/..", true},
      {"imgs/N/../", true},
      {"imgslink", true},
      {"imgslink/imgs1/", true},
      {"data/imgs", true},
      {"data/imgs/", true},
      {"N", true},
      {"N/", true},
      {"../work-old", true},
      {"../work-old/", true},
      {work + "/imgs", true},
      {work + "/imgs/", true},
      {root + "/work-old/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDeletableFrameFolder(c.folder, m_work, "./data"), c.deletable)
        << "\"" << c.folder << "\"";
  }
}

// The program passes the working folder as the system names it and the data folder as
// "./data"; other spellings of the same folders must not change the answer.
TEST_F(FrameFolderTest, JudgesAlikeWhateverSpellingTheWorkingAndDataFoldersHave) {
  const fs::path workings[] = {m_work, m_work / "", m_work / ".", m_work / "N" / ".."};
  const fs::path datas[] = {"./data", "data", "data/", m_work / "data" / "", "datalink"};
  const struct {
    const char* folder;
    bool deletable;
  } cases[] = {
      {"./N/..", false}, {"./N/../", false}, {".", false},    {"data", false},
      {"imgs", true},    {"imgs/", true},    {"../work-old", true},
  };
  for (const fs::path& working : workings) {
    for (const fs::path& data : datas) {
      for (const auto& c : cases) {
        EXPECT_EQ(IsDeletableFrameFolder(c.folder, working, data), c.deletable)
            << "\"" << c.folder << "\" with working folder " << working << " and data folder "
            << data;
      }
    }
  }
}

TEST(PatternFolderTest, IsTheTextBeforeTheLastSeparator) {
  const struct {
    std::string pattern;
    std::optional<std::string> folder;
  } cases[] = {
      {"./imgs/imgs17/img_%05d.bmp", "./imgs/imgs17"},
      {"./N/../img_%05d.bmp", "./N/.."},
      {"imgs//img_%05d.bmp", "imgs/"},
      {"/img_%05d.bmp", ""},
      {"img_%05d.bmp", std::nullopt},
      {"imgs\\img_%05d.bmp", "imgs"},
      {"a/b\\img_%05d.bmp", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(PatternFolder(c.pattern), c.folder) << c.pattern;
}

}  // namespace
}  // namespace Vorda
