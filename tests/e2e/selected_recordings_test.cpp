// The buttons under the list "Recordings" with the real tools: several rows selected in the
// real window, their recordings fetched through the real adb from the simulated device, filmed
// by blob2bmp and ffmpeg, and freed on the device, as the operator does it.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include "e2e/e2e_support.h"
#include "sections/configurator_sections.h"
#include "sections/recordings_list.h"
#include "store/record_store.h"
#include "support/jpeg_blob.h"

namespace fs = std::filesystem;

namespace VordaTest {
namespace {

const std::string kApp = "/sdcard/VordaARApp";

// A recording as the app leaves it on the device: its frames spread over its video parts by
// index (part k holds the frames whose index leaves k over), every part named by its
// description. With lastPartMissing the description names a last part the device does not
// hold.
struct DeviceRecording {
  std::string id;
  int frames = 0;
  int parts = 1;
  bool lastPartMissing = false;

  std::string Description() const { return "log" + id + ".log"; }
  // Below $EXTERNAL_STORAGE: "VordaARApp/r3/v3_1.blob".
  std::string PartFile(int part, const std::string& extension) const {
    return "VordaARApp/r" + id + "/v" + id + "_" + std::to_string(part) + "." + extension;
  }
  // The files the device holds of it, below $EXTERNAL_STORAGE, sorted.
  std::vector<std::string> FilesOnDevice() const {
    std::vector<std::string> files = {"VordaARApp/" + Description()};
    for (int part = 0; part < parts; ++part) {
      if (lastPartMissing && part == parts - 1) continue;
      files.push_back(PartFile(part, "blob"));
      files.push_back(PartFile(part, "supp"));
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};

// The recordings of "Film Selected" and "Free Selected on Device": log3 names a part the device
// does not hold, so it cannot be filmed, and the others can.
const DeviceRecording kRecordings[] = {{"1", 5, 2}, {"2", 3, 1}, {"3", 4, 2, true}};

Vorda::RecordingsList* List() { return WindowConfigurator().Sections().recordings.List(); }

// What the list's column "State" says of a recording; empty when it has no row.
std::string StateOf(const std::string& description) {
  const long item = List()->ItemOf(description);
  return item < 0 ? std::string() : List()->GetItemText(item, 4).utf8_string();
}

// Waits, the window running, until the rows of these recordings say `state`.
void ExpectStates(const std::vector<std::string>& descriptions, const std::string& state) {
  const bool shown = PumpEventsUntil([&] {
    return std::all_of(descriptions.begin(), descriptions.end(),
                       [&](const std::string& description) { return StateOf(description) == state; });
  });
  for (const std::string& description : descriptions)
    EXPECT_TRUE(shown) << description << " says \"" << StateOf(description) << "\", not \""
                       << state << "\"";
}

// The button under the list, as the window's rule sets it for the rows selected now.
wxButton* ListButton(const char* label) {
  wxButton* button = FindButton(List()->GetParent(), label);
  if (button != nullptr) button->UpdateWindowUI();
  return button;
}

// Ctrl+A in the list, as the operator selects every row.
void SelectAllRows() {
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = 'A';
  key.SetControlDown(true);
  key.SetEventObject(List());
  List()->GetEventHandler()->ProcessEvent(key);
}

// Handles the window's events until done() holds, for work with the real tools, which takes
// longer on a loaded machine than one round of PumpEventsUntil allows.
bool PumpEventsLongUntil(const std::function<bool()>& done) {
  for (int round = 0; round < 6; ++round)
    if (PumpEventsUntil(done)) return true;
  return false;
}

std::uint64_t NodeOf(const fs::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_ino) : 0;
}

// The entries of the simulator's log that start with `start`, that start cut off.
std::vector<std::string> LogEntries(const std::vector<std::string>& log, const std::string& start) {
  std::vector<std::string> entries;
  for (const std::string& line : log)
    if (line.starts_with(start)) entries.push_back(line.substr(start.size()));
  return entries;
}

class SelectedRecordingsTest : public EndToEndTest {
protected:
  static SimulatedDevice::Options Pixel7() {
    SimulatedDevice::Options options;
    options.model = "Pixel 7";
    return options;
  }

