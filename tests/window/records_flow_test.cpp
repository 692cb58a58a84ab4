// Fetching descriptions from the device, and obtaining and deleting a chosen record's files,
// through the main window.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/odcombo.h>

#include "bridge/adb_failure.h"
#include "bridge/captured_output.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The folder stands inside the single quotes and *.log outside them, so the device's shell takes
// the folder literally and still expands the pattern.
const AdbCall kListDescriptions{"shell", "ls '/sdcard/VordaARApp'/*.log"};
const char kDeleteQuestion[] = "Are you sure to delete current record files from device?";

class RecordsFlowTest : public WindowTest {
protected:
  void SetUp() override { Press(Button("Update List")); }  // the list of this test's workspace

  static wxButton* Button(const char* label) { return FindButton(MainPanel(), label); }


  // Prepares the answer to the storage query. With "/sdcard" as the answer, the application folder
  // the tests expect is /sdcard/VordaARApp. A test that leaves this out has no storage answer,
  // which is how a missing device looks to the fetch of all records.
  void ConnectDevice() const { workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n"); }

  // A record on the device whose description was already fetched and is now chosen.
  void ChooseFetchedRecord(const std::string& description) const {
    // The device copy is what a deletion removes; the local copy is what puts the record in the
    // list. The local file must be there before "Update List" is pressed, and the list must be
    // updated before the record can be chosen.
    workspace.PutDeviceFile("/sdcard/VordaARApp/log1.log", description);
    workspace.PutWorkFile("data/log1.log", description);
    Press(Button("Update List"));
    Choose(RecordChooser(), "log1.log");
  }

  static AdbCall Pull(const std::string& devicePath, const std::string& localPath) {
    return {"pull", devicePath, localPath};
  }
  // The device's shell gets the path as one single-quoted word, each ' in it written '\''.
  static AdbCall Remove(const std::string& devicePath) {
    // Holds the opening quote; the closing one is added when the command is put together below.
    std::string word = "'";
    // A quote cannot be escaped inside single quotes, so the word is closed, an escaped quote is
    // added and the word is opened again: x'y becomes 'x'\''y'. Other characters, blanks and $
    // among them, go in unchanged.
    for (const char c : devicePath) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return {"shell", "rm " + word + "'"};
  }
};

// All descriptions come in one adb run: starting adb is most of what a pull of a small file costs.
TEST_F(RecordsFlowTest, GetAllRecordsFetchesEveryListedDescription) {
  ConnectDevice();
  workspace.PutDeviceFile("/sdcard/VordaARApp/log1.log", "AccelerometerDataFile /sdcard/a.bin\n");
  // The \r\n in this file is content and must arrive byte for byte, while the \r\n that ends the
  // lines of the listing below must not become part of a path.
  workspace.PutDeviceFile("/sdcard/VordaARApp/log2.log", "CameraDataFile /sdcard/c.bin\r\n");
  workspace.Answer(kListDescriptions,
                        "/sdcard/VordaARApp/log1.log\r\n/sdcard/VordaARApp/log2.log\r\n");

  Press(Button("Get All Records From Device"));

  // The storage folder has to be known before the listing can be asked for, and the listing before
  // the pull. The two paths share one pull whose last argument is the destination folder.
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{kEchoStorage, kListDescriptions,
                                  {"pull", "/sdcard/VordaARApp/log1.log",
                                   "/sdcard/VordaARApp/log2.log", "./data"}}));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/log2.log")), "CameraDataFile /sdcard/c.bin\r\n");
  EXPECT_EQ(SortedRecordItems(), (std::vector<std::string>{"log1.log", "log2.log"}));
  // A fetch leaves the list filled but nothing chosen, and the buttons that work on a chosen
  // record follow that.
  EXPECT_EQ(RecordChooser()->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(Button("Obtain Current Record Data")->IsEnabled());
  EXPECT_EQ(StatusLine(), "2 descriptions fetched");
}

