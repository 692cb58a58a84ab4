// A device that goes away in the middle of the operator's work (cable pulled): every button
// still answers, with the device message or with nothing, and the window never hangs.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

  wxTEST_DIALOG(Press(Button("Get All Records From Device")), ExpectError(kDeviceMessage));
  EXPECT_EQ(RecordChooser()->GetValue(), "log1.log") << "the list is left as it was";
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  Press(Button("32-bit version"));
  Press(Button("Uninstall"));
  wxTEST_DIALOG(Press(Button("Copy Settings.lua To Device")), ExpectError(kDeviceMessage));
  wxTEST_DIALOG(Press(Button("Obtain Calibration.lua From Device")), ExpectError(kDeviceMessage));
  wxTEST_DIALOG(Press(Button("Delete App Data from Device")), ExpectError(kDeviceMessage));
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion("Are you sure to delete current record files from device?", wxID_YES),
                ExpectError(kDeviceMessage));

  // Nothing half-fetched was left behind: only the descriptions of the first listing.
  EXPECT_EQ(ListTree(workspace.WorkPath("data")), (std::vector<std::string>{"log1.log", "log2.log", "log3.log"}));
}

}  // namespace
}  // namespace VordaTest
