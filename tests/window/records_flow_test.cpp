// Fetching descriptions from the device, and obtaining and deleting a chosen record's files,
// through the main window.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/odcombo.h>

#include "bridge/adb_failure.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

const AdbCall kListDescriptions{"shell", "ls /sdcard/VordaARApp/*.log"};
const char kDeleteQuestion[] = "Are you sure to delete current record files from device?";

class RecordsFlowTest : public WindowTest {
protected:
  void SetUp() override { Press(Button("Update List")); }  // the list of this test's workspace

  static wxButton* Button(const char* label) { return FindButton(MainPanel(), label); }


  void ConnectDevice() const { workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n"); }

  // A record on the device whose description was already fetched and is now chosen.
  void ChooseFetchedRecord(const std::string& description) const {
    workspace.PutDeviceFile("/sdcard/VordaARApp/log1.log", description);
    workspace.PutWorkFile("data/log1.log", description);
    Press(Button("Update List"));
    Choose(RecordChooser(), "log1.log");
  }

  static AdbCall Pull(const std::string& devicePath, const std::string& localPath) {
    return {"pull", devicePath, localPath};
  }
  static AdbCall Remove(const std::string& devicePath) {
    return {"shell", "rm \"" + devicePath + "\""};
  }
};

// All descriptions come in one adb run: starting adb is most of what a pull of a small file costs.
TEST_F(RecordsFlowTest, GetAllRecordsFetchesEveryListedDescription) {
  ConnectDevice();
  workspace.PutDeviceFile("/sdcard/VordaARApp/log1.log", "AccelerometerDataFile /sdcard/a.bin\n");
  workspace.PutDeviceFile("/sdcard/VordaARApp/log2.log", "CameraDataFile /sdcard/c.bin\r\n");
  workspace.AnswerShell("ls /sdcard/VordaARApp/*.log",
                        "/sdcard/VordaARApp/log1.log\r\n/sdcard/VordaARApp/log2.log\r\n");

  Press(Button("Get All Records From Device"));

  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{kEchoStorage, kListDescriptions,
                                  {"pull", "/sdcard/VordaARApp/log1.log",
                                   "/sdcard/VordaARApp/log2.log", "./data"}}));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/log2.log")), "CameraDataFile /sdcard/c.bin\r\n");
  EXPECT_EQ(SortedRecordItems(), (std::vector<std::string>{"log1.log", "log2.log"}));
  EXPECT_EQ(RecordChooser()->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(Button("Obtain Current Record Data")->IsEnabled());
}

TEST_F(RecordsFlowTest, GetAllRecordsKeepsLocalCopiesAndEndsWithNoRecordChosen) {
  ConnectDevice();
  ChooseFetchedRecord("x\n");
  workspace.PutWorkFile("data/log0.log", "gone from the device\n");
  ASSERT_TRUE(Button("Obtain Current Record Data")->IsEnabled());

  Press(Button("Get All Records From Device"));  // the device lists nothing

  EXPECT_EQ(SortedRecordItems(), (std::vector<std::string>{"log0.log", "log1.log"}));
  EXPECT_EQ(RecordChooser()->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(Button("Obtain Current Record Data")->IsEnabled());
  EXPECT_FALSE(Button("Delete Current Record And Data From Device")->IsEnabled());
}

// Whatever the listing holds, only plain names inside the application folder are pulled; the
// names that could carry commands are refused, and the operator is told which.
TEST_F(RecordsFlowTest, ListingLinesThatNameNoPlainFileArePassedOver) {
  ConnectDevice();
  workspace.PutDeviceFile("/sdcard/VordaARApp/log3.log", "x\n");
  workspace.AnswerShell("ls /sdcard/VordaARApp/*.log",
                        "\n"
                        "/sd\n"
                        "/sdcard/VordaARApp/\n"
                        "ls: /sdcard/VordaARApp/*.log: No such file or directory\n"
                        "/sdcard/VordaARApp/log;reboot.log\n"
                        "/sdcard/VordaARApp/log`reboot`.log\n"
                        "/sdcard/VordaARApp/log$(reboot).log\n"
                        "/sdcard/VordaARApp/log\"x\".log\n"
                        "/sdcard/VordaARApp/log3.log\n");

  std::string refused = "These descriptions were not obtained:\n";
  for (const char* name : {"log;reboot.log", "log`reboot`.log", "log$(reboot).log", "log\"x\".log"})
    refused += std::string("\n\"/sdcard/VordaARApp/") + name +
               "\" was not used: a path in a command may hold only letters, digits, blanks and "
               "/ . _ - + , = @ :";
  wxTEST_DIALOG(Press(Button("Get All Records From Device")), ExpectError(refused));

  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{kEchoStorage, kListDescriptions,
                                  Pull("/sdcard/VordaARApp/log3.log", "./data")}));
  EXPECT_EQ(SortedRecordItems(), std::vector<std::string>{"log3.log"});
}

