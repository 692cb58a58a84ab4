// The chosen record's details under the chooser: what its description names, what the data
// folder holds of it, and what the device still holds.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include "bridge/adb_commands.h"
#include "bridge/device_file_sizes.h"
#include "bridge/progress_words.h"
#include "platform/tool_paths.h"
#include "sections/configurator.h"
#include "store/record_store.h"
#include "sections/configurator_sections.h"
#include "support/fake_tools.h"
#include "support/jpeg_blob.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolder = "/sdcard/VordaARApp/rec5/";
// The record's files, video parts first, as its description names them.
const std::vector<std::string> kFiles = {"video0.blob", "video0.supp", "video1.blob",
                                         "video1.supp", "accel.txt",   "gyro.txt"};

class RecordDetailsTest : public WindowTest {
protected:
  RecordDetailsTest() {
    // Four frames in two parts, taken in turn, a second apart.
    const VideoPart first = MakeVideoPart({{0, 1000, MakeJpeg(32, 16, 0)}, {2, 3000, MakeJpeg(32, 16, 2)}});
    const VideoPart second = MakeVideoPart({{1, 2000, MakeJpeg(32, 16, 1)}, {3, 4000, MakeJpeg(32, 16, 3)}});
    m_bytes = {first.blob, first.supp, second.blob, second.supp, std::string(1 << 20, 'a'), "g"};
    std::string description;
    const char* keys[] = {"VideoBlobFile", "SuppVideoDataFile", "VideoBlobFile",
                          "SuppVideoDataFile", "AccelerometerDataFile", "GyroscopeDataFile"};
    // The parts' lines go blob, supp, blob, supp: the n-th of each key makes part n.
    for (std::size_t i = 0; i < kFiles.size(); ++i)
      description += std::string(keys[i]) + " " + kFolder + kFiles[i] + "\n";
    workspace.PutWorkFile("data/log5.log", description);
    workspace.PutWorkFile("data/log6.log", "GyroscopeDataFile /sdcard/VordaARApp/rec6/g.txt\n");
  }

  void PutHere(std::size_t file) { workspace.PutWorkFile("data/" + kFiles[file], m_bytes[file]); }
  void PutOnDevice(std::size_t file) { workspace.PutDeviceFile(kFolder + kFiles[file], m_bytes[file]); }

  static wxButton* Button(const char* label) { return FindButton(MainPanel(), label); }
  static Vorda::RecordsSection& Records() { return WindowConfigurator().Sections().records; }
  static std::string Text(wxStaticText* text) { return text->GetLabelText().utf8_string(); }

  // The line as it settles: the summary arrives from its own worker.
  static std::string DetailsOnceThey(const std::string& expected) {
    PumpEventsUntil([&] { return Text(Records().DetailsText()) == expected; });
    return Text(Records().DetailsText());
  }
  static std::string DeviceLineOnceSet() {
    PumpEventsUntil([] { return !Text(Records().DeviceDetailsText()).empty(); });
    WaitForJobs();
    return Text(Records().DeviceDetailsText());
  }
  void ChooseLog5() {
    Press(FindButton(MainPanel(), "Update List"));
    Choose(RecordChooser(), "log5.log");
  }
  static AdbCall SizesCall() {
    std::vector<std::string> paths;
    // The plan's order: the parts' blobs, their tables, then the sensor files.
    for (std::size_t file : {0, 2, 1, 3, 4, 5}) paths.push_back(kFolder + kFiles[file]);
    return {"shell", Vorda::FileSizesCommand(paths)};
  }

  std::vector<std::string> m_bytes;
};

const std::string kAllHere =
    "2 video parts, 2 sensor files\nhere: all 6 files, 4 frames, 3.0 s, 32x16, 1 MB";

TEST_F(RecordDetailsTest, ChoosingARecordShowsItsCountsAndLength) {
  for (std::size_t i = 0; i < kFiles.size(); ++i) PutHere(i);
  ChooseLog5();
  EXPECT_EQ(DetailsOnceThey(kAllHere), kAllHere);
  // Nothing asked the device: none is ready.
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
  EXPECT_EQ(Text(Records().DeviceDetailsText()), "");
}

