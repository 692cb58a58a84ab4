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

// The picked device is unplugged while the other stays: nothing goes to the other one, and
// the picked one is taken again when it is back.
TEST_F(DevicesTest, ThePickedDeviceThatGoesAwayIsNotReplacedByTheOther) {
  ASSERT_NO_THROW(AttachDevice(Model("Headset", true)));
  std::unique_ptr<SimulatedDevice> phone;
  ASSERT_NO_THROW(phone = device->AttachAnother(secondFolder.Path(), Model("Phone", true)));
  const std::string headsetItem = device->Serial() + " (Headset), ready";
  const std::string phoneItem = phone->Serial() + " (Phone), ready";
  const std::string phoneAway = phone->Serial() + " (Phone), not attached";
  ASSERT_TRUE(ChooserShows({headsetItem, phoneItem}, headsetItem));
  PickDevice(phoneItem);
  ASSERT_TRUE(ChooserShows({headsetItem, phoneItem}, phoneItem));
  Press(Button("Get All Records From Device"));
  Choose(RecordChooser(), "log2.log");
  const std::vector<std::string> headsetFiles = ListTree(device->Storage());
  const std::size_t headsetLogLines = device->Log().size();

  // Out of adb's list, as a cable pulled out of a device on the network.
  phone->Adb({"disconnect", phone->Serial()});
  ASSERT_TRUE(ChooserShows({phoneAway, headsetItem}, phoneAway));
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion(DeleteQuestionNaming(
                                   "log2.log",
                                   {"video2_0.blob is missing", "video2_1.blob is missing",
                                    "video2_2.blob is missing", "video2_0.supp is missing",
                                    "video2_1.supp is missing", "video2_2.supp is missing",
                                    "acc2.csv is missing", "mag2.csv is missing",
                                    "gyro2.csv is missing", "cam2.csv is missing"}),
                               wxID_YES),
                ExpectMessage("an error saying the chosen device is not attached",
                              [](const std::string& text) {
                                return text.find(Vorda::DescribeAdbCause(
                                           Vorda::AdbCause::NotAttached)) != std::string::npos;
                              },
                              wxICON_ERROR));
  EXPECT_EQ(ListTree(device->Storage()), headsetFiles) << "the headset lost files";
  EXPECT_EQ(device->Log().size(), headsetLogLines) << "the headset was asked";

  phone->Adb({"connect", phone->Serial()});
  EXPECT_TRUE(ChooserShows({headsetItem, phoneItem}, phoneItem));
}

}  // namespace
}  // namespace VordaTest