  void PutRecording(const DeviceRecording& recording) const {
    std::string description;
    for (int part = 0; part < recording.parts; ++part) {
      std::vector<TimedFrame> frames;
      for (int index = part; index < recording.frames; index += recording.parts)
        frames.push_back({index, 1000 + 33 * index,
                          MakeJpeg(32, 32, std::stoi(recording.id) * 100 + index)});
      const VideoPart files = MakeVideoPart(frames);
      const std::string blob = recording.PartFile(part, "blob");
      const std::string supp = recording.PartFile(part, "supp");
      description += "VideoBlobFile /sdcard/" + blob + "\nSuppVideoDataFile /sdcard/" + supp + "\n";
      if (recording.lastPartMissing && part == recording.parts - 1) continue;
      PutStorageFile(blob, files.blob);
      PutStorageFile(supp, files.supp);
    }
    PutStorageFile("VordaARApp/" + recording.Description(), description);
  }

  // The recordings on the device, the device chosen by the window, and their descriptions
  // fetched and listed.
  void AttachAndListRecordings() {
    for (const DeviceRecording& recording : kRecordings) PutRecording(recording);
    ASSERT_NO_THROW(AttachDevice(Pixel7()));
    ASSERT_TRUE(DeviceChosen());
    Press(Button("Get All Records From Device"));
    ASSERT_TRUE(PumpEventsUntil([] { return List()->GetItemCount() == 3; }));
  }

  // The window's device line has chosen the device by itself (adb may take a few seconds to
  // list it as ready).
  static bool DeviceChosen() {
    if (PumpEventsLongUntil([] { return WindowDeviceLine().ChosenDeviceReady(); })) return true;
    ADD_FAILURE() << "no device chosen: " << ::testing::PrintToString(DeviceItems());
    return false;
  }

  static void SelectTheThreeRows() {
    SelectAllRows();
    ASSERT_EQ(List()->SelectedDescriptions(),
              (std::vector<std::string>{"log1.log", "log2.log", "log3.log"}));
  }

  // Every file on the device's storage, below it, sorted; folders left out.
  std::vector<std::string> StorageFiles() const {
    std::vector<std::string> files;
    for (const std::string& entry : ListTree(device->Storage()))
      if (!entry.ends_with("/")) files.push_back(entry);
    return files;
  }

