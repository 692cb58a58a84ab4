// The device line at the top of the window: it follows the devices adb knows by itself, picks
// the only one there is, lets the operator pick among several, and every adb call of a job
// names the device chosen when the job started.

#include <ostream>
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
  // Still a control the keyboard can rest on, and a screen reader read.
  EXPECT_TRUE(DeviceChooser()->IsEnabled());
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
  ExpectChooser({"emulator-5554, not attached"}, "emulator-5554, not attached");
  // The one chosen is taken again when it is back, and stays chosen while it is there.
  workspace.SetDevices({{"emulator-5554", "device", ""}, {"R58M12345", "unauthorized", ""}});
  ExpectChooser({"emulator-5554, ready", "R58M12345, not authorised"}, "emulator-5554, ready");
}

// A phone plugged in with adb 34 is listed as connecting and then as showing its key prompt
// before it is ready; the line tells each state in words, and the phone stays chosen.
TEST_F(DeviceLineTest, APhoneOnItsWayToReadyIsToldInWords) {
  workspace.SetDevices({{"R58M12345", "connecting", ""}});
  ExpectChooser({"R58M12345, connecting"}, "R58M12345, connecting");
  workspace.SetDevices({{"R58M12345", "authorizing", ""}});
  ExpectChooser({"R58M12345, waiting for authorisation"}, "R58M12345, waiting for authorisation");
  workspace.SetDevices({{"R58M12345", "device", "Pixel_7"}});
  ExpectChooser({"R58M12345 (Pixel 7), ready"}, "R58M12345 (Pixel 7), ready");
  EXPECT_TRUE(WindowDeviceLine().ChosenDeviceReady());
}

// The chosen device leaves while another stays: the line says so and nothing is chosen in
// its place, whether the operator picked the device or it was chosen by itself. A job started
// meanwhile names the chosen device, which adb refuses, and never goes to the other one.
struct Leaving {
  const char* name;
  std::vector<FakeWorkspace::Device> before;  // "gone" is chosen among these
  bool operatorPicks;
  std::vector<std::string> shownBefore;
};

void PrintTo(const Leaving& leaving, std::ostream* out) { *out << leaving.name; }

class ChosenDeviceLeavesTest : public DeviceLineTest,
                               public ::testing::WithParamInterface<Leaving> {};

TEST_P(ChosenDeviceLeavesTest, NothingElseIsChosenUntilItComesBack) {
  const Leaving& leaving = GetParam();
  workspace.SetDevices(leaving.before);
  ASSERT_TRUE(PumpEventsUntil([&] { return DeviceItems().size() >= leaving.before.size(); }));
  if (leaving.operatorPicks) PickDevice("gone (Pixel 7), ready");
  ExpectChooser(leaving.shownBefore, "gone (Pixel 7), ready");

  const std::vector<std::string> shownWhileAway = {"gone (Pixel 7), not attached",
                                                   "other, ready"};
  workspace.SetDevices({{"other", "device", ""}});
  ExpectChooser(shownWhileAway, "gone (Pixel 7), not attached");
  EXPECT_EQ(WindowDeviceLine().ChosenDevice(), "gone");

  wxTEST_DIALOG(Press(Button("Copy App Data to Device")),
                ExpectError(Vorda::DescribeAdbCause(Vorda::AdbCause::NotAttached) + "\n\n" +
                            kDeviceMessage));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{On("gone", kEchoStorage)});

  // Picking the lead item changes nothing.
  PickDevice("gone (Pixel 7), not attached");
  ExpectChooser(shownWhileAway, "gone (Pixel 7), not attached");

  workspace.SetDevices({{"gone", "device", "Pixel_7"}, {"other", "device", ""}});
  ExpectChooser({"gone (Pixel 7), ready", "other, ready"}, "gone (Pixel 7), ready");
  Press(Button("Copy App Data to Device"));
  EXPECT_EQ(workspace.AdbCalls().back(), On("gone", kPushAppData));
}

INSTANTIATE_TEST_SUITE_P(
    ChosenEitherWay, ChosenDeviceLeavesTest,
    ::testing::Values(
        Leaving{"PickedByTheOperator",
                {{"gone", "device", "Pixel_7"}, {"other", "device", ""}},
                true,
                {"gone (Pixel 7), ready", "other, ready"}},
        // Chosen by itself as the only ready one; the other is ready only later.
        Leaving{"ChosenByItself",
                {{"gone", "device", "Pixel_7"}, {"other", "unauthorized", ""}},
                false,
                {"gone (Pixel 7), ready", "other, not authorised"}}),
    [](const ::testing::TestParamInfo<Leaving>& info) { return std::string(info.param.name); });