// A part not here is named, and its frames show as the gaps they leave; another record chosen
// at once replaces the details, whatever was on its way.
TEST_F(RecordDetailsTest, AMissingPartIsNamedAndAnotherRecordReplacesTheDetails) {
  for (std::size_t i : {0, 1, 4, 5}) PutHere(i);
  ChooseLog5();
  const std::string partMissing =
      "2 video parts, 2 sensor files\nhere: 4 of 6 files (video1.blob, video1.supp missing), "
      "2 frames, 2.0 s, 1 gap (1 frame), 32x16, 1 MB";
  EXPECT_EQ(DetailsOnceThey(partMissing), partMissing);
  const std::string tooltip = Records().DetailsText()->GetToolTipText().utf8_string();
  EXPECT_EQ(tooltip, "Not in the data folder:\n  video1.blob\n  video1.supp");

  Choose(RecordChooser(), "log6.log");
  const std::string log6 = "0 video parts, 1 sensor file\nhere: 0 of 1 file (g.txt missing), no frames";
  EXPECT_EQ(DetailsOnceThey(log6), log6);
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(Text(Records().DetailsText()), log6);
}

TEST_F(RecordDetailsTest, ObtainingTheRecordUpdatesTheLine) {
  for (std::size_t i = 0; i < kFiles.size(); ++i) PutOnDevice(i);
  ChooseLog5();
  const std::string nothingHere =
      "2 video parts, 2 sensor files\nhere: 0 of 6 files (video0.blob, video1.blob and 4 more "
      "missing), no frames";
  EXPECT_EQ(DetailsOnceThey(nothingHere), nothingHere);
  // Already under the box that says so.
  bool shownUnderTheBox = false;
  wxTEST_DIALOG(Press(FindButton(MainPanel(), "Obtain Current Record Data")),
                ExpectInformationOver("All record data obtained",
                                      [] { return Text(Records().DetailsText()) == kAllHere; },
                                      shownUnderTheBox));
  EXPECT_TRUE(shownUnderTheBox);
  EXPECT_EQ(DetailsOnceThey(kAllHere), kAllHere);
}

TEST_F(RecordDetailsTest, CheckOnDeviceAsksOnceForAllFilesAndSaysWhatIsThere) {
  for (std::size_t i : {0, 1, 2, 4, 5}) PutOnDevice(i);
  ChooseLog5();
  Press(Records().CheckOnDeviceButton());
  EXPECT_EQ(Text(Records().DeviceDetailsText()), "on the device: 5 files, 1 MB; 1 missing (video1.supp)");
  EXPECT_EQ(StatusLine(), "on the device: 5 files, 1 MB; 1 missing (video1.supp)");
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{SizesCall()});
}

TEST_F(RecordDetailsTest, ACheckThatFailsIsToldInABoxWhenAskedFor) {
  workspace.Fail(SizesCall(), "error: no devices/emulators found\n", 1);
  ChooseLog5();
  wxTEST_DIALOG(Press(Records().CheckOnDeviceButton()),
                ExpectErrorHolding("Checking the record's files on the device failed",
                                   {"No device is attached"}));
  EXPECT_EQ(Text(Records().DeviceDetailsText()),
            "not checked on the device: No device is attached. Attach the device by USB and turn "
            "on USB debugging.");
}

// The sizes the device told are noted in the store for the record, a file it did not hold as
// not there; a pull notes the size of each file that arrived whole, and a later check replaces
// what it tells anew.
TEST_F(RecordDetailsTest, TheDevicesSizesAreNotedForTheRecord) {
  for (std::size_t i : {0, 1, 2, 4, 5}) PutOnDevice(i);
  ChooseLog5();
  Press(Records().CheckOnDeviceButton());
  const auto listed = [] { return Vorda::RecordStore("./data").DeviceListingOf("log5.log"); };
  ASSERT_TRUE(listed());
  const auto size = [this](std::size_t file) { return std::optional<std::uint64_t>(m_bytes[file].size()); };
  const auto entry = [](std::size_t file, std::optional<std::uint64_t> bytes) {
    return Vorda::ListedDeviceFile{kFolder + kFiles[file], bytes};
  };
  EXPECT_EQ(listed()->files,
            (std::vector<Vorda::ListedDeviceFile>{entry(0, size(0)), entry(2, size(2)),
                                                  entry(1, size(1)), entry(3, std::nullopt),
                                                  entry(4, size(4)), entry(5, size(5))}));

  PutOnDevice(3);
  workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  EXPECT_EQ(listed()->files[3], entry(3, size(3)));

  workspace.PutDeviceFile(kFolder + kFiles[5], "grown on the device");
  Press(Records().CheckOnDeviceButton());
  EXPECT_EQ(listed()->files[5], entry(5, std::uint64_t{19}));
  EXPECT_EQ(listed()->files.size(), kFiles.size());
}