TEST_F(RecordsFlowTest, GetAllRecordsWithoutDeviceChangesNothing) {
  ChooseFetchedRecord("x\n");
  fs::remove_all(workspace.WorkPath("data"));

  wxTEST_DIALOG(Press(Button("Get All Records From Device")), ExpectError(kDeviceMessage));

  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{kEchoStorage});
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data")));
  EXPECT_EQ(RecordChooser()->GetValue(), "log1.log") << "the list is not rebuilt";
}

const char kSensorDescription[] =
    "VideoBlobFile /sdcard/VordaARApp/r1/v0.blob\n"
    "SuppVideoDataFile /sdcard/VordaARApp/r1/v0.supp\n"
    "VideoBlobFile /sdcard/VordaARApp/r1/v1.blob\n"
    "SuppVideoDataFile /sdcard/VordaARApp/r1/v1.supp\n"
    "AccelerometerDataFile /sdcard/VordaARApp/r1/acc_old.bin\n"
    "MagneticFieldDataFile /sdcard/VordaARApp/r1/mag.bin\n"
    "GyroscopeDataFile /sdcard/VordaARApp/r1/gyro.bin\n"
    "CameraDataFile /sdcard/VordaARApp/r1/cam.bin\n"
    "AccelerometerDataFile /sdcard/VordaARApp/r1/acc.bin\n"
    "Comment not a file\n";

TEST_F(RecordsFlowTest, ObtainPullsVideoPartsThenSensorFilesIntoTheDataFolderInOneRun) {
  ConnectDevice();
  for (const char* name : {"v0.blob", "v0.supp", "v1.blob", "v1.supp", "acc.bin", "mag.bin", "gyro.bin", "cam.bin"})
    workspace.PutDeviceFile(std::string("/sdcard/VordaARApp/r1/") + name, std::string("data of ") + name);
  ChooseFetchedRecord(kSensorDescription);

  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));

  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{{"pull", "/sdcard/VordaARApp/r1/v0.blob",
                                   "/sdcard/VordaARApp/r1/v1.blob", "/sdcard/VordaARApp/r1/v0.supp",
                                   "/sdcard/VordaARApp/r1/v1.supp", "/sdcard/VordaARApp/r1/acc.bin",
                                   "/sdcard/VordaARApp/r1/mag.bin", "/sdcard/VordaARApp/r1/gyro.bin",
                                   "/sdcard/VordaARApp/r1/cam.bin", "./data"}}));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/gyro.bin")), "data of gyro.bin");
}

// A local name from the device that names a folder ("", ".", "..") would pull into or above
// the data folder, and a path that could carry a command never reaches one: such files are
// not pulled, and the box names each.
TEST_F(RecordsFlowTest, ObtainSkipsFilesWithoutAPlainLocalName) {
  ConnectDevice();
  ChooseFetchedRecord(
      "AccelerometerDataFile /sdcard/VordaARApp/r1/..\n"
      "MagneticFieldDataFile /sdcard/VordaARApp/r1/\n"
      "GyroscopeDataFile .\n"
      "CameraDataFile /sdcard/VordaARApp/r1/$(reboot)/cam.bin\n"
      "VideoBlobFile /sdcard/VordaARApp/r1/..\n"
      "SuppVideoDataFile /sdcard/VordaARApp/r1/\n");

  const std::string noFileName = ": not fetched: its name does not end in a file name";
  wxTEST_DIALOG(
      Press(Button("Obtain Current Record Data")),
      ExpectError("These record files were not obtained:\n\n"
                  "/sdcard/VordaARApp/r1/.." + noFileName + "\n"
                  "/sdcard/VordaARApp/r1/" + noFileName + "\n"
                  "/sdcard/VordaARApp/r1/.." + noFileName + "\n"
                  "/sdcard/VordaARApp/r1/" + noFileName + "\n"
                  "." + noFileName + "\n"
                  "\"/sdcard/VordaARApp/r1/$(reboot)/cam.bin\" was not used: a path in a command "
                  "may hold only letters, digits, blanks and / . _ - + , = @ :"));

  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
  EXPECT_EQ(ListTree(workspace.WorkPath()), (std::vector<std::string>{"data/", "data/log1.log"}));
}

