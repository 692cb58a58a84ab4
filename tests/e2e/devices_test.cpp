// Several devices on one adb server, through the real adb: the operator picks one and
// everything lands on that one only; a device that never allows this computer, and one that
// goes away, are shown as they are.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>

#include "bridge/adb_failure.h"
#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace VordaTest {
namespace {

class DevicesTest : public EndToEndTest {
protected:
  // Waits, the window running, until the chooser lists these items (in any order: adb sorts
  // by serial) and shows `shown`.
  static bool ChooserShows(std::vector<std::string> items, const std::string& shown) {
    std::sort(items.begin(), items.end());
    const auto showsThem = [&] {
      std::vector<std::string> listed = DeviceItems();
      std::sort(listed.begin(), listed.end());
      return listed == items && DeviceChooser()->GetStringSelection().utf8_string() == shown;
    };
    for (int attempt = 0; attempt < 3; ++attempt)  // adb may take a few seconds to notice
      if (PumpEventsUntil(showsThem)) return true;
    ADD_FAILURE() << "the chooser shows \"" << DeviceChooser()->GetStringSelection().utf8_string()
                  << "\" of " << ::testing::PrintToString(DeviceItems());
    return false;
  }

  static SimulatedDevice::Options Model(const std::string& model, bool seeded) {
    SimulatedDevice::Options options;
    options.model = model;
    if (seeded) options.simulatorArguments = {"--seed"};
    return options;
  }

  TemporaryFolder secondFolder;
};

TEST_F(DevicesTest, ThePickedDeviceGetsEverythingAndTheOtherNothing) {
  ASSERT_NO_THROW(AttachDevice(Model("Headset", true)));
  std::unique_ptr<SimulatedDevice> phone;
  ASSERT_NO_THROW(phone = device->AttachAnother(secondFolder.Path(), Model("Phone", true)));
  // The headset came first and was chosen by itself; it stays chosen.
  const std::string headsetItem = device->Serial() + " (Headset), ready";
  const std::string phoneItem = phone->Serial() + " (Phone), ready";
  ASSERT_TRUE(ChooserShows({headsetItem, phoneItem}, headsetItem));
  const std::vector<std::string> headsetFiles = ListTree(device->Storage());
  const std::string headsetSettings =
      ReadWholeFile(device->HostPath("/sdcard/VordaARApp/Settings.lua"));
  const std::size_t headsetLogLines = device->Log().size();

  PickDevice(phoneItem);
  Press(Button("Create Default Settings.lua"));
  Press(Button("Copy Settings.lua To Device"));
  EXPECT_EQ(ReadWholeFile(phone->HostPath("/sdcard/VordaARApp/Settings.lua")),
            ReadWholeFile(workspace.WorkPath("Settings.lua")));
  Press(Button("Get All Records From Device"));
  Choose(RecordChooser(), "log2.log");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  for (const auto& [key, devicePath] : DescribedFiles(phone->HostPath("/sdcard/VordaARApp/log2.log"))) {
    SCOPED_TRACE(devicePath);
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data") / fs::path(devicePath).filename()),
              ReadWholeFile(phone->HostPath(devicePath)));
  }

  // The headset saw nothing of it: no command, no file changed.
  EXPECT_EQ(ListTree(device->Storage()), headsetFiles);
  EXPECT_EQ(ReadWholeFile(device->HostPath("/sdcard/VordaARApp/Settings.lua")), headsetSettings);
  EXPECT_EQ(device->Log().size(), headsetLogLines);
}

TEST_F(DevicesTest, ADeviceThatNeverAllowsThisComputerIsToldAsSuch) {
  SimulatedDevice::Options options;
  options.unauthorized = true;
  ASSERT_NO_THROW(AttachDevice(options));
  const std::string item = device->Serial() + ", not authorised";
  ASSERT_TRUE(ChooserShows({item}, item));
  workspace.PutWorkFile("app_data/model.bin", "model");
  wxTEST_DIALOG(Press(Button("Copy App Data to Device")),
                ExpectError(Vorda::DescribeAdbCause(Vorda::AdbCause::Unauthorized) + "\n\n" +
                            kDeviceMessage));
}

TEST_F(DevicesTest, ADeviceThatGoesAwayLeavesTheList) {
  ASSERT_NO_THROW(AttachDevice(Model("Headset", false)));
  std::unique_ptr<SimulatedDevice> phone;
  ASSERT_NO_THROW(phone = device->AttachAnother(secondFolder.Path(), Model("Phone", false)));
  const std::string headsetItem = device->Serial() + " (Headset), ready";
  const std::string phoneItem = phone->Serial() + " (Phone), ready";
  ASSERT_TRUE(ChooserShows({headsetItem, phoneItem}, headsetItem));
  PickDevice(phoneItem);
  ASSERT_TRUE(ChooserShows({headsetItem, phoneItem}, phoneItem));

  // Unplugged: adb keeps it as offline for a while, then it is gone and the headset, now the
  // only device, is chosen by itself.
  phone.reset();
  EXPECT_TRUE(ChooserShows({headsetItem}, headsetItem));
}

}  // namespace
}  // namespace VordaTest
