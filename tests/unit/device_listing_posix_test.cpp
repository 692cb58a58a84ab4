// The device's list of records when adb leaves something running that holds its output (as
// adb's server may): adb's own lines all count, and a listing whose output was cut says so.
// adb here is a shell script in a tools folder made for the test, so this file is built into
// the Linux tests alone.

#include "bridge/device_bridge.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/job_control.h"
#include "bridge/step_outcome.h"
#include "platform/tool_paths.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;

// A folder holding Tools/platform-tools/adb and a work folder beside it, made the working folder
// while the test runs; whatever adb leaves running is killed when the test ends.
class DeviceListingTest : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorda-listing-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    fs::create_directories(m_root / "work");
    m_previous = fs::current_path();
    fs::current_path(m_root / "work");
  }

  void TearDown() override {
    KillLeftover();
    fs::current_path(m_previous);
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  // adb prints `listing`, starts `leftover` in the background with its output, and exits.
  void MakeAdb(const std::string& listing, const std::string& leftover) {
    const fs::path adb = fs::path(Platform::kAdbPath);
    fs::create_directories(adb.parent_path());
    std::ofstream(adb) << "#!/bin/sh\nprintf '" << listing << "'\n(" << leftover
                       << ") &\necho $! > '" << (m_root / "leftover.pid").string() << "'\n";
    fs::permissions(adb, fs::perms::owner_all);
  }

  void KillLeftover() {
    pid_t leftover = 0;
    std::ifstream(m_root / "leftover.pid") >> leftover;
    if (leftover > 0) ::kill(leftover, SIGKILL);
    fs::remove(m_root / "leftover.pid");
  }

private:
  fs::path m_root;
  fs::path m_previous;
};

// adb's own lines are the names whatever is left running; a listing that something else was
// still writing into when the reading stopped fails, and the line it was writing is no name.
TEST_F(DeviceListingTest, NamesComeWholeAndACutListingSaysSo) {
  const std::string folder = "/sdcard/VordaARApp";
  const std::string listing = folder + "/log1.log\\n" + folder + "/log2.log\\n";
  const std::string cutText =
      "The device's list of records may not be whole (adb's output was cut while something adb "
      "left running was still writing to it); only the first 2 were fetched.";
  const struct {
    const char* name;
    std::string leftover;
    StepOutcome::Status status;
    std::string message;
  } cases[] = {
      {"silent", "exec sleep 30", StepOutcome::Status::Done, ""},
      {"still writing lines", "while :; do echo more; sleep 0.01; done",
       StepOutcome::Status::Failed, cutText},
      // Had the line been taken as it stood when the reading stopped, it would name a file.
      {"still writing a name",
       "printf '" + folder + "/log3'; while :; do printf 3; sleep 0.01; done",
       StepOutcome::Status::Failed, cutText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeAdb(listing, c.leftover);
    std::vector<std::string> names;
    const StepOutcome outcome =
        DeviceBridge("VordaARApp").ListFiles(folder, "log", JobControl::Unattended(), names);
    EXPECT_EQ(outcome.GetStatus(), c.status);
    EXPECT_EQ(outcome.Message(), c.message);
    EXPECT_EQ(names, (std::vector<std::string>{"log1.log", "log2.log"}));
    KillLeftover();
  }
}

}  // namespace
}  // namespace Vorda
