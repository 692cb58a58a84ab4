// Finding the field application's folder on the device, and what happens when the device's
// answer cannot be used: one message, and no further command.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sections/configurator.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {


using DeviceAppFolderTest = WindowTest;

TEST_F(DeviceAppFolderTest, TheFolderIsTheStorageRootAndTheAppName) {
  struct Case {
    std::string answer;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {"/sdcard\n", "/sdcard/VordaARApp"},
      {"/storage/emulated/0\r\n", "/storage/emulated/0/VordaARApp"},
      {"/sdcard", "/sdcard/VordaARApp"},  // no line end at all
      {"/mnt/My Storage\n", "/mnt/My Storage/VordaARApp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Vorda::vrcConfiguratorBase configurator("VordaARApp", "./data");
    workspace.AnswerShell("echo $EXTERNAL_STORAGE", c.answer);
    Vorda::StepOutcome outcome = Vorda::StepOutcome::Failure("unset");
    EXPECT_EQ(configurator.GetDeviceAppFolder(outcome), c.folder);
    EXPECT_TRUE(outcome.Done());
  }
  // Nothing is remembered: every request asks the device again.
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>(cases.size(), kEchoStorage));
}

// What the device may print instead of a usable folder. Each is refused with the one device
// message, and nothing further runs: no argument of any later command carries the value.
struct UnusableAnswer {
  const char* name;
  std::optional<std::string> answer;  // nullopt: adb prints nothing (no device)
};

const UnusableAnswer kUnusableAnswers[] = {
    {"NoOutput", std::nullopt},
    {"EmptyLine", "\n"},
    {"EmptyWindowsLine", "\r\n"},
    {"TwoLines", "/sdcard\n/storage/emulated/0\n"},
    {"LineThenEmptyLine", "/sdcard\n\n"},
    {"DoubleQuote", "/sdcard\" \"/\n"},
    {"CommandSubstitution", "/sdcard/$(touch pwned)\n"},
    {"Backquote", "/sdcard/`touch pwned`\n"},
    {"Semicolon", "/sdcard;touch pwned\n"},
    {"Ampersand", "/sdcard&touch pwned\n"},
    {"Pipe", "/sdcard|touch pwned\n"},
    {"Percent", "/sdcard/%PATH%\n"},
    {"Dollar", "/sdcard/$HOME\n"},
    {"Backslash", "C:\\sdcard\n"},
    {"Glob", "/sdcard/*\n"},
    {"NonAscii", "/sdcard/\xc3\xa9\n"},
    {"Tab", "/sdcard\tx\n"},
    // Every device path the program builds starts with the answer, and must be absolute.
    {"Relative", "sdcard\n"},
    {"OptionLike", "-s\n"},
};

void PrintTo(const UnusableAnswer& answer, std::ostream* out) { *out << answer.name; }

class UnusableDeviceAnswerTest : public WindowTest,
                                 public ::testing::WithParamInterface<UnusableAnswer> {};

TEST_P(UnusableDeviceAnswerTest, GivesTheDeviceMessageAndNoFolder) {
  if (GetParam().answer) workspace.AnswerShell("echo $EXTERNAL_STORAGE", *GetParam().answer);
  Vorda::vrcConfiguratorBase configurator("VordaARApp", "./data");
  Vorda::StepOutcome outcome = Vorda::StepOutcome::Success();
  EXPECT_EQ(configurator.GetDeviceAppFolder(outcome), "");
  EXPECT_TRUE(outcome.Failed());
  EXPECT_EQ(outcome.Message(), kDeviceMessage);
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{kEchoStorage});
}

TEST_P(UnusableDeviceAnswerTest, DeviceButtonsStopAfterTheMessage) {
  if (GetParam().answer) workspace.AnswerShell("echo $EXTERNAL_STORAGE", *GetParam().answer);
  workspace.PutWorkFile("app_data/settings.bin", "data");
  for (const char* label : {"Copy App Data to Device", "Delete App Data from Device"}) {
    SCOPED_TRACE(label);
    wxTEST_DIALOG(Press(FindButton(MainPanel(), label)), ExpectError(kDeviceMessage));
  }
  EXPECT_EQ(workspace.AdbCalls(), (std::vector<AdbCall>{kEchoStorage, kEchoStorage}));
  EXPECT_FALSE(std::filesystem::exists(workspace.WorkPath("pwned")));
  EXPECT_FALSE(std::filesystem::exists(workspace.Root() / "pwned"));
}

INSTANTIATE_TEST_SUITE_P(Answers, UnusableDeviceAnswerTest, ::testing::ValuesIn(kUnusableAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceAppFolderTest, MissingAdbIsNamedNotBlamedOnTheDevice) {
  workspace.RemoveAdb();
  Vorda::vrcConfiguratorBase configurator("VordaARApp", "./data");
  Vorda::StepOutcome outcome = Vorda::StepOutcome::Success();
  EXPECT_EQ(configurator.GetDeviceAppFolder(outcome), "");
  const std::string box = "Cannot run ../Tools/platform-tools/adb: no such file (put it at " +
                          (workspace.ToolsFolder() / "adb").string() + ")";
  EXPECT_EQ(outcome.Message(), box);
  wxTEST_DIALOG(Press(FindButton(MainPanel(), "Copy App Data to Device")), ExpectError(box));
}

}  // namespace
}  // namespace VordaTest
