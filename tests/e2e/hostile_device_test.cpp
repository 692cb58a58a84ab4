// A device that hands the program shell syntax: in its storage variable, in the names of its
// description files and in the paths inside a description. The program must run nothing on the
// workstation but adb, send the device only the commands it means (each name in them one quoted
// word), and write only below ./data.

#include <algorithm>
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

// The log lines of one kind ("service shell:", "sync RECV "…), without that prefix. The
// device watcher's question for the serial number is left out: it comes once a connection,
// whenever the watcher gets to it, between the buttons' commands or before them.
std::vector<std::string> LogEntries(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> entries;
  for (const std::string& line : log)
    if (line.starts_with(prefix) && line != "service shell:getprop ro.serialno")
      entries.push_back(line.substr(prefix.size()));
  return entries;
}

// Every file below root named "pwned": what a shell that ran any of the device's text
// ("touch pwned") would have created. Files fetched under names that merely hold the word are
// not counted.
std::vector<std::string> PwnedFiles(const fs::path& root) {
  std::vector<std::string> found;
  for (const std::string& entry : ListTree(root))
    if (fs::path(entry).filename() == "pwned") found.push_back(entry);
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

  const std::vector<std::string> log = DeviceLog();
  EXPECT_EQ(LogEntries(log, "service "),
            std::vector<std::string>(5, "shell:echo $EXTERNAL_STORAGE"));
  EXPECT_EQ(LogEntries(log, "sync "), std::vector<std::string>{});
  EXPECT_EQ(ListTree(workspace.WorkPath()),
            (std::vector<std::string>{"Calibration.lua", "Settings.lua", "app_data/",
                                      "app_data/readme.txt"}));
  EXPECT_EQ(PwnedFiles(workspace.Root()), std::vector<std::string>{});
}

// Names with shell syntax are names like any other: used, as names only.
TEST_F(HostileDeviceTest, NamesAndPathsWithShellSyntaxAreNeverRun) {
  const std::string app = "/sdcard/VordaARApp";
  // Description files whose names carry commands.
  const std::vector<std::string> descriptions = {"log1.log", "log2;touch pwned.log",
                                                 "log`touch pwned`3.log", "log$(touch pwned)4.log",
                                                 "log\"5.log", "log'6'.log"};
  for (const std::string& name : descriptions)
    PutStorageFile("VordaARApp/" + name, "AccelerometerDataFile " + app + "/rec1/acc1.csv\n");
  // One description whose paths carry quotes, commands and climbs out of the device's storage.
  PutStorageFile("VordaARApp/log1.log",
                 "AccelerometerDataFile " + app + "/rec1/acc1.csv\n"
                 "MagneticFieldDataFile " + app + "/rec1/\"mag.csv\n"
                 "GyroscopeDataFile " + app + "/rec1/$(touch pwned).csv\n"
                 "CameraDataFile " + app + "/../../../../tmp/cam.csv\n"
                 "VideoBlobFile " + app + "/rec1/..\n"
                 "VideoBlobFile " + app + "/rec1/`touch pwned`.blob\n"
                 "SuppVideoDataFile " + app + "/rec1/v.supp;touch pwned' '\n");
  const std::vector<std::string> dataFiles = {"acc1.csv", "\"mag.csv", "$(touch pwned).csv",
                                              "`touch pwned`.blob", "v.supp;touch pwned' '"};
  for (const std::string& name : dataFiles)
    PutStorageFile("VordaARApp/rec1/" + name, "data of " + name);
  ASSERT_NO_THROW(AttachDevice());

  Press(Button("Get All Records From Device"));
  std::vector<std::string> listed = descriptions;
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(SortedRecordItems(), listed);

  // What cannot be fetched is named: a name that is no file's, and what the device refuses.
  Choose(RecordChooser(), "log1.log");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectError("These record files were not obtained:\n\n" + app +
                            "/rec1/..: not fetched: its name does not end in a file name\n" +
                            MissingRemoteLine(app + "/../../../../tmp/cam.csv")));
  for (const std::string& name : dataFiles)
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/" + name)), "data of " + name) << name;

  // The device's own shell refuses what climbs out of its storage. What could not come here
  // would be gone for good if the device deleted it: the question names it.
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion(DeleteQuestionNaming(
                                   "log1.log", {".. cannot be kept on this computer under its name",
                                                "cam.csv is missing"}),
                               wxID_YES),
                ExpectError("These record files could not be deleted from the device:\n\n"
                            "rm: " + app + "/rec1/..: Is a directory" +
                            "\nrm: " + app + "/../../../../tmp/cam.csv: Permission denied"));

  // Every path reaches the device's shell as one quoted word, in the command the program means.
  const auto remove = [](const std::string& path) {
    std::string quoted;
    for (const char c : path) quoted += c == '\'' ? std::string(R"('\'')") : std::string(1, c);
    return "rm '" + quoted + "'";
  };
  const std::vector<std::string> log = DeviceLog();
  EXPECT_EQ(LogEntries(log, "service shell:"),
            (std::vector<std::string>{
                "echo $EXTERNAL_STORAGE",
                "ls '" + app + "'/*.log",
                remove(app + "/rec1/.."),
                remove(app + "/rec1/`touch pwned`.blob"),
                remove(app + "/rec1/v.supp;touch pwned' '"),
                remove(app + "/rec1/acc1.csv"),
                remove(app + "/rec1/\"mag.csv"),
                remove(app + "/rec1/$(touch pwned).csv"),
                remove(app + "/../../../../tmp/cam.csv"),
                "echo $EXTERNAL_STORAGE",
                remove(app + "/log1.log"),
            }));
  std::set<std::string> pulled = {app + "/../../../../tmp/cam.csv"};
  for (const std::string& name : descriptions) pulled.insert(app + "/" + name);
  for (const std::string& name : dataFiles) pulled.insert(app + "/rec1/" + name);
  for (const char* kind : {"sync STAT ", "sync RECV "}) {
    for (const std::string& path : LogEntries(log, kind)) {
      EXPECT_TRUE(pulled.contains(path)) << kind << path;
    }
  }

  // Nothing ran on the workstation, and nothing was written outside ./data.
  std::vector<std::string> local = {"data/", "data/.origins", "data/.origins.lock"};
  for (const std::string& name : descriptions) local.push_back("data/" + name);
  for (const std::string& name : dataFiles) local.push_back("data/" + name);
  std::sort(local.begin(), local.end());
  EXPECT_EQ(ListTree(workspace.WorkPath()), local);
  EXPECT_EQ(PwnedFiles(workspace.Root()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(deviceFolder.Path() / "tmp"));
  // Each file went by its own name, and nothing else did.
  EXPECT_EQ(ListTree(device->HostPath(app)),
            (std::vector<std::string>{"log\"5.log", "log$(touch pwned)4.log", "log'6'.log",
                                      "log2;touch pwned.log", "log`touch pwned`3.log", "rec1/"}));
}

