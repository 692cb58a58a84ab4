// The device line at the top of the window: it follows the devices adb knows by itself, picks
// the only one there is, lets the operator pick among several, and every adb call of a job
// names the device chosen when the job started.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>

#include "bridge/adb_failure.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

const AdbCall kPushAppData{"push", "app_data", "/sdcard/VordaARApp"};

AdbCall On(const std::string& serial, AdbCall call) {
  call.insert(call.begin(), {"-s", serial});
  return call;
}

class DeviceLineTest : public WindowTest {
protected:
  void SetUp() override {
    workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
    workspace.PutWorkFile("app_data/model.bin", "model");
  }

  // Waits (the window running meanwhile) until the chooser shows these items, `shown` chosen.
  static void ExpectChooser(const std::vector<std::string>& items, const std::string& shown) {
    const bool arrived = PumpEventsUntil([&] {
      return DeviceItems() == items && DeviceChooser()->GetStringSelection().utf8_string() == shown;
    });
    EXPECT_TRUE(arrived) << "shows \"" << DeviceChooser()->GetStringSelection().utf8_string()
                         << "\" of " << ::testing::PrintToString(DeviceItems());
  }

  static wxButton* Button(const char* label) { return FindButton(MainPanel(), label); }
};

TEST_F(DeviceLineTest, WithoutADeviceItSaysSoAndAdbPicksNone) {
  ExpectChooser({"No device attached"}, "No device attached");
  EXPECT_FALSE(DeviceChooser()->IsEnabled());
  Press(Button("Copy App Data to Device"));
  EXPECT_EQ(workspace.AdbCalls(), (std::vector<AdbCall>{kEchoStorage, kPushAppData}));
}

TEST_F(DeviceLineTest, TheOnlyDeviceIsChosenByItselfAndNamedInEveryCall) {
  workspace.SetDevices({{"R58M12345", "device", "Pixel_7"}});
  ExpectChooser({"R58M12345 (Pixel 7), ready"}, "R58M12345 (Pixel 7), ready");
  Press(Button("Copy App Data to Device"));
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{On("R58M12345", kEchoStorage), On("R58M12345", kPushAppData)}));
}

// Devices come and go while the window is open; the list follows within moments.
TEST_F(DeviceLineTest, TheListFollowsDevicesComingAndGoing) {
  workspace.SetDevices({{"emulator-5554", "device", ""}});
  ExpectChooser({"emulator-5554, ready"}, "emulator-5554, ready");
  workspace.SetDevices({{"emulator-5554", "offline", ""}});
  ExpectChooser({"emulator-5554, offline"}, "emulator-5554, offline");
  workspace.SetDevices({});
  ExpectChooser({"No device attached"}, "No device attached");
  // The one chosen stays chosen while it is there.
  workspace.SetDevices({{"emulator-5554", "device", ""}, {"R58M12345", "unauthorized", ""}});
  ExpectChooser({"emulator-5554, ready", "R58M12345, not authorised"}, "emulator-5554, ready");
}

// With several ready devices nothing is chosen until the operator picks one: adb then says
// it cannot tell which, and the box says how to choose.
TEST_F(DeviceLineTest, AmongSeveralTheOperatorPicks) {
  workspace.SetDevices({{"127.0.0.1:5555", "device", "VordaSim"},
                        {"adb-XYZ._adb-tls-connect._tcp", "device", "Pixel_8"}});
  const std::vector<std::string> items = {"Choose the device to prepare",
                                          "127.0.0.1:5555 (VordaSim), ready",
                                          "adb-XYZ._adb-tls-connect._tcp (Pixel 8), ready"};
  ExpectChooser(items, "Choose the device to prepare");
  // Without -s adb cannot tell which device is meant.
  workspace.AnswerShell("echo $EXTERNAL_STORAGE", "");
  workspace.Fail(kEchoStorage, "error: more than one device/emulator\n", 1);
  wxTEST_DIALOG(Press(Button("Copy App Data to Device")),
                ExpectError(Vorda::DescribeAdbCause(Vorda::AdbCause::SeveralDevices) + "\n\n" +
                            kDeviceMessage));

  PickDevice(items[2]);
  ExpectChooser({items[1], items[2]}, items[2]);
  workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
  workspace.Fail(kEchoStorage, "", 0);
  workspace.PutDeviceFile("/sdcard/VordaARApp/app_data/model.bin", "model");
  Press(Button("Delete App Data from Device"));
  EXPECT_EQ(workspace.AdbCalls().back(),
            On("adb-XYZ._adb-tls-connect._tcp", {"shell", "rm -r '/sdcard/VordaARApp/app_data'"}));
}

// A job keeps the device it started with, whatever the operator picks meanwhile.
TEST_F(DeviceLineTest, AJobKeepsItsDevice) {
  workspace.SetDevices({{"first", "device", ""}, {"second", "device", ""}});
  ExpectChooser({"Choose the device to prepare", "first, ready", "second, ready"},
                "Choose the device to prepare");
  PickDevice("first, ready");
  workspace.Hang(kPushAppData);  // the fake answers whichever device a call names
  wxButton* copy = Button("Copy App Data to Device");
  Click(copy);
  ASSERT_TRUE(PumpEventsUntil([&] { return workspace.HangingAdb().has_value(); }));
  PickDevice("second, ready");
  wxTEST_DIALOG({ Click(copy); WaitForJobs(); },
                ExpectInformation("Copying app_data to the device was cancelled."));
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{On("first", kEchoStorage), On("first", kPushAppData)}));

  workspace.PutDeviceFile("/sdcard/VordaARApp/app_data/model.bin", "model");
  Press(Button("Delete App Data from Device"));
  EXPECT_EQ(workspace.AdbCalls().back(),
            On("second", {"shell", "rm -r '/sdcard/VordaARApp/app_data'"}));
}

// A serial that could not be put in a command safely is listed, with why, but never used.
TEST_F(DeviceLineTest, AnUnusableSerialIsListedButCannotBeChosen) {
  workspace.SetDevices({{"-s", "device", ""}});
  PumpEventsUntil([] { return DeviceChooser()->GetCount() == 2; });
  ASSERT_EQ(DeviceChooser()->GetCount(), 2u) << ::testing::PrintToString(DeviceItems());
  const std::string listed = DeviceItems()[1];
  EXPECT_EQ(listed.rfind("-s, cannot be used: ", 0), 0u) << listed;
  wxTEST_DIALOG(PickDevice(listed), ExpectMessage(
                                  "an error box naming the serial",
                                  [](const std::string& text) {
                                    return text.rfind("The device -s cannot be used: ", 0) == 0;
                                  },
                                  wxICON_ERROR));
  EXPECT_EQ(DeviceChooser()->GetSelection(), 0) << "the choice stays as it was";
  Press(Button("Copy App Data to Device"));
  EXPECT_EQ(workspace.AdbCalls(), (std::vector<AdbCall>{kEchoStorage, kPushAppData}));
}

}  // namespace
}  // namespace VordaTest
