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
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion("Are you sure to delete current record files from device?", wxID_YES),
                ExpectErrorHolding("Deleting /sdcard/VordaARApp/rec1/video1_0.blob failed.", gone));

  // Nothing half-fetched was left behind: only the descriptions of the first listing.
  EXPECT_EQ(ListTree(workspace.WorkPath("data")),
            (std::vector<std::string>{".origins", ".origins.lock", "log1.log", "log2.log", "log3.log"}));
}

}  // namespace
}  // namespace VordaTest