// A description whose name holds a line feed reaches the program over two lines of the
// device's listing: it is named, and the file its first line seems to name is not fetched.
TEST_F(HostileDeviceTest, ADescriptionNameWithALineFeedIsNamedAndNothingElseIsFetched) {
  const std::string app = "/sdcard/VordaARApp";
  PutStorageFile("VordaARApp/log1.log", "CameraDataFile " + app + "/rec1/cam.bin\n");
  PutStorageFile("VordaARApp/notes.txt", "not a description\n");
  PutStorageFile("VordaARApp/notes.txt\nz.log", "CameraDataFile " + app + "/rec1/cam.bin\n");
  ASSERT_NO_THROW(AttachDevice());

  wxTEST_DIALOG(Press(Button("Get All Records From Device")),
                ExpectError("These descriptions were not obtained:\n\n" + app +
                            "/notes.txt\\nz.log: not fetched: its name holds a line break or a "
                            "NUL byte"));

  EXPECT_EQ(SortedRecordItems(), std::vector<std::string>{"log1.log"});
  EXPECT_EQ(ListTree(workspace.WorkPath("data")),
            (std::vector<std::string>{".origins", ".origins.lock", "log1.log"}));
  for (const std::string& path : LogEntries(DeviceLog(), "sync RECV "))
    EXPECT_EQ(path, app + "/log1.log");
}

// A description naming the program's own files (the book, a set-aside copy's hidden name):
// they are named in the box and never fetched, so the device's lines never reach the book and
// its file never comes back over the operator's copy of video_0.blob.
TEST_F(HostileDeviceTest, NamesTheProgramKeepsForItselfAreNeverFetched) {
  const std::string app = "/sdcard/VordaARApp";
  const std::string forged =
      "./data/video_0.blob\tR58M12345\t" + app + "/rec2/video_0.blob\tlog2.log\t0\t0\n";
  PutStorageFile("VordaARApp/rec1/video_0.blob", "the recording's frames");
  PutStorageFile("VordaARApp/rec1/.origins", forged);
  PutStorageFile("VordaARApp/rec1/.video_0.blob.earlier", "the device's file");
  PutStorageFile("VordaARApp/log1.log", "VideoBlobFile " + app + "/rec1/video_0.blob\n"
                                        "AccelerometerDataFile " + app + "/rec1/.origins\n"
                                        "GyroscopeDataFile " + app + "/rec1/.video_0.blob.earlier\n");
  ASSERT_NO_THROW(AttachDevice());
  Press(Button("Get All Records From Device"));
  Choose(RecordChooser(), "log1.log");

  const std::string refused =
      "These record files were not obtained:\n\n" + app +
      "/rec1/.origins: not fetched: the program keeps a file of its own under this name\n" + app +
      "/rec1/.video_0.blob.earlier: not fetched: the program keeps a file of its own under this "
      "name";
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")), ExpectError(refused));
  const fs::path data = workspace.WorkPath("data");
  EXPECT_EQ(ListTree(data), (std::vector<std::string>{".origins", ".origins.lock", "log1.log",
                                                      "video_0.blob"}));
  const std::string book = ReadWholeFile(data / ".origins");
  EXPECT_EQ(book.find("rec2"), std::string::npos) << book;

  // Fetched again while the device cannot give it: the copy here comes back, not the device's
  // file of the hidden name.
  fs::remove(device->HostPath(app + "/rec1/video_0.blob"));
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectError(refused + "\n" + MissingRemoteLine(app + "/rec1/video_0.blob")));
  EXPECT_EQ(ReadWholeFile(data / "video_0.blob"), "the recording's frames");
  EXPECT_EQ(ReadWholeFile(data / ".origins"), book);
  EXPECT_EQ(ListTree(data), (std::vector<std::string>{".origins", ".origins.lock", "log1.log",
                                                      "video_0.blob"}));
}

}  // namespace
}  // namespace VordaTest