// However many files are missing and however long their names, the lines keep to the
// section's width: the window is as wide as before, and the tooltip holds the whole list.
TEST_F(RecordDetailsTest, ALongListKeepsToTheSectionsWidth) {
  std::string description;
  const std::string longName(120, 'n');
  for (int part = 0; part < 8; ++part)
    description += "VideoBlobFile /sdcard/VordaARApp/rec7/" + longName + std::to_string(part) + ".blob\n";
  workspace.PutWorkFile("data/log7.log", description);
  Press(FindButton(MainPanel(), "Update List"));
  const int widthBefore = MainPanel()->GetSizer()->CalcMin().x;
  const wxSize frameBefore = MainFrame()->GetSize();
  Choose(RecordChooser(), "log7.log");
  const std::string expected = "8 video parts, 0 sensor files\nhere: 0 of 8 files (" + longName +
                               "0.blob, " + longName + "1.blob and 6 more missing), no frames";
  EXPECT_EQ(DetailsOnceThey(expected), expected);
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(MainPanel()->GetSizer()->CalcMin().x, widthBefore);
  EXPECT_EQ(MainFrame()->GetSize(), frameBefore);
  EXPECT_NE(Records().DetailsText()->GetToolTipText().utf8_string().find(longName + "7.blob"),
            std::string::npos);
}

// With a device ready, choosing the record asks it by itself: the line fills, no box, and the
// status line keeps what the last job said.
TEST_F(RecordDetailsTest, ChoosingARecordWithADeviceReadyChecksItByItself) {
  workspace.SetDevices({{"R58M12345", "device", "Pixel_7"}});
  ASSERT_TRUE(PumpEventsUntil([] { return WindowDeviceLine().ChosenDeviceReady(); }));
  for (std::size_t i = 0; i < kFiles.size(); ++i) PutOnDevice(i);
  const std::string status = StatusLine();
  ChooseLog5();
  EXPECT_EQ(DeviceLineOnceSet(), "on the device: 6 files, 1 MB");
  AdbCall onDevice = SizesCall();
  onDevice.insert(onDevice.begin(), {"-s", "R58M12345"});
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{onDevice});
  EXPECT_EQ(StatusLine(), status);

  // Its failure goes in the line alone.
  Choose(RecordChooser(), "log6.log");
  EXPECT_EQ(DeviceLineOnceSet(), "on the device: 0 files; 1 missing (g.txt)");
  workspace.Fail(SizesCall(), "error: device offline\n", 1);
  Choose(RecordChooser(), "log5.log");
  EXPECT_EQ(DeviceLineOnceSet(), "not checked on the device: The device is offline. Reconnect its cable.");
  EXPECT_EQ(StatusLine(), status);
}