// The operator may choose another device while the chosen one is away; that one is kept then.
TEST_F(DeviceLineTest, WhileTheChosenOneIsAwayTheOperatorMayPickAnother) {
  workspace.SetDevices({{"gone", "device", ""}});
  ExpectChooser({"gone, ready"}, "gone, ready");
  workspace.SetDevices({{"other", "device", ""}});
  ExpectChooser({"gone, not attached", "other, ready"}, "gone, not attached");
  PickDevice("other, ready");
  ExpectChooser({"other, ready"}, "other, ready");
  workspace.SetDevices({{"gone", "device", ""}, {"other", "device", ""}});
  ExpectChooser({"gone, ready", "other, ready"}, "other, ready");
  Press(Button("Copy App Data to Device"));
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{On("other", kEchoStorage), On("other", kPushAppData)}));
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

// A phone on Wi-Fi gets a new adb serial at every connection, and its old one may stay listed
// as offline: the device it tells it is (its own serial number) is chosen again, and a job
// started then names the new serial.
TEST_F(DeviceLineTest, TheChosenDeviceIsChosenAgainUnderANewSerial) {
  const std::string before = "192.168.1.20:37465";
  const std::string after = "192.168.1.20:41003";
  workspace.SetSerialNumber(before, "R58M12345");
  workspace.SetSerialNumber(after, "R58M12345");
  workspace.SetSerialNumber("other", "R3CN90ABCDE");
  workspace.SetDevices({{before, "device", "Pixel_7"}, {"other", "device", ""}});
  ExpectChooser({"Choose the device to prepare", before + " (Pixel 7), ready", "other, ready"},
                "Choose the device to prepare");
  PickDevice(before + " (Pixel 7), ready");
  EXPECT_EQ(WindowDeviceLine().ChosenIdentity().serialNumber, "R58M12345");

  workspace.SetDevices({{"other", "device", ""}});
  ExpectChooser({before + " (Pixel 7), not attached", "other, ready"},
                before + " (Pixel 7), not attached");

  workspace.SetDevices({{before, "offline", "Pixel_7"},
                        {after, "device", "Pixel_7"},
                        {"other", "device", ""}});
  ExpectChooser({before + " (Pixel 7), offline", after + " (Pixel 7), ready", "other, ready"},
                after + " (Pixel 7), ready");
  Press(Button("Copy App Data to Device"));
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{On(after, kEchoStorage), On(after, kPushAppData)}));
}

// The address a device had is no name for it: another phone that connects there later, telling
// another serial number, is not taken for the chosen one; one that tells none (its number could
// not be asked) is taken by its serial, as before.
TEST_F(DeviceLineTest, AnotherDeviceUnderTheChosenSerialIsNotTheChosenOne) {
  const std::string address = "192.168.1.20:5555";
  workspace.SetSerialNumber(address, "R58M12345");
  workspace.SetDevices({{address, "device", "Pixel_7"}});
  ExpectChooser({address + " (Pixel 7), ready"}, address + " (Pixel 7), ready");
  workspace.SetDevices({});
  ExpectChooser({address + " (Pixel 7), not attached"}, address + " (Pixel 7), not attached");

  workspace.SetSerialNumber(address, "R3CN90ABCDE");
  workspace.SetDevices({{address, "device", "Pixel_8"}});
  ExpectChooser({address + " (Pixel 7), not attached", address + " (Pixel 8), ready"},
                address + " (Pixel 7), not attached");
  EXPECT_FALSE(WindowDeviceLine().ChosenDeviceReady());
  // A job started now does not reach the other phone at the chosen one's address.
  wxTEST_DIALOG(Press(Button("Copy App Data to Device")),
                ExpectMessage("the chosen device is not attached",
                              [](const std::string& text) {
                                return text.find("The chosen device is not attached") !=
                                       std::string::npos;
                              },
                              wxICON_ERROR));
  for (const AdbCall& call : workspace.AdbCalls())
    EXPECT_FALSE(call.size() > 1 && call[0] == "-s" && call[1] == address)
        << ::testing::PrintToString(call);

  // The chosen phone again, on the same address.
  workspace.SetDevices({});
  ExpectChooser({address + " (Pixel 7), not attached"}, address + " (Pixel 7), not attached");
  workspace.SetSerialNumber(address, "R58M12345");
  workspace.SetDevices({{address, "device", "Pixel_7"}});
  ExpectChooser({address + " (Pixel 7), ready"}, address + " (Pixel 7), ready");
  EXPECT_TRUE(WindowDeviceLine().ChosenDeviceReady());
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

// adb's long list pads serials with blanks, so "l " reads there as "l", a serial that adb -s
// would not reach; the serial is taken as track-devices gives it, and refused for its blank.
TEST_F(DeviceLineTest, ASerialEndingInABlankIsNotOfferedWithoutIt) {
  workspace.SetDevices({{"l ", "device", "Pixel_7"}});
  PumpEventsUntil([] { return DeviceChooser()->GetCount() == 2; });
  ASSERT_EQ(DeviceChooser()->GetCount(), 2u) << ::testing::PrintToString(DeviceItems());
  EXPECT_EQ(DeviceItems()[1], "l , cannot be used: its serial holds a blank");
  Press(Button("Copy App Data to Device"));
  EXPECT_EQ(workspace.AdbCalls(), (std::vector<AdbCall>{kEchoStorage, kPushAppData}))
      << "no call names a device";
}

}  // namespace
}  // namespace VordaTest