// A listing longer than the program reads at once: what it named before the cut is fetched,
// and the operator learns that the list was cut.
TEST_F(RecordsFlowTest, AListingTooLongIsFetchedUpToItsCutAndSaysSo) {
  ConnectDevice();
  workspace.PutDeviceFile("/sdcard/VordaARApp/log1.log", "CameraDataFile /sdcard/c.bin\n");
  workspace.PutDeviceFile("/sdcard/VordaARApp/log2.log", "CameraDataFile /sdcard/d.bin\n");
  // The two names stand at the very start, so they lie well before the cut however much follows
  // them.
  std::string listing = "/sdcard/VordaARApp/log1.log\n/sdcard/VordaARApp/log2.log\n";
  // Each of these lines is 1005 bytes long and does not begin with the application folder, so it
  // is neither fetched nor reported. The loop adds them until the listing passes 17 MiB, one more
  // than the 16 MiB the message speaks of.
  const std::string noise = "ls: " + std::string(1000, 'x') + "\n";
  while (listing.size() <= (17u << 20)) listing += noise;
  workspace.Answer(kListDescriptions, listing);

  // The cut is reported as an error, yet what came before it is complete: both descriptions are in
  // the list and on disk after the box.
  wxTEST_DIALOG(Press(Button("Get All Records From Device")),
                ExpectError("The device listed more records than can be read at once (16 MiB of "
                            "names); only the first 2 were fetched."));
  EXPECT_EQ(SortedRecordItems(), (std::vector<std::string>{"log1.log", "log2.log"}));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/log2.log")), "CameraDataFile /sdcard/d.bin\n");
}

// A listing whose lines are more than the program keeps is cut there, as a listing too long in
// bytes is, even when its lines are empty.
TEST_F(RecordsFlowTest, AListingOfTooManyLinesIsFetchedUpToItsCutAndSaysSo) {
  ConnectDevice();
  workspace.PutDeviceFile("/sdcard/VordaARApp/log1.log", "CameraDataFile /sdcard/c.bin\n");
  // One name and then kMaxEntries empty lines make kMaxEntries + 1 lines, just one over the bound.
  // Taking the number from the constant keeps the listing and the expected message in step with
  // it.
  workspace.Answer(kListDescriptions, "/sdcard/VordaARApp/log1.log\n" +
                                          std::string(Vorda::CapturedOutputBuilder::kMaxEntries,
                                                      '\n'));

  wxTEST_DIALOG(Press(Button("Get All Records From Device")),
                ExpectError("The device listed more records than can be read at once (" +
                            std::to_string(Vorda::CapturedOutputBuilder::kMaxEntries) +
                            " lines of names); only the first 1 were fetched."));
  EXPECT_EQ(SortedRecordItems(), (std::vector<std::string>{"log1.log"}));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/log1.log")), "CameraDataFile /sdcard/c.bin\n");
}

// A name holding a line feed arrives over two lines of the listing. Neither line is a file to
// fetch (the first names another file, or none); the operator is told the name, and the
// other descriptions still come.
TEST_F(RecordsFlowTest, ANameListedInPiecesIsNamedAndNoPieceIsFetched) {
  ConnectDevice();
  for (const char* name : {"log1.log", "notes.txt", "readme.txt", "log2.log"})
    workspace.PutDeviceFile("/sdcard/VordaARApp/"s + name, "description "s + name + "\n");
  // The files "notes.txt<LF>z.log" and "readme.txt<LF>/sdcard/VordaARApp/log2.log" beside
  // log1.log and log2.log.
  workspace.Answer(kListDescriptions,
                   "/sdcard/VordaARApp/log1.log\n"
                   "/sdcard/VordaARApp/notes.txt\n"
                   "z.log\n"
                   "/sdcard/VordaARApp/readme.txt\n"
                   "/sdcard/VordaARApp/log2.log\n"
                   "/sdcard/VordaARApp/log2.log\n");

  wxTEST_DIALOG(Press(Button("Get All Records From Device")),
                ExpectError("These descriptions were not obtained:\n\n"
                            "/sdcard/VordaARApp/notes.txt\\nz.log: not fetched: its name holds a "
                            "line break or a NUL byte\n"
                            "/sdcard/VordaARApp/readme.txt: not fetched: the device did not list "
                            "its whole name"));

  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{kEchoStorage, kListDescriptions,
                                  {"pull", "/sdcard/VordaARApp/log1.log",
                                   "/sdcard/VordaARApp/log2.log", "/sdcard/VordaARApp/log2.log",
                                   "./data"}}));
  EXPECT_EQ(SortedRecordItems(), (std::vector<std::string>{"log1.log", "log2.log"}));
  EXPECT_EQ(ListTree(workspace.WorkPath("data")),
            (std::vector<std::string>{".origins", ".origins.lock", "log1.log", "log2.log"}));
}