// After a delete the line says what the device still holds of the record, from what the
// delete itself did: the device is not asked again.
TEST_F(RecordDetailsTest, AfterADeleteTheLineSaysWhatIsLeftOnTheDevice) {
  workspace.SetDevices({{"R58M12345", "device", "Pixel_7"}});
  ASSERT_TRUE(PumpEventsUntil([] { return WindowDeviceLine().ChosenDeviceReady(); }));
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    PutHere(i);
    PutOnDevice(i);
  }
  workspace.PutDeviceFile("/sdcard/VordaARApp/log5.log", "the description");
  workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
  const struct {
    const char* name;
    std::vector<std::string> refused;  // what the device will not delete
    std::string line;
  } cases[] = {
      {"one file stays", {kFolder + kFiles[2]}, "on the device: 1 file of log5.log left (video1.blob)"},
      {"a file and the description stay",
       {kFolder + kFiles[4], "/sdcard/VordaARApp/log5.log"},
       "on the device: 2 files of log5.log left (accel.txt, log5.log)"},
      {"three stay",
       {kFolder + kFiles[0], kFolder + kFiles[1], kFolder + kFiles[5]},
       "on the device: 3 files of log5.log left (video0.blob and others)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t i = 0; i < kFiles.size(); ++i) PutOnDevice(i);
    workspace.PutDeviceFile("/sdcard/VordaARApp/log5.log", "the description");
    for (const std::string& path : c.refused)
      workspace.Fail({"shell", Vorda::Adb::RemoveFileCommand(path)}, "rm: Permission denied\n", 1);
    ChooseLog5();
    // The check the window starts by itself has ended before the delete.
    ASSERT_EQ(DeviceLineOnceSet(), "on the device: 6 files, 1 MB");
    const std::size_t calls = workspace.AdbCalls().size();
    wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                  ExpectQuestion("Are you sure to delete current record files from device?",
                                 wxID_YES),
                  ExpectMessage("the files that stayed",
                                [](const std::string& text) {
                                  return text.starts_with(
                                      "These record files could not be deleted from the device:");
                                },
                                wxICON_ERROR));
    EXPECT_EQ(Text(Records().DeviceDetailsText()), c.line);
    const std::vector<AdbCall> all = workspace.AdbCalls();
    for (std::size_t i = calls; i < all.size(); ++i)
      EXPECT_EQ(std::find(all[i].begin(), all[i].end(), SizesCall().back()), all[i].end())
          << "the device was asked again";
    for (const std::string& path : c.refused)
      workspace.StopFailing({"shell", Vorda::Adb::RemoveFileCommand(path)});
    // Another record chosen and this one again: a fresh line each time.
    Choose(RecordChooser(), "log6.log");
    WaitForJobs();
  }
}

// A record of 1,000 parts with long paths is asked in as many runs as adb lets a device's shell
// command be long (its 4,096 bytes refused the single run), and the runs' answers make one
// line and one listing of every file's size.
TEST_F(RecordDetailsTest, ALargeRecordIsCheckedInSeveralRunsThatTellEveryFile) {
  const std::string folder = "/sdcard/VordaARApp/field-survey-2024-06-12-north-quarry/";
  std::string description;
  std::vector<Vorda::ListedDeviceFile> expected;
  std::uint64_t bytes = 0;
  std::size_t missing = 0;
  for (std::size_t part = 0; part < 1000; ++part) {
    for (const char* kind : {"blob", "supp"}) {
      const std::string path = folder + "video" + std::to_string(10000 + part) + "." + kind;
      ASSERT_GE(path.size(), 65u);
      description += std::string(kind[0] == 'b' ? "VideoBlobFile " : "SuppVideoDataFile ") + path + "\n";
      // Every hundredth table is not there; the others tell their part by their size.
      if (kind[0] == 's' && part % 100 == 7) {
        expected.push_back({path, std::nullopt});
        ++missing;
        continue;
      }
      const std::string content(part % 50 + (kind[0] == 'b' ? 100 : 1), 'x');
      workspace.PutDeviceFile(path, content);
      expected.push_back({path, content.size()});
      bytes += content.size();
    }
  }
  workspace.PutWorkFile("data/log8.log", description);
  Press(FindButton(MainPanel(), "Update List"));
  Choose(RecordChooser(), "log8.log");
  Press(Records().CheckOnDeviceButton());

  EXPECT_EQ(Text(Records().DeviceDetailsText()),
            "on the device: " + std::to_string(2000 - missing) + " files, " +
                Vorda::FormatTransferSize(bytes) + "; " + std::to_string(missing) +
                " missing (video10007.supp and others)");
  const std::vector<AdbCall> calls = workspace.AdbCalls();
  EXPECT_GT(calls.size(), 30u);
  for (const AdbCall& call : calls) {
    ASSERT_EQ(call.size(), 2u);
    EXPECT_EQ(call[0], "shell");
    EXPECT_LE(call[1].size(), Vorda::kMaxShellCommandBytes);
  }
  const auto listing = Vorda::RecordStore("./data").DeviceListingOf("log8.log");
  ASSERT_TRUE(listing);
  std::vector<Vorda::ListedDeviceFile> listed = listing->files;
  const auto byPath = [](const Vorda::ListedDeviceFile& a, const Vorda::ListedDeviceFile& b) {
    return a.devicePath < b.devicePath;
  };
  std::sort(listed.begin(), listed.end(), byPath);
  std::sort(expected.begin(), expected.end(), byPath);
  EXPECT_EQ(listed, expected);
}

