// A device on the network gets a new adb serial at every connection (the simulator a new port
// at every start): what was fetched from it stays its own, and it is chosen again.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/choice.h>

#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace VordaTest {
namespace {

using DeviceIdentityTest = EndToEndTest;

TEST_F(DeviceIdentityTest, ARecordStaysItsDevicesOwnWhenTheDeviceComesBackOnAnotherPort) {
  ASSERT_NO_THROW(AttachDevice({.simulatorArguments = {"--seed"}}));
  const std::string serialNumber =
      device->Adb({"-s", device->Serial(), "shell", "getprop ro.serialno"});
  ASSERT_FALSE(serialNumber.empty());
  const std::string firstItem = device->Serial() + " (VordaSim), ready";
  ASSERT_TRUE(PumpEventsUntil(
      [&] { return DeviceChooser()->GetStringSelection().utf8_string() == firstItem; }));
  Press(Button("Get All Records From Device"));
  Choose(RecordChooser(), "log2.log");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  Press(Button("Merge Current Record Data"));
  ASSERT_EQ(StatusLine().rfind("Merged ", 0), 0u) << StatusLine();
  const std::string mergedBlob = ReadWholeFile(workspace.WorkPath("data/blob2.blob"));
  ASSERT_FALSE(mergedBlob.empty());
  // The book names the device by what it tells of itself, not by its port.
  const std::string book = ReadWholeFile(workspace.WorkPath("data/.origins"));
  EXPECT_NE(book.find("\t" + serialNumber.substr(0, serialNumber.size() - 1) + "\t"),
            std::string::npos)
      << book;
  EXPECT_EQ(book.find(device->Serial()), std::string::npos) << book;

  // Restarted: the same device on a new port; the old serial lingers offline.
  const std::string oldSerial = device->Serial();
  ASSERT_NO_THROW(device->ComeBackOnAnotherPort());
  ASSERT_NE(device->Serial(), oldSerial);
  const std::string againItem = device->Serial() + " (VordaSim), ready";
  const bool chosenAgain = PumpEventsUntil(
      [&] { return DeviceChooser()->GetStringSelection().utf8_string() == againItem; });
  EXPECT_TRUE(chosenAgain) << "shows \"" << DeviceChooser()->GetStringSelection().utf8_string()
                           << "\"";
  // Picked by hand otherwise, so that what follows tells of the files alone.
  if (!chosenAgain) PickDevice(againItem);

  // No box: the descriptions fetched again are the ones that were there.
  Press(Button("Get All Records From Device"));
  Choose(RecordChooser(), "log2.log");
  Press(Button("Merge Current Record Data"));
  EXPECT_EQ(StatusLine().rfind("Merged ", 0), 0u) << StatusLine();
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/blob2.blob")), mergedBlob);
  // No question about replacing other records' files: they are this record's own.
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
}

}  // namespace
}  // namespace VordaTest