TEST_F(RecordsFlowTest, GetAllRecordsKeepsLocalCopiesAndEndsWithNoRecordChosen) {
  ConnectDevice();
  ChooseFetchedRecord("x\n");
  // Written after the last press of "Update List", so this record can appear in the list below
  // only if the fetch itself rebuilds the list from the data folder.
  workspace.PutWorkFile("data/log0.log", "gone from the device\n");
  // Without this check the disabled buttons at the end would prove nothing, as they might never
  // have been enabled.
  ASSERT_TRUE(Button("Obtain Current Record Data")->IsEnabled());

  Press(Button("Get All Records From Device"));  // the device holds log1.log alone

  EXPECT_EQ(SortedRecordItems(), (std::vector<std::string>{"log0.log", "log1.log"}));
  EXPECT_EQ(RecordChooser()->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(Button("Obtain Current Record Data")->IsEnabled());
  EXPECT_FALSE(Button("Delete Current Record And Data From Device")->IsEnabled());
}

// Whatever the listing holds, lines inside the application folder name the descriptions: any
// name the device gives them is fetched under that name, and only a name that is no plain
// file name, or that holds a line break, is refused; the operator is told which.
TEST_F(RecordsFlowTest, ListingLinesThatNameNoPlainFileArePassedOver) {
  ConnectDevice();
  // adb gets these names as plain arguments of a pull, so shell syntax in them needs no quoting.
  // "-log5.log" cannot be read as an option either, because the folder stands before it.
  const std::vector<std::string> names = {"log3.log", "log;reboot.log", "log`reboot`.log",
                                          "log$(reboot).log", "log\"x\".log", "log 'q' (2).log",
                                          "log&4.log", "-log5.log"};
  for (const std::string& name : names)
    workspace.PutDeviceFile("/sdcard/VordaARApp/" + name, "description " + name + "\n");
  // The first four lines are dropped without a word: an empty one, one shorter than the folder,
  // the folder itself and an error text of ls. The last three lie inside the folder but give no
  // usable file name, so these are the ones the box names.
  std::string listing =
      "\n"
      "/sd\n"
      "/sdcard/VordaARApp/\n"
      "ls: /sdcard/VordaARApp/*.log: No such file or directory\n"
      "/sdcard/VordaARApp/..\n"
      "/sdcard/VordaARApp/sub/log6.log\n"
      "/sdcard/VordaARApp/log\r7.log\n";
  // The good names come after the bad lines, which shows that a refused line does not end the
  // reading of the listing.
  for (const std::string& name : names) listing += "/sdcard/VordaARApp/" + name + "\n";
  workspace.Answer(kListDescriptions, listing);

  wxTEST_DIALOG(Press(Button("Get All Records From Device")),
                ExpectError("These descriptions were not obtained:\n\n"
                            "/sdcard/VordaARApp/..: not fetched: its name does not end in a file "
                            "name\n"
                            "/sdcard/VordaARApp/sub/log6.log: not fetched: its name does not end "
                            "in a file name\n"
                            "/sdcard/VordaARApp/log\\r7.log: not fetched: its name holds a line "
                            "break or a NUL byte"));

  // The expected pull is built in the order of the listing, which is why names itself stays
  // unsorted and a copy is sorted further down for the list.
  AdbCall pull = {"pull"};
  for (const std::string& name : names) pull.push_back("/sdcard/VordaARApp/" + name);
  pull.push_back("./data");
  EXPECT_EQ(workspace.AdbCalls(), (std::vector<AdbCall>{kEchoStorage, kListDescriptions, pull}));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/" + name)), "description " + name + "\n");
  }
  std::vector<std::string> listed = names;
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(SortedRecordItems(), listed);
}