TEST_F(RecordsFlowTest, DeleteAsksFirstAndNoRunsNothing) {
  ConnectDevice();
  ChooseFetchedRecord(kSensorDescription);
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion(kDeleteQuestion, wxID_NO));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

TEST_F(RecordsFlowTest, DeleteRemovesTheDataFilesThenTheDescription) {
  ConnectDevice();
  for (const char* name : {"v0.blob", "v0.supp", "v1.blob", "v1.supp", "acc.bin", "acc_old.bin",
                           "mag.bin", "gyro.bin", "cam.bin"})
    workspace.PutDeviceFile(std::string("/sdcard/VordaARApp/r1/") + name, "x");
  ChooseFetchedRecord(kSensorDescription);

  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion(kDeleteQuestion, wxID_YES));

  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{Remove("/sdcard/VordaARApp/r1/v0.blob"),
                                  Remove("/sdcard/VordaARApp/r1/v1.blob"),
                                  Remove("/sdcard/VordaARApp/r1/v0.supp"),
                                  Remove("/sdcard/VordaARApp/r1/v1.supp"),
                                  Remove("/sdcard/VordaARApp/r1/acc.bin"),
                                  Remove("/sdcard/VordaARApp/r1/mag.bin"),
                                  Remove("/sdcard/VordaARApp/r1/gyro.bin"),
                                  Remove("/sdcard/VordaARApp/r1/cam.bin"), kEchoStorage,
                                  Remove("/sdcard/VordaARApp/log1.log")}));
  EXPECT_EQ(ListTree(workspace.DevicePath("/sdcard/VordaARApp")),
            (std::vector<std::string>{"r1/", "r1/acc_old.bin"}));
  EXPECT_TRUE(fs::exists(workspace.WorkPath("data/log1.log"))) << "local copies stay";
  EXPECT_EQ(RecordChooser()->GetValue(), "log1.log") << "the list is not refreshed";
  EXPECT_TRUE(Button("Delete Current Record And Data From Device")->IsEnabled());
}

// Without a device every removal would fail the same way: the first one says why, and the
// rest are not tried.
TEST_F(RecordsFlowTest, DeleteWithoutDeviceStopsAtTheFirstRemoval) {
  ChooseFetchedRecord(kSensorDescription);
  workspace.Fail(Remove("/sdcard/VordaARApp/r1/v0.blob"), "error: no devices/emulators found\n", 1);
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion(kDeleteQuestion, wxID_YES),
                ExpectError("Deleting /sdcard/VordaARApp/r1/v0.blob failed.\n\n" +
                            Vorda::DescribeAdbCause(Vorda::AdbCause::NoDevice) +
                            "\n\nadb said:\nerror: no devices/emulators found"));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{Remove("/sdcard/VordaARApp/r1/v0.blob")});
}

// Files already gone from the device are named; the others and the description still go.
TEST_F(RecordsFlowTest, DeleteNamesTheFilesThatCouldNotBeDeleted) {
  ConnectDevice();
  for (const char* name : {"v0.blob", "v0.supp", "v1.blob", "v1.supp", "mag.bin", "gyro.bin", "cam.bin"})
    workspace.PutDeviceFile(std::string("/sdcard/VordaARApp/r1/") + name, "x");
  ChooseFetchedRecord(kSensorDescription);
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion(kDeleteQuestion, wxID_YES),
                ExpectError("These record files could not be deleted from the device:\n\n"
                            "rm: /sdcard/VordaARApp/r1/acc.bin: No such file or directory"));
  EXPECT_EQ(ListTree(workspace.DevicePath("/sdcard/VordaARApp")), std::vector<std::string>{"r1/"});
}

}  // namespace
}  // namespace VordaTest
