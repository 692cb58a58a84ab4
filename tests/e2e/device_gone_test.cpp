// A device that goes away in the middle of the operator's work (cable pulled): every button
// still answers with what happened, and the window never hangs.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/adb_failure.h"
#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace VordaTest {
namespace {

using DeviceGoneTest = EndToEndTest;

TEST_F(DeviceGoneTest, EveryButtonStillAnswers) {
  ASSERT_NO_THROW(AttachDevice({.simulatorArguments = {"--seed"}}));
  Press(Button("Get All Records From Device"));
  Choose(RecordChooser(), "log1.log");
  Press(Button("Create Default Settings.lua"));
  workspace.PutWorkFile("VordaARApp.apk", "PK\x03\x04 package=\"com.VordaARApp\"");

  device->Disappear();

  // adb calls a device that went away offline until its server gives up on it; either way
  // the box says so, after the step that failed.
  const std::vector<std::string> gone = {Vorda::DescribeAdbCause(Vorda::AdbCause::Offline),
                                         Vorda::DescribeAdbCause(Vorda::AdbCause::NoDevice)};
  wxTEST_DIALOG(Press(Button("Get All Records From Device")), ExpectErrorHolding("", gone));
  EXPECT_EQ(RecordChooser()->GetValue(), "log1.log") << "the list is left as it was";
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectErrorHolding("Pulling 8 files failed.", gone));
  wxTEST_DIALOG(Press(Button("32-bit version")),
                ExpectErrorHolding("Installing VordaARApp.apk failed.", gone));
  wxTEST_DIALOG(Press(Button("Uninstall")),
                ExpectErrorHolding("Uninstalling com.VordaARApp failed.", gone));
  for (const char* label : {"Copy Settings.lua To Device", "Obtain Calibration.lua From Device",
                            "Delete App Data from Device"}) {
    SCOPED_TRACE(label);
    wxTEST_DIALOG(Press(Button(label)), ExpectErrorHolding("", gone));
  }
  // None of the record's files came here: the question names each one the delete would
  // leave nowhere.
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion(DeleteQuestionNaming(
                                   "log1.log", {"video1_0.blob is missing", "video1_1.blob is missing",
                                                "video1_0.supp is missing", "video1_1.supp is missing",
                                                "acc1.csv is missing", "mag1.csv is missing",
                                                "gyro1.csv is missing", "cam1.csv is missing"}),
                               wxID_YES),
                ExpectErrorHolding("Deleting /sdcard/VordaARApp/rec1/video1_0.blob failed.", gone));

  // Nothing half-fetched was left behind: only the descriptions of the first listing.
  EXPECT_EQ(ListTree(workspace.WorkPath("data")),
            (std::vector<std::string>{".origins", ".origins.lock", "log1.log", "log2.log", "log3.log"}));
}

// A cable pulled while a record's files come: the box names every file that did not come and
// tells why once, whatever the run adb was in when the device went.
TEST_F(DeviceGoneTest, APullCutOffNamesEveryFileThatDidNotCome) {
  const std::string app = "/sdcard/VordaARApp";
  constexpr int kParts = 13;
  std::string description;
  std::vector<std::string> names;
  // A megabyte each over a cable of 256 KiB a second: four seconds a file, so the device is
  // gone long before the second file can be whole.
  const std::string bytes(1u << 20, 'v');
  for (int i = 0; i < kParts; ++i) {
    const std::string name = "video" + std::to_string(i) + ".blob";
    names.push_back(name);
    description += "VideoBlobFile " + app + "/rec1/" + name + "\n";
    PutStorageFile("VordaARApp/rec1/" + name, bytes);
  }
  PutStorageFile("VordaARApp/log1.log", description);
  ASSERT_NO_THROW(AttachDevice({.simulatorArguments = {"--throttle", "256"}}));
  Press(Button("Get All Records From Device"));
  Choose(RecordChooser(), "log1.log");

  wxButton* obtain = Button("Obtain Current Record Data");
  Click(obtain);
  // The first file is whole once the count moves on to the second.
  ASSERT_TRUE(PumpEventsUntil([obtain] {
    return obtain->GetLabel().StartsWith("Pulling 2 / " + std::to_string(kParts) + " files");
  })) << obtain->GetLabel().utf8_string();
  device->Disappear();

  std::string shown;
  wxTEST_DIALOG(WaitForJobs(),
                ExpectMessage(
                    "the files that did not come",
                    [&shown](const std::string& text) {
                      shown = text;
                      return true;
                    },
                    wxICON_ERROR));
  // adb says it lost the device in the middle of the file, or that it is offline or gone
  // when the next run asks for it.
  const std::vector<std::string> gone = {
      Vorda::DescribeAdbCause(Vorda::AdbCause::ConnectionLost),
      Vorda::DescribeAdbCause(Vorda::AdbCause::Offline),
      Vorda::DescribeAdbCause(Vorda::AdbCause::NoDevice)};
  EXPECT_TRUE(shown.starts_with("Pulling 12 files failed.\n\n")) << shown;
  int causes = 0;
  for (const std::string& cause : gone)
    for (std::size_t at = shown.find(cause); at != std::string::npos;
         at = shown.find(cause, at + 1))
      ++causes;
  EXPECT_EQ(causes, 1) << "the cause is told once:\n" << shown;
  // The first ten that did not come, then how many more.
  std::string list = "These record files were not obtained:\n";
  for (int i = 1; i <= 10; ++i) list += "\n" + app + "/rec1/" + names[static_cast<std::size_t>(i)];
  list += "\nand 2 more files";
  EXPECT_TRUE(shown.ends_with("\n\n" + list)) << shown;

  EXPECT_EQ(ListTree(workspace.WorkPath("data")),
            (std::vector<std::string>{".origins", ".origins.lock", "log1.log", "video0.blob"}))
      << "the one that came stays, nothing half-fetched";
}

}  // namespace
}  // namespace VordaTest
