// The frame folder as a symbolic link. The Windows build's standard library cannot create one
// (and Windows lets only privileged users do so), so this file is built into the Linux tests
// alone.

#include "video/frame_files.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace Vorda