TEST_F(RecordsFlowTest, GetAllRecordsWithoutDeviceChangesNothing) {
  ChooseFetchedRecord("x\n");
  // With the folder gone, a rebuilt list would lose log1.log and a job that prepared its
  // destination too early would bring the folder back. Either would show in the checks below.
  fs::remove_all(workspace.WorkPath("data"));

  wxTEST_DIALOG(Press(Button("Get All Records From Device")), ExpectError(kDeviceMessage));
  EXPECT_EQ(StatusLine(), "Failed to obtain EXTERNAL_STORAGE variable.");

  // The failed storage query ends the job, so the listing is not even tried.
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
  // acc_old.bin is left off the device, since the description replaces it with acc.bin and the
  // pull must not ask for it.
  for (const char* name : {"v0.blob", "v0.supp", "v1.blob", "v1.supp", "acc.bin", "mag.bin", "gyro.bin", "cam.bin"})
    workspace.PutDeviceFile(std::string("/sdcard/VordaARApp/r1/") + name, std::string("data of ") + name);
  ChooseFetchedRecord(kSensorDescription);

  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));

  // The order is fixed by kind, not by the description: blobs, supps, accelerometer, magnetic
  // field, gyroscope, camera. No storage query comes first, because the description already gives
  // full device paths.
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{{"pull", "/sdcard/VordaARApp/r1/v0.blob",
                                   "/sdcard/VordaARApp/r1/v1.blob", "/sdcard/VordaARApp/r1/v0.supp",
                                   "/sdcard/VordaARApp/r1/v1.supp", "/sdcard/VordaARApp/r1/acc.bin",
                                   "/sdcard/VordaARApp/r1/mag.bin", "/sdcard/VordaARApp/r1/gyro.bin",
                                   "/sdcard/VordaARApp/r1/cam.bin", "./data"}}));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/gyro.bin")), "data of gyro.bin");
}

// The video parts alone, as the configurator's own operations fetch and delete them: the same
// jobs as the buttons', with the sensor files and the description left where they are.
TEST_F(RecordsFlowTest, TheVideoPartsAloneAreFetchedAndDeletedByTheirOwnOperations) {
  ConnectDevice();
  const std::vector<std::string> parts = {"v0.blob", "v1.blob", "v0.supp", "v1.supp"};
  for (const char* name : {"v0.blob", "v0.supp", "v1.blob", "v1.supp", "acc.bin", "mag.bin",
                           "gyro.bin", "cam.bin"})
    workspace.PutDeviceFile(std::string("/sdcard/VordaARApp/r1/") + name,
                            std::string("data of ") + name);
  ChooseFetchedRecord(kSensorDescription);

  // The operation is called directly rather than through a button, so the test waits for the job
  // itself. The wait belongs inside the block, where the closing box is expected.
  wxTEST_DIALOG(
      {
        WindowConfigurator().ObtainVideoPartFiles();
        WaitForJobs();
      },
      ExpectInformation("All video parts obtained"));
  AdbCall pull = {"pull"};
  for (const std::string& part : parts) pull.push_back("/sdcard/VordaARApp/r1/" + part);
  pull.push_back("./data");
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{pull});
  for (const std::string& part : parts)
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data") / part), "data of " + part);
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/cam.bin")));

  // No dialog is expected around this call, unlike the delete button with its question; the
  // outcome is read from the status line.
  WindowConfigurator().DeleteVideoPartFiles();
  WaitForJobs();
  std::vector<AdbCall> calls = {pull};
  // Each removal is an adb run of its own, whereas the pull took the four parts in one. The record
  // of runs goes on from the pull, so that comes first here.
  for (const std::string& part : parts) calls.push_back(Remove("/sdcard/VordaARApp/r1/" + part));
  EXPECT_EQ(workspace.AdbCalls(), calls);
  EXPECT_EQ(ListTree(workspace.DevicePath("/sdcard/VordaARApp")),
            (std::vector<std::string>{"log1.log", "r1/", "r1/acc.bin", "r1/cam.bin",
                                      "r1/gyro.bin", "r1/mag.bin"}));
  EXPECT_EQ(StatusLine(), "4 files deleted from the device");
}

