// Copying the configuration documents to the device and fetching the calibration back.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;


// Presses the window's document buttons and follows each through its question, its local check and
// its adb calls. Copying looks for the local file, asks the device for its storage root and pushes
// into the VordaARApp folder below it; for the calibration a question comes before all that.
// Obtaining asks only when a local document is in the way, then queries the root and pulls. The
// tests break this chain at different steps and read from the call history how far it got.
class DocumentTransferTest : public WindowTest {
protected:
  // Makes the device answer and gives it both documents, with texts that tell a replaced copy from
  // an untouched one. Tests that leave this out get the device message instead.
  void ConnectDevice() const {
    // The answer ends in a carriage return and line feed, yet the expected paths hold neither, so
    // the ending must be stripped before the path is built. The root also differs from /sdcard,
    // which would expose a fixed path.
    workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/storage/emulated/0\r\n");
    workspace.PutDeviceFile("/storage/emulated/0/VordaARApp/Calibration.lua", "-- measured\n");
    workspace.PutDeviceFile("/storage/emulated/0/VordaARApp/Settings.lua", "-- on device\n");
  }
  // Uses the same storage root as ConnectDevice(), so the two have to change together.
  std::string OnDevice(const std::string& name) const {
    return ReadWholeFile(workspace.DevicePath("/storage/emulated/0/VordaARApp/" + name));
  }
  static wxButton* Button(const std::string& label) { return FindButton(MainPanel(), label); }
};

TEST_F(DocumentTransferTest, CopySettingsReplacesTheDeviceCopyWithoutAsking) {
  ConnectDevice();
  workspace.PutWorkFile("Settings.lua", "DebugEnv = true\n");
  Press(Button("Copy Settings.lua To Device"));
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{kEchoStorage,
                                  {"push", "Settings.lua",
                                   "/storage/emulated/0/VordaARApp/Settings.lua"}}));
  EXPECT_EQ(OnDevice("Settings.lua"), "DebugEnv = true\n");
}

TEST_F(DocumentTransferTest, CopySettingsWithoutTheDocumentDoesNotContactTheDevice) {
  ConnectDevice();
  fs::create_directory(workspace.WorkPath("Settings.lua"));  // a folder is no document
  wxTEST_DIALOG(Press(Button("Copy Settings.lua To Device")),
                ExpectError("Cannot find file Settings.lua"));
  // Not even the storage query was made, so the local check comes before the first adb call.
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
  EXPECT_EQ(OnDevice("Settings.lua"), "-- on device\n");
}

TEST_F(DocumentTransferTest, CopyWithoutDeviceShowsTheDeviceMessageOnly) {
  // Both documents exist locally, otherwise the missing-file error would come up before the device
  // is asked.
  workspace.PutWorkFile("Settings.lua", "s\n");
  workspace.PutWorkFile("Calibration.lua", "c\n");
  wxTEST_DIALOG(Press(Button("Copy Settings.lua To Device")), ExpectError(kDeviceMessage));
  wxTEST_DIALOG(Press(Button("Copy Calibration.lua To Device")),
                ExpectQuestion("Override calibration located on device?", wxID_YES),
                ExpectError(kDeviceMessage));
  // One storage query for each button and no push: without a storage root there is no destination
  // to push to.
  EXPECT_EQ(workspace.AdbCalls(), (std::vector<AdbCall>{kEchoStorage, kEchoStorage}));
}

// The question comes first, whatever the local or device state.
TEST_F(DocumentTransferTest, CopyCalibrationAsksBeforeAnythingElse) {
  ConnectDevice();
  wxTEST_DIALOG(Press(Button("Copy Calibration.lua To Device")),
                ExpectQuestion("Override calibration located on device?", wxID_NO));
  // Only after a yes is the missing local file noticed; a no ends the job without an error.
  wxTEST_DIALOG(Press(Button("Copy Calibration.lua To Device")),
                ExpectQuestion("Override calibration located on device?", wxID_YES),
                ExpectError("Cannot find file Calibration.lua"));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});

  // With the document in place, a no must still leave the device alone.
  workspace.PutWorkFile("Calibration.lua", "-- new\n");
  wxTEST_DIALOG(Press(Button("Copy Calibration.lua To Device")),
                ExpectQuestion("Override calibration located on device?", wxID_NO));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
  EXPECT_EQ(OnDevice("Calibration.lua"), "-- measured\n");

  wxTEST_DIALOG(Press(Button("Copy Calibration.lua To Device")),
                ExpectQuestion("Override calibration located on device?", wxID_YES));
  // The history holds this one job alone, so the three earlier presses added nothing to it.
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{kEchoStorage,
                                  {"push", "Calibration.lua",
                                   "/storage/emulated/0/VordaARApp/Calibration.lua"}}));
  EXPECT_EQ(OnDevice("Calibration.lua"), "-- new\n");
}

TEST_F(DocumentTransferTest, ObtainWithoutLocalDocumentFetchesWithoutAsking) {
  ConnectDevice();
  Press(Button("Obtain Calibration.lua From Device"));
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{kEchoStorage,
                                  {"pull", "/storage/emulated/0/VordaARApp/Calibration.lua",
                                   "./Calibration.lua"}}));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("Calibration.lua")), "-- measured\n");
}

TEST_F(DocumentTransferTest, ObtainOverALocalDocumentAsksFirst) {
  ConnectDevice();
  workspace.PutWorkFile("Calibration.lua", "-- local\n");

  wxTEST_DIALOG(Press(Button("Obtain Calibration.lua From Device")),
                ExpectQuestion("Calibration.lua already exist. Override?", wxID_NO));
  // Declining ends the job before the storage query, so no adb call is made.
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("Calibration.lua")), "-- local\n");

  wxTEST_DIALOG(Press(Button("Obtain Calibration.lua From Device")),
                ExpectQuestion("Calibration.lua already exist. Override?", wxID_YES));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("Calibration.lua")), "-- measured\n");
}

TEST_F(DocumentTransferTest, ObtainWithoutDeviceShowsTheDeviceMessageOnly) {
  wxTEST_DIALOG(Press(Button("Obtain Calibration.lua From Device")), ExpectError(kDeviceMessage));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{kEchoStorage});
  // A failed fetch must leave no file behind, as the next attempt would find a local document and
  // ask about overriding it.
  EXPECT_FALSE(fs::exists(workspace.WorkPath("Calibration.lua")));
}

}  // namespace
}  // namespace VordaTest