  fs::path Film(const std::string& id) const { return workspace.WorkPath("data/mpeg" + id + ".mpeg"); }
};

// The box at the end of the films of the three: log3 is named with the cause, adb's words
// about each part the device does not hold, and the others are not named at all.
ExpectMessage ExpectLog3NotFilmed() {
  const std::string start =
      "Not every selected recording was filmed:\n\nlog3.log: The film was not made: these "
      "video parts were not obtained:\n\n";
  return ExpectMessage(
      wxString::FromUTF8("\"" + start + "…\" naming v3_1.blob and v3_1.supp alone"),
      [start](const std::string& text) {
        const std::string rest = text.substr(std::min(text.size(), start.size()));
        return text.starts_with(start) && rest.find(kApp + "/r3/v3_1.blob") != std::string::npos &&
               rest.find(kApp + "/r3/v3_1.supp") != std::string::npos &&
               rest.find("v3_0") == std::string::npos && rest.find("log1") == std::string::npos &&
               rest.find("log2") == std::string::npos;
      },
      wxICON_ERROR);
}

TEST_F(SelectedRecordingsTest, FilmSelectedMakesEveryFilmItCanAndNamesTheRecordingItCannot) {
  AttachAndListRecordings();
  SelectTheThreeRows();
  wxTEST_DIALOG(Press(ListButton("Film Selected")), ExpectLog3NotFilmed());

  const Vorda::RecordStore store("./data");
  for (const DeviceRecording& recording : {kRecordings[0], kRecordings[1]}) {
    SCOPED_TRACE(recording.Description());
    EXPECT_EQ(CountedFrames(Film(recording.id)), std::to_string(recording.frames) + "\n");
    const std::optional<Vorda::FilmStanding> film = store.FilmOf(recording.Description());
    ASSERT_TRUE(film);
    EXPECT_TRUE(film->Checked());
    EXPECT_EQ(film->note.counted, static_cast<std::uint64_t>(recording.frames));
  }
  EXPECT_FALSE(fs::exists(Film("3")));
  EXPECT_FALSE(store.FilmOf("log3.log"));
  ExpectStates({"log1.log", "log2.log"}, "film checked");
  // The part the device holds came; the film did not.
  EXPECT_EQ(StateOf("log3.log"), "here 2 of 4 files");
}

// Only what the store lets go is deleted, after one question that names what goes, what stays
// and why; No, the default, deletes nothing.
TEST_F(SelectedRecordingsTest, FreeSelectedDeletesOnlyTheFilmedRecordingsOnTheDevice) {
  AttachAndListRecordings();
  SelectTheThreeRows();
  wxTEST_DIALOG(Press(ListButton("Film Selected")), ExpectLog3NotFilmed());
  // The films took nothing away from the device.
  std::vector<std::string> everything;
  for (const DeviceRecording& recording : kRecordings)
    for (const std::string& file : recording.FilesOnDevice()) everything.push_back(file);
  std::sort(everything.begin(), everything.end());
  ASSERT_EQ(StorageFiles(), everything);

  const std::string question =
      "Delete on the device every file of these recordings? Their films are checked and this "
      "computer holds each of their files whole:\nlog1.log\nlog2.log\n\nThese stay on the "
      "device:\nlog3.log: the film is not checked\nlog3.log: v3_1.blob is missing\n"
      "log3.log: v3_1.supp is missing";
  wxTEST_DIALOG(Press(ListButton("Free Selected on Device")), ExpectQuestion(question, wxID_NO));
  EXPECT_EQ(StorageFiles(), everything);
  EXPECT_EQ(LogEntries(DeviceLog(), "service shell:rm"), std::vector<std::string>{});

  wxTEST_DIALOG(Press(ListButton("Free Selected on Device")), ExpectQuestion(question, wxID_YES),
                ExpectInformation("2 recordings freed on the device"));
  EXPECT_EQ(StorageFiles(), kRecordings[2].FilesOnDevice());
  ExpectStates({"log1.log", "log2.log"}, "freed on the device");
  EXPECT_EQ(StateOf("log3.log"), "here 2 of 4 files");
}

// A batch of films cut short by closing the window is taken up where it ended by a new window
// over the same folder: a film checked before the close is not made again.
TEST_F(SelectedRecordingsTest, FilmSelectedAfterTheWindowClosedMidwayMakesOnlyTheMissingFilms) {
  // Three recordings that can all be filmed.
  const DeviceRecording recordings[] = {{"1", 5, 2}, {"2", 3, 1}, {"3", 4, 2}};
  for (const DeviceRecording& recording : recordings) PutRecording(recording);
  // The real blob2bmp, which, for log2, waits until the gate opens: the window is closed while
  // log2's film is under way, however fast the films of these few frames are made. Each run
  // is written down.
  const fs::path gate = workspace.Root() / "gate";
  fs::create_directories(gate);
  workspace.PutScriptTool(
      "blob2bmp", "echo \"$*\" >> '" + (gate / "runs").string() + "'\n"
                  "case \" $* \" in *' ./data/v2_0.blob '*)\n"
                  "  : > '" + (gate / "waiting").string() + "'\n"
                  "  while [ ! -e '" + (gate / "open").string() + "' ]; do sleep 0.05; done\n"
                  "esac\n"
                  "exec '" VORDA_BLOB2BMP "' \"$@\"\n");
  ASSERT_NO_THROW(AttachDevice(Pixel7()));
  ASSERT_TRUE(DeviceChosen());
  Press(Button("Get All Records From Device"));
  ASSERT_TRUE(PumpEventsUntil([] { return List()->GetItemCount() == 3; }));
  SelectTheThreeRows();

  Click(ListButton("Film Selected"));
  // log1's film is written and noted as checked, and log2's has begun.
  const bool underWay = PumpEventsLongUntil([&] {
    const std::optional<Vorda::FilmStanding> film = Vorda::RecordStore("./data").FilmOf("log1.log");
    return fs::exists(Film("1")) && film && film->Checked() && fs::exists(gate / "waiting");
  });
  if (!underWay) {
    // The films end, so that no job outlives the test.
    WriteWholeFile(gate / "open", "");
    WaitForJobs();
  }
  ASSERT_TRUE(underWay) << "log1's film was not checked, or log2's did not begin";
  ASSERT_TRUE(CloseMainWindow());
  EXPECT_FALSE(fs::exists(Film("2"))) << "the film under way when the window closed";
  EXPECT_FALSE(fs::exists(Film("3")));
  const std::string firstFilm = ReadWholeFile(Film("1"));
  const std::uint64_t firstNode = NodeOf(Film("1"));
  EXPECT_FALSE(firstFilm.empty());
  WriteWholeFile(gate / "open", "");
  fs::remove(gate / "runs");
  // Nothing fatal before this: the tests after this one need a window.
  OpenMainWindowAgain();
  ASSERT_TRUE(DeviceChosen());
  ASSERT_TRUE(PumpEventsUntil([] { return List()->GetItemCount() == 3; }));
  ExpectStates({"log1.log"}, "film checked");
  SelectTheThreeRows();
  wxTEST_DIALOG(Press(ListButton("Film Selected")),
                ExpectInformation("The films of 2 recordings were made and checked"));

  EXPECT_EQ(NodeOf(Film("1")), firstNode);
  EXPECT_EQ(ReadWholeFile(Film("1")), firstFilm);
  // blob2bmp read log2's and log3's parts, for the size and then the pictures, and nothing
  // of log1.
  EXPECT_EQ(ReadWholeFile(gate / "runs"),
            "--yuv-size --parts ./data/v2_0.blob ./data/v2_0.supp\n"
            "--yuv-stream --parts ./data/v2_0.blob ./data/v2_0.supp\n"
            "--yuv-size --parts ./data/v3_0.blob ./data/v3_0.supp ./data/v3_1.blob "
            "./data/v3_1.supp\n"
            "--yuv-stream --parts ./data/v3_0.blob ./data/v3_0.supp ./data/v3_1.blob "
            "./data/v3_1.supp\n");
  const Vorda::RecordStore store("./data");
  for (const DeviceRecording& recording : recordings) {
    SCOPED_TRACE(recording.Description());
    EXPECT_EQ(CountedFrames(Film(recording.id)), std::to_string(recording.frames) + "\n");
    const std::optional<Vorda::FilmStanding> film = store.FilmOf(recording.Description());
    ASSERT_TRUE(film);
    EXPECT_TRUE(film->Checked());
  }
  ExpectStates({"log1.log", "log2.log", "log3.log"}, "film checked");
}

// "Obtain Selected" fetches, in one adb run, every file of the selection that is not here whole:
// a file cut short since it arrived is fetched again after the question, a whole one is not.
TEST_F(SelectedRecordingsTest, ObtainSelectedFetchesWhatIsNotHereWholeInOneRun) {
  AttachAndListRecordings();
  Choose(RecordChooser(), "log1.log");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  const std::string wholeTable = ReadWholeFile(workspace.WorkPath("data/v1_1.supp"));
  WriteWholeFile(workspace.WorkPath("data/v1_1.supp"), wholeTable.substr(0, 10));
  const std::size_t logBefore = DeviceLog().size();

  SelectTheThreeRows();
  wxTEST_DIALOG(
      Press(ListButton("Obtain Selected")),
      ExpectQuestion("Obtaining the selected recordings replaces files of their own that "
                     "changed since they arrived:\nlog1.log: v1_1.supp is 10 bytes, " +
                         std::to_string(wholeTable.size()) + " when it arrived\n\nReplace them?",
                     wxID_YES),
      ExpectMessage(
          "a box naming log3's parts that did not come",
          [](const std::string& text) {
            return text.starts_with("Not all data of the selected recordings was obtained:\n"
                                    "log3.log: v3_1.blob, v3_1.supp\n\n");
          },
          wxICON_ERROR));

  std::vector<std::string> log = DeviceLog();
  log.erase(log.begin(), log.begin() + static_cast<long>(logBefore));
  EXPECT_EQ(LogEntries(log, "service sync:").size(), 1u) << "one adb pull";
  const std::vector<std::string> received = LogEntries(log, "sync RECV ");
  EXPECT_EQ(std::set<std::string>(received.begin(), received.end()),
            (std::set<std::string>{kApp + "/r1/v1_1.supp", kApp + "/r2/v2_0.blob",
                                   kApp + "/r2/v2_0.supp", kApp + "/r3/v3_0.blob",
                                   kApp + "/r3/v3_0.supp"}));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/v1_1.supp")), wholeTable);
  for (const char* part : {"r2/v2_0.blob", "r3/v3_0.supp"})
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath(std::string("data/") + fs::path(part).filename().string())),
              ReadWholeFile(device->HostPath(kApp + "/" + part)))
        << part;
  ExpectStates({"log1.log", "log2.log"}, "here");
  EXPECT_EQ(StateOf("log3.log"), "here 2 of 4 files");
}

}  // namespace
}  // namespace VordaTest