// A local name from the device that names a folder ("", ".", "..") would pull into or above
// the data folder; a device path that is not absolute could be read by adb as an option; and a
// NUL or a line break cannot be carried whole. Such files are not pulled, and the box names
// each, its line breaks spelled out.
TEST_F(RecordsFlowTest, ObtainSkipsFilesWithoutAPlainLocalName) {
  ConnectDevice();
  // The s suffix on the literal keeps the text whole: built from a plain character pointer, the
  // string would end at the \0 in the last line.
  ChooseFetchedRecord(std::string(
      "AccelerometerDataFile /sdcard/VordaARApp/r1/..\n"
      "MagneticFieldDataFile /sdcard/VordaARApp/r1/\n"
      "GyroscopeDataFile .\n"
      "CameraDataFile r1/cam.bin\n"
      "VideoBlobFile /sdcard/VordaARApp/r1/..\n"
      "VideoBlobFile -r\n"
      "VideoBlobFile /sdcard/VordaARApp/r\r1/v.blob\n"
      "SuppVideoDataFile /sdcard/VordaARApp/r1/\n"
      "SuppVideoDataFile /sdcard/VordaARApp/r1/v\r.supp\n"
      "SuppVideoDataFile /sdcard/VordaARApp/r1/v\0.supp\n"s));

  const std::string noFileName = ": not fetched: its name does not end in a file name";
  const std::string broken = ": not fetched: its name holds a line break or a NUL byte";
  // The box follows the order by kind, so the video lines come before the sensor lines that open
  // the description. The local name is judged before the device path: "." is not absolute either,
  // but is told as having no file name, while "r1/cam.bin" has a good name and fails as a path.
  // Likewise a break in the last part of a path, as in v\r.supp, gives the "not fetched" wording,
  // and one in a folder, as in r\r1/v.blob, the wording about paths.
  wxTEST_DIALOG(
      Press(Button("Obtain Current Record Data")),
      ExpectError("These record files were not obtained:\n\n"
                  "/sdcard/VordaARApp/r1/.." + noFileName + "\n"
                  "\"-r\" was not used: a device path must start with \"/\"\n"
                  "\"/sdcard/VordaARApp/r\\r1/v.blob\" was not used: a path may not hold a line "
                  "break or a NUL byte\n"
                  "/sdcard/VordaARApp/r1/" + noFileName + "\n"
                  "/sdcard/VordaARApp/r1/v\\r.supp" + broken + "\n"
                  "/sdcard/VordaARApp/r1/v\\0.supp" + broken + "\n"
                  "/sdcard/VordaARApp/r1/.." + noFileName + "\n"
                  "/sdcard/VordaARApp/r1/" + noFileName + "\n"
                  "." + noFileName + "\n"
                  "\"r1/cam.bin\" was not used: a device path must start with \"/\""));

  // With no file left to pull, adb is not started at all, and the data folder holds just the
  // description put there.
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
  EXPECT_EQ(ListTree(workspace.WorkPath()), (std::vector<std::string>{"data/", "data/log1.log"}));
}

