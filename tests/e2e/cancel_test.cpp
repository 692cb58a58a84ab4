// Long work against the simulated device, through the real adb and ffmpeg, stopped by the
// operator's second press: the tool ends at once, nothing of it keeps running, and no
// half-written file is left behind.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace VordaTest {
namespace {

using CancelTest = EndToEndTest;

// Processes whose program name ends in `program`, started in `folder`, one of whose arguments
// holds `argument`.
int ProcessesRunning(const std::string& program, const fs::path& folder,
                     const std::string& argument) {
  int count = 0;
  std::error_code error;
  for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    std::ifstream in(entry->path() / "cmdline", std::ios::binary);
    const std::string cmdline{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> args;
    for (std::size_t start = 0, zero; (zero = cmdline.find('\0', start)) != std::string::npos;
         start = zero + 1)
      args.push_back(cmdline.substr(start, zero - start));
    if (args.empty() || !args.front().ends_with(program)) continue;
    std::error_code ignored;
    if (fs::read_symlink(entry->path() / "cwd", ignored) != folder) continue;
    for (std::size_t i = 1; i < args.size(); ++i)
      if (args[i].find(argument) != std::string::npos) ++count;
  }
  return count;
}

TEST_F(CancelTest, ALongPullEndsAtOnceAndLeavesNoHalfFile) {
  // 64 MiB over a cable of 2 MiB a second: half a minute, were it not cancelled.
  const fs::path big = deviceFolder.Path() / "storage" / "VordaARApp" / "Calibration.lua";
  fs::create_directories(big.parent_path());
  std::ofstream(big).close();
  fs::resize_file(big, 64u << 20);
  ASSERT_NO_THROW(AttachDevice({.simulatorArguments = {"--throttle", "2048"}}));
  wxButton* obtain = Button("Obtain Calibration.lua From Device");

  Click(obtain);
  // Some of the file has arrived when the count passes 1 MB.
  ASSERT_TRUE(PumpEventsUntil([obtain] {
    const std::string label = obtain->GetLabel().utf8_string();
    return label.starts_with("Pulling 1 / 1 files, ") && label.find(" MB,") != std::string::npos;
  })) << obtain->GetLabel().utf8_string();
  EXPECT_TRUE(fs::exists(workspace.WorkPath("Calibration.lua")));

  wxTEST_DIALOG({ Click(obtain); WaitForJobs(); },
                ExpectInformation("Obtaining Calibration.lua from the device was cancelled."));
  EXPECT_FALSE(fs::exists(workspace.WorkPath("Calibration.lua")));
  EXPECT_EQ(ProcessesRunning("adb", workspace.WorkPath(), "/VordaARApp/Calibration.lua"), 0);
  EXPECT_EQ(obtain->GetLabel(), "Obtain Calibration.lua From Device");
}

TEST_F(CancelTest, ALongEncodeEndsAtOnceAndLeavesNoHalfFilm) {
  ASSERT_NO_THROW(AttachDevice({.simulatorArguments = {"--seed"}}));
  FramesOfTheFirstRecord();
  ASSERT_EQ(ListTree(workspace.WorkPath("imgs/imgs1")).size(), 12u);

  // ffmpeg reads its input in real time at two frames a second: six seconds of encoding.
  const std::vector<wxTextCtrl*> fields = VideoFields();
  ASSERT_EQ(fields.size(), 3u);
  fields[1]->SetValue("-re -framerate 2");
  wxButton* encode = Button("Convert BMP to MPEG");

  // Read at 2 a second and written at 30, each of the 12 images is 15 frames of the film:
  // ffmpeg counts 180.
  Click(encode);
  ASSERT_TRUE(PumpEventsUntil([encode] {
    return encode->GetLabel().StartsWith("Encoding ") && encode->GetLabel().Contains(" / 180 frames");
  })) << encode->GetLabel().utf8_string();
  wxTEST_DIALOG({ Click(encode); WaitForJobs(); },
                ExpectInformation("Encoding the video was cancelled."));
  EXPECT_EQ(StatusLine(), "Encoding the video was cancelled.");
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/mpeg1.mpeg")));
  EXPECT_EQ(ProcessesRunning("ffmpeg", workspace.WorkPath(), "mpeg1.mpeg"), 0);
  EXPECT_EQ(ListTree(workspace.WorkPath("imgs/imgs1")).size(), 12u) << "the frames stay";
}

}  // namespace
}  // namespace VordaTest
