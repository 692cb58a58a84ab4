// A device that hands the program shell syntax: in its storage variable, in the names of its
// description files and in the paths inside a description. The program must run nothing on the
// workstation but adb, send the device only the commands it means, and write only below ./data.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace VordaTest {
namespace {

using HostileDeviceTest = EndToEndTest;

// The log lines of one kind ("service shell:", "sync RECV "…), without that prefix.
std::vector<std::string> LogEntries(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> entries;
  for (const std::string& line : log)
    if (line.starts_with(prefix)) entries.push_back(line.substr(prefix.size()));
  return entries;
}

// Every file or folder below root whose name holds "pwned": what a shell that ran any of the
// device's text would have created.
std::vector<std::string> PwnedFiles(const fs::path& root) {
  std::vector<std::string> found;
  for (const std::string& entry : ListTree(root))
    if (entry.find("pwned") != std::string::npos) found.push_back(entry);
  return found;
}

TEST_F(HostileDeviceTest, AStorageVariableWithShellSyntaxIsRefusedEverywhere) {
  const std::string storage = "/sdcard\"$(touch pwned)`touch pwned`";
  ASSERT_NO_THROW(AttachDevice({.externalStorage = storage, .simulatorArguments = {}}));
  Press(Button("Create Default Settings.lua"));
  Press(Button("Create Default Calibration.lua"));
  workspace.PutWorkFile("app_data/readme.txt", "local\n");

  wxTEST_DIALOG(Press(Button("Get All Records From Device")), ExpectError(kDeviceMessage));
  wxTEST_DIALOG(Press(Button("Copy Settings.lua To Device")), ExpectError(kDeviceMessage));
  wxTEST_DIALOG(Press(Button("Copy Calibration.lua To Device")),
                ExpectQuestion("Override calibration located on device?", wxID_YES),
                ExpectError(kDeviceMessage));
  wxTEST_DIALOG(Press(Button("Copy App Data to Device")), ExpectError(kDeviceMessage));
  wxTEST_DIALOG(Press(Button("Delete App Data from Device")), ExpectError(kDeviceMessage));

  const std::vector<std::string> log = device->Log();
  EXPECT_EQ(LogEntries(log, "service "),
            std::vector<std::string>(5, "shell:echo $EXTERNAL_STORAGE"));
  EXPECT_EQ(LogEntries(log, "sync "), std::vector<std::string>{});
  EXPECT_EQ(ListTree(workspace.WorkPath()),
            (std::vector<std::string>{"Calibration.lua", "Settings.lua", "app_data/",
                                      "app_data/readme.txt"}));
  EXPECT_EQ(PwnedFiles(workspace.Root()), std::vector<std::string>{});
}

TEST_F(HostileDeviceTest, NamesAndPathsWithShellSyntaxAreNeverRun) {
  const std::string app = "/sdcard/VordaARApp";
  // Description files whose names carry commands; the program may list them but never use them.
  for (const char* name : {"log2;touch pwned.log", "log`touch pwned`3.log", "log$(touch pwned)4.log",
                           "log\"5.log"})
    PutStorageFile(std::string("VordaARApp/") + name, "AccelerometerDataFile " + app + "/rec1/acc1.csv\n");
  // One description whose paths carry quotes, commands and climbs out of the device's storage.
  PutStorageFile("VordaARApp/log1.log",
                 "AccelerometerDataFile " + app + "/rec1/acc1.csv\n"
                 "MagneticFieldDataFile " + app + "/rec1/\"mag.csv\n"
                 "GyroscopeDataFile " + app + "/rec1/$(touch pwned).csv\n"
                 "CameraDataFile " + app + "/../../../../tmp/cam.csv\n"
                 "VideoBlobFile " + app + "/rec1/..\n"
                 "VideoBlobFile " + app + "/rec1/`touch pwned`.blob\n"
                 "SuppVideoDataFile " + app + "/rec1/v.supp;touch pwned\n");
  for (const char* name : {"acc1.csv", "\"mag.csv", "$(touch pwned).csv", "`touch pwned`.blob",
                           "v.supp;touch pwned"})
    PutStorageFile(std::string("VordaARApp/rec1/") + name, "data\n");
  ASSERT_NO_THROW(AttachDevice());

  // Every name and path that was not used is named in the box of its button.
  const auto refused = [](const std::string& path) {
    return "\n\"" + path + "\" was not used: a path in a command may hold only letters, digits, "
           "blanks and / . _ - + , = @ :";
  };
  wxTEST_DIALOG(Press(Button("Get All Records From Device")),
                ExpectError("These descriptions were not obtained:\n" +
                            refused(app + "/log\"5.log") + refused(app + "/log$(touch pwned)4.log") +
                            refused(app + "/log2;touch pwned.log") +
                            refused(app + "/log`touch pwned`3.log")));
  EXPECT_EQ(SortedRecordItems(), std::vector<std::string>{"log1.log"});
  Choose(RecordChooser(), "log1.log");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectError("These record files were not obtained:\n\n" + app +
                            "/rec1/..: not fetched: its name does not end in a file name" +
                            refused(app + "/rec1/`touch pwned`.blob") +
                            refused(app + "/rec1/v.supp;touch pwned") +
                            refused(app + "/rec1/\"mag.csv") +
                            refused(app + "/rec1/$(touch pwned).csv") +
                            "\nadb: error: remote object '" + app +
                            "/../../../../tmp/cam.csv' does not exist"));
  // The device's own shell refuses what climbs out of its storage.
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion("Are you sure to delete current record files from device?", wxID_YES),
                ExpectError("These record files could not be deleted from the device:\n\n"
                            "rm: " + app + "/rec1/..: Is a directory" +
                            refused(app + "/rec1/`touch pwned`.blob") +
                            refused(app + "/rec1/v.supp;touch pwned") +
                            refused(app + "/rec1/\"mag.csv") +
                            refused(app + "/rec1/$(touch pwned).csv") +
                            "\nrm: " + app + "/../../../../tmp/cam.csv: Permission denied"));

  // Only the plain paths reach the device, each in the command the program means.
  const std::vector<std::string> log = device->Log();
  EXPECT_EQ(LogEntries(log, "service shell:"),
            (std::vector<std::string>{
                "echo $EXTERNAL_STORAGE",
                "ls " + app + "/*.log",
                "rm \"" + app + "/rec1/..\"",
                "rm \"" + app + "/rec1/acc1.csv\"",
                "rm \"" + app + "/../../../../tmp/cam.csv\"",
                "echo $EXTERNAL_STORAGE",
                "rm \"" + app + "/log1.log\"",
            }));
  const std::set<std::string> pulled = {app + "/log1.log", app + "/rec1/acc1.csv",
                                        app + "/../../../../tmp/cam.csv"};
  for (const char* kind : {"sync STAT ", "sync RECV "}) {
    for (const std::string& path : LogEntries(log, kind)) {
      EXPECT_TRUE(pulled.contains(path)) << kind << path;
    }
  }

  // Nothing ran on the workstation, and nothing was written outside ./data.
  EXPECT_EQ(ListTree(workspace.WorkPath()),
            (std::vector<std::string>{"data/", "data/acc1.csv", "data/log1.log"}));
  EXPECT_EQ(PwnedFiles(workspace.Root()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(deviceFolder.Path() / "tmp"));
  // The hostile files are still on the device: nothing was removed through them.
  EXPECT_TRUE(fs::exists(device->HostPath(app + "/rec1/$(touch pwned).csv")));
  EXPECT_FALSE(fs::exists(device->HostPath(app + "/rec1/acc1.csv")));
}

}  // namespace
}  // namespace VordaTest