// The names of the files a recording may hold: blanks, parentheses, shell syntax, quotes,
// non-ASCII letters, a leading "-". Each is fetched under its own name and deleted by it.
TEST_F(RecordsFlowTest, AnyFileNameIsObtainedAndDeleted) {
  ConnectDevice();
  // Listed in the order in which the files are pulled and deleted, so the same vector gives the
  // expected arguments of both. The folder "r 1" holds a blank and the camera file's name begins
  // and ends with one: a description line may be split at its first blank only, and its end may
  // not be trimmed. The bytes \xc3\xbc are the letter ü in UTF-8.
  const std::vector<std::pair<std::string, std::string>> described = {
      {"VideoBlobFile", "/sdcard/VordaARApp/r 1/video (1).blob"},
      {"VideoBlobFile", "/sdcard/VordaARApp/r 1/Aufnahme_\xc3\xbc.blob"},
      {"SuppVideoDataFile", "/sdcard/VordaARApp/r 1/x'y.supp"},
      {"AccelerometerDataFile", "/sdcard/VordaARApp/r 1/a&b.csv"},
      {"MagneticFieldDataFile", "/sdcard/VordaARApp/r 1/$(reboot) `id` \"m\".csv"},
      {"GyroscopeDataFile", "/sdcard/VordaARApp/r 1/-rf"},
      {"CameraDataFile", "/sdcard/VordaARApp/r 1/ c\\a;m*.csv "},
  };
  std::string description;
  for (const auto& [key, path] : described) {
    description += key + " " + path + "\n";
    workspace.PutDeviceFile(path, "bytes of " + path);
  }
  ChooseFetchedRecord(description);

  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  AdbCall pull = {"pull"};
  for (const auto& entry : described) pull.push_back(entry.second);
  pull.push_back("./data");
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{pull});
  for (const auto& entry : described) {
    const std::string& path = entry.second;
    SCOPED_TRACE(path);
    // The local name is the last part of the device path, unchanged, so "-rf" is a file of that
    // name in the data folder.
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data") / fs::path(path).filename()),
              "bytes of " + path);
  }

  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion(kDeleteQuestion, wxID_YES));
  // The list of runs covers the whole test, so the pull from the first half still leads it.
  std::vector<AdbCall> removals = {pull};
  for (const auto& entry : described) removals.push_back(Remove(entry.second));
  // The storage folder is asked for just before the description is removed, as the path of the
  // description is built from it. The data files have full paths already.
  removals.push_back(kEchoStorage);
  removals.push_back(Remove("/sdcard/VordaARApp/log1.log"));
  EXPECT_EQ(workspace.AdbCalls(), removals);
  // The folder of the recording stays on the device, empty; files are removed, not folders.
  EXPECT_EQ(ListTree(workspace.DevicePath("/sdcard/VordaARApp")), std::vector<std::string>{"r 1/"});
}

// A path that cannot be used is not deleted, and is named; the others and the description
// still go.
TEST_F(RecordsFlowTest, DeleteNamesThePathsItRefused) {
  ConnectDevice();
  workspace.PutDeviceFile("/sdcard/VordaARApp/r1/cam.bin", "x");
  workspace.PutDeviceFile("/sdcard/VordaARApp/r1/v\r.blob", "x");
  ChooseFetchedRecord(std::string("VideoBlobFile /sdcard/VordaARApp/r1/v\r.blob\n"
                                  "VideoBlobFile -r\n"
                                  "SuppVideoDataFile /sdcard/VordaARApp/r1/v\0.supp\n"
                                  "SuppVideoDataFile /sdcard/VordaARApp/r1/\xc3\xbc\r.supp\n"
                                  "CameraDataFile /sdcard/VordaARApp/r1/cam.bin\n"s));

  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectDeleteOfFilesNotHere("log1.log", wxID_YES),
                ExpectError(wxString::FromUTF8(
                            "These record files could not be deleted from the device:\n\n"
                            "\"/sdcard/VordaARApp/r1/v\\r.blob\" was not used: a path may not "
                            "hold a line break or a NUL byte\n"
                            "\"-r\" was not used: a device path must start with \"/\"\n"
                            "\"/sdcard/VordaARApp/r1/v\\0.supp\" was not used: a path may not "
                            "hold a line break or a NUL byte\n"
                            "\"/sdcard/VordaARApp/r1/\u00fc\\r.supp\" was not used: a path may "
                            "not hold a line break or a NUL byte")));

  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{Remove("/sdcard/VordaARApp/r1/cam.bin"), kEchoStorage,
                                  Remove("/sdcard/VordaARApp/log1.log")}));
  EXPECT_EQ(ListTree(workspace.DevicePath("/sdcard/VordaARApp")),
            (std::vector<std::string>{"r1/", "r1/v\r.blob"}));
}