// A run the system refuses for its length is told as that, never as an adb that is not there.
TEST_F(RecordDetailsTest, ARunRefusedForItsLengthIsToldAsThat) {
  for (std::size_t i = 0; i < kFiles.size(); ++i) PutOnDevice(i);
  ChooseLog5();
  // No string handed to a program may be longer than 128 KiB, its environment's included.
  ASSERT_EQ(::setenv("VORDA_TEST_TOO_LONG", std::string(200 << 10, 'x').c_str(), 1), 0);
  wxTEST_DIALOG(Press(Records().CheckOnDeviceButton()),
                ExpectError(std::string("Cannot run ") + Vorda::Platform::kAdbPath +
                            ": its command line is longer than this computer lets a program "
                            "have"));
  ::unsetenv("VORDA_TEST_TOO_LONG");
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

// The check the window starts by itself never stands in the operator's way: a press on another
// button ends it and is taken, and another record chosen meanwhile is checked in its turn.
class CheckThatGivesWayTest : public RecordDetailsTest {
protected:
  void SetUp() override {
    workspace.SetDevices({{"R58M12345", "device", "Pixel_7"}});
    ASSERT_TRUE(PumpEventsUntil([] { return WindowDeviceLine().ChosenDeviceReady(); }));
    for (std::size_t i = 0; i < kFiles.size(); ++i) PutOnDevice(i);
    workspace.PutDeviceFile("/sdcard/VordaARApp/log5.log", "the description");
    workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
    workspace.Hang(SizesCall());
    ChooseLog5();
    ASSERT_TRUE(PumpEventsUntil([&] { return (m_check = workspace.HangingAdb()).has_value(); }));
  }
  bool CheckEnded() const { return ::kill(*m_check, 0) != 0 && errno == ESRCH; }

  std::optional<pid_t> m_check;
};

TEST_F(CheckThatGivesWayTest, APressOnAnotherButtonEndsTheCheckAndIsTaken) {
  EXPECT_EQ(Records().CheckOnDeviceButton()->GetLabel(), "Checking, press to cancel");
  wxButton* remove = Button("Delete Current Record And Data From Device");
  ASSERT_TRUE(remove->IsEnabled());
  wxTEST_DIALOG(Press(remove),
                ExpectDeleteOfFilesNotHere("log5.log", wxID_YES));
  EXPECT_TRUE(CheckEnded());
  for (const std::string& file : kFiles)
    EXPECT_FALSE(fs::exists(workspace.DevicePath(kFolder + file))) << file;
  EXPECT_FALSE(fs::exists(workspace.DevicePath("/sdcard/VordaARApp/log5.log")));
  EXPECT_EQ(Records().CheckOnDeviceButton()->GetLabel(), "Check on device");
  EXPECT_EQ(Text(Records().DeviceDetailsText()), "on the device: nothing left of log5.log");
}

// No means no: the check has still ended, and nothing else was asked of the device.
TEST_F(CheckThatGivesWayTest, APressAnsweredNoLeavesTheDeviceAsItWas) {
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectDeleteOfFilesNotHere("log5.log", wxID_NO));
  EXPECT_TRUE(CheckEnded());
  for (const std::string& file : kFiles) EXPECT_TRUE(fs::exists(workspace.DevicePath(kFolder + file))) << file;
  AdbCall onDevice = SizesCall();
  onDevice.insert(onDevice.begin(), {"-s", "R58M12345"});
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{onDevice});
}

TEST_F(CheckThatGivesWayTest, AnotherRecordChosenMeanwhileIsChecked) {
  Choose(RecordChooser(), "log6.log");
  EXPECT_EQ(DeviceLineOnceSet(), "on the device: 0 files; 1 missing (g.txt)");
  EXPECT_TRUE(CheckEnded());
  EXPECT_EQ(Records().CheckOnDeviceButton()->GetLabel(), "Check on device");
}

}  // namespace
}  // namespace VordaTest
