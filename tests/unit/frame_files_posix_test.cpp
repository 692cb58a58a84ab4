// The frame folder as a symbolic link. The Windows build's standard library cannot create one
// (and Windows lets only privileged users do so), so this file is built into the Linux tests
// alone.

#include "video/frame_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/job_control.h"
#include "support/temporary_folder.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using VordaTest::TemporaryFolder;
using VordaTest::WriteWholeFile;

// A link named like the frame folder goes as a link; the folder it points at stays whole.
TEST(FrameFilesTest, ALinkIsRemovedNotFollowed) {
  TemporaryFolder root;
  WriteWholeFile(root.Path() / "precious" / "a.txt", "keep");
  fs::create_directory_symlink(root.Path() / "precious", root.Path() / "imgs17");
  EXPECT_TRUE(RemoveFrameFolder((root.Path() / "imgs17").string(), JobControl::Unattended()).Done());
  EXPECT_FALSE(fs::exists(fs::symlink_status(root.Path() / "imgs17")));
  EXPECT_TRUE(fs::exists(root.Path() / "precious" / "a.txt"));
}

// In the survey a link is one entry that is not a frame, whatever it is named and points at:
// a link to a folder full of files is not followed.
TEST(FrameFilesTest, TheSurveyCountsALinkAsOneFileThatIsNoFrame) {
  TemporaryFolder root;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteWholeFile(root.Path() / "precious" / name, "keep");
  WriteWholeFile(root.Path() / "imgs17" / "img_00001.bmp", "BM");
  fs::create_directory_symlink(root.Path() / "precious", root.Path() / "imgs17" / "elsewhere");
  fs::create_symlink(root.Path() / "precious" / "a.txt", root.Path() / "imgs17" / "img_00002.bmp");
  FrameFolderSurvey survey;
  ASSERT_TRUE(SurveyFrameFolder((root.Path() / "imgs17").string(), "img_%05d.bmp",
                                JobControl::Unattended(), survey)
                  .Done());
  EXPECT_EQ(survey.frames, 1u);
  EXPECT_EQ(survey.others, 2u);
  EXPECT_EQ(survey.shownOthers, (std::vector<std::string>{"elsewhere", "img_00002.bmp"}));
}

}  // namespace
}  // namespace Vorda