TEST_F(RecordsFlowTest, DeleteAsksFirstAndNoRunsNothing) {
  ConnectDevice();
  ChooseFetchedRecord(kSensorDescription);
  // None of the record's files are here: Yes would leave them nowhere, and the question says
  // which.
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion("Deleting log1.log from the device leaves these of its files "
                               "nowhere, as this computer does not hold them whole:\n"
                               "v0.blob is missing\nv1.blob is missing\nv0.supp is missing\n"
                               "v1.supp is missing\nacc.bin is missing\nmag.bin is missing\n"
                               "gyro.bin is missing\ncam.bin is missing\n\n"
                               "Delete them from the device all the same?",
                               wxID_NO));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

TEST_F(RecordsFlowTest, DeleteRemovesTheDataFilesThenTheDescription) {
  ConnectDevice();
  for (const char* name : {"v0.blob", "v0.supp", "v1.blob", "v1.supp", "acc.bin", "acc_old.bin",
                           "mag.bin", "gyro.bin", "cam.bin"})
    workspace.PutDeviceFile(std::string("/sdcard/VordaARApp/r1/") + name, "x");
  ChooseFetchedRecord(kSensorDescription);

  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectDeleteOfFilesNotHere("log1.log", wxID_YES));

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
                ExpectDeleteOfFilesNotHere("log1.log", wxID_YES),
                ExpectError("Deleting /sdcard/VordaARApp/r1/v0.blob failed.\n\n" +
                            Vorda::DescribeAdbCause(Vorda::AdbCause::NoDevice) +
                            "\n\nadb said:\nerror: no devices/emulators found"));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{Remove("/sdcard/VordaARApp/r1/v0.blob")});
}

// adb 34 starts its words for the device with "adb:", and tells a device that is still
// connecting or still showing its key prompt: each stops the series at once as well.
TEST_F(RecordsFlowTest, DeleteStopsAtTheFirstRemovalOnAdb34sWordsForTheDevice) {
  using Vorda::AdbCause;
  const struct {
    std::string said;
    AdbCause cause;
  } cases[] = {
      {"adb: no devices/emulators found\n", AdbCause::NoDevice},
      {"adb: device offline\n", AdbCause::Offline},
      {"adb: device still connecting\n", AdbCause::Connecting},
      {"adb: device still authorizing\n", AdbCause::Unauthorized},
  };
  ChooseFetchedRecord(kSensorDescription);
  const AdbCall first = Remove("/sdcard/VordaARApp/r1/v0.blob");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    workspace.Fail(first, c.said, 1);
    const std::size_t before = workspace.AdbCalls().size();
    wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                  ExpectDeleteOfFilesNotHere("log1.log", wxID_YES),
                  ExpectError("Deleting /sdcard/VordaARApp/r1/v0.blob failed.\n\n" +
                              Vorda::DescribeAdbCause(c.cause) + "\n\nadb said:\n" +
                              c.said.substr(0, c.said.size() - 1)));
    const std::vector<AdbCall> calls = workspace.AdbCalls();
    EXPECT_EQ(std::vector<AdbCall>(calls.begin() + std::ptrdiff_t(before), calls.end()),
              std::vector<AdbCall>{first});
  }
}

// Files already gone from the device are named; the others and the description still go.
TEST_F(RecordsFlowTest, DeleteNamesTheFilesThatCouldNotBeDeleted) {
  ConnectDevice();
  for (const char* name : {"v0.blob", "v0.supp", "v1.blob", "v1.supp", "mag.bin", "gyro.bin", "cam.bin"})
    workspace.PutDeviceFile(std::string("/sdcard/VordaARApp/r1/") + name, "x");
  ChooseFetchedRecord(kSensorDescription);
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectDeleteOfFilesNotHere("log1.log", wxID_YES),
                ExpectError("These record files could not be deleted from the device:\n\n"
                            "rm: /sdcard/VordaARApp/r1/acc.bin: No such file or directory"));
  EXPECT_EQ(ListTree(workspace.DevicePath("/sdcard/VordaARApp")), std::vector<std::string>{"r1/"});
}

}  // namespace
}  // namespace VordaTest
