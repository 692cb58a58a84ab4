// A step that fails or is cancelled leaves the earlier result as it was, and records whose
// files share names never mix: through the real adb, ffmpeg and the simulated device.

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "bridge/adb_failure.h"
#include "e2e/e2e_support.h"
#include "sections/configurator_sections.h"
#include "sections/records_section.h"
#include "support/file_size_limit.h"

namespace fs = std::filesystem;

namespace VordaTest {
namespace {

using EarlierResultsTest = EndToEndTest;

// Every file below `folder` with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : ListTree(folder)) contents[name] = ReadWholeFile(folder / name);
  return contents;
}

std::string LittleEndian64(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

TEST_F(EarlierResultsTest, ACancelledEncodeLeavesTheEarlierFilm) {
  ASSERT_NO_THROW(AttachDevice({.simulatorArguments = {"--seed"}}));
  FramesOfTheFirstRecord();
  Press(Button("Convert BMP to MPEG"));
  const std::string film = ReadWholeFile(workspace.WorkPath("data/mpeg1.mpeg"));
  ASSERT_FALSE(film.empty());

  // ffmpeg reads its input in real time at two frames a second: six seconds of encoding.
  const std::vector<wxTextCtrl*> fields = VideoFields();
  ASSERT_EQ(fields.size(), 3u);
  fields[1]->SetValue("-re -framerate 2");
  wxButton* encode = Button("Convert BMP to MPEG");
  Click(encode);
  ASSERT_TRUE(PumpEventsUntil([encode] { return encode->GetLabel().StartsWith("Encoding "); }));
  // ffmpeg has begun the new film under the film's name.
  ASSERT_TRUE(PumpEventsUntil([this] { return fs::exists(workspace.WorkPath("data/mpeg1.mpeg")); }));
  wxTEST_DIALOG({ Click(encode); WaitForJobs(); },
                ExpectInformation("Encoding the video was cancelled."));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/mpeg1.mpeg")), film);
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/.mpeg1.mpeg.earlier")));
}

// The disk fills while the record is merged again: the pair of the first merge stays whole.
TEST_F(EarlierResultsTest, AMergeAgainOnAFullDiskLeavesTheEarlierPair) {
  ASSERT_NO_THROW(AttachDevice({.simulatorArguments = {"--seed"}}));
  FramesOfTheFirstRecord();
  const std::string blob = ReadWholeFile(workspace.WorkPath("data/blob1.blob"));
  const std::string supp = ReadWholeFile(workspace.WorkPath("data/supp1.supp"));
  ASSERT_GT(blob.size(), 4096u);
  {
    const FileSizeLimit fullDisk(4096);
    wxTEST_DIALOG(Press(Button("Merge Current Record Data")),
                  ExpectError("Cannot write the merged files ./data/blob1.blob and "
                              "./data/supp1.supp: File too large; the earlier merged files were "
                              "kept"));
  }
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/blob1.blob")), blob);
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/supp1.supp")), supp);
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/.blob1.blob.earlier")));
  // The frames written from the first pair still belong to the record.
  Press(Button("Convert BMP to MPEG"));
  EXPECT_TRUE(fs::exists(workspace.WorkPath("data/mpeg1.mpeg")));
}

// The cable is pulled while the record is fetched again: every file fetched before stays.
TEST_F(EarlierResultsTest, AnUnpluggedPullLeavesTheRecordAsItWas) {
  ASSERT_NO_THROW(AttachDevice({.simulatorArguments = {"--seed", "--throttle", "4096"}}));
  Press(Button("Get All Records From Device"));
  Choose(RecordChooser(), "log1.log");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  const std::map<std::string, std::string> before = Contents(workspace.WorkPath("data"));
  ASSERT_GE(before.size(), 9u);

  // The first video part has grown on the device: 64 MiB take a quarter of a minute.
  const auto described = DescribedFiles(device->HostPath("/sdcard/VordaARApp/log1.log"));
  std::string firstPart;
  for (const auto& [key, path] : described)
    if (key == "VideoBlobFile" && firstPart.empty()) firstPart = path;
  ASSERT_FALSE(firstPart.empty());
  fs::resize_file(device->HostPath(firstPart), 64u << 20);

  wxButton* obtain = Button("Obtain Current Record Data");
  Click(obtain);
  ASSERT_TRUE(PumpEventsUntil([obtain] {
    const std::string label = obtain->GetLabel().utf8_string();
    return label.find(" MB,") != std::string::npos && !label.ends_with(" 0 MB, press to cancel");
  })) << obtain->GetLabel().utf8_string();
  device->Disappear();
  // adb loses the device in the middle of the part, or finds it offline or gone in its next run.
  const std::vector<std::string> gone = {
      Vorda::DescribeAdbCause(Vorda::AdbCause::ConnectionLost),
      Vorda::DescribeAdbCause(Vorda::AdbCause::Offline),
      Vorda::DescribeAdbCause(Vorda::AdbCause::NoDevice)};
  wxTEST_DIALOG(WaitForJobs(), ExpectErrorHolding("", gone));
  EXPECT_EQ(Contents(workspace.WorkPath("data")), before);
}

TEST_F(EarlierResultsTest, ACancelledFetchOfTheCalibrationLeavesTheLocalOne) {
  const std::string mine = "-- measured on this desk\n";
  workspace.PutWorkFile("Calibration.lua", mine);
  PutStorageFile("VordaARApp/Calibration.lua", "");
  fs::resize_file(deviceFolder.Path() / "storage" / "VordaARApp" / "Calibration.lua", 64u << 20);
  ASSERT_NO_THROW(AttachDevice({.simulatorArguments = {"--throttle", "2048"}}));
  wxButton* obtain = Button("Obtain Calibration.lua From Device");

  wxTEST_DIALOG(Click(obtain), ExpectQuestion("Calibration.lua already exist. Override?", wxID_YES));
  ASSERT_TRUE(PumpEventsUntil([obtain] {
    const std::string label = obtain->GetLabel().utf8_string();
    return label.find(" MB,") != std::string::npos && !label.ends_with(" 0 MB, press to cancel");
  })) << obtain->GetLabel().utf8_string();
  wxTEST_DIALOG({ Click(obtain); WaitForJobs(); },
                ExpectInformation("Obtaining Calibration.lua from the device was cancelled."));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("Calibration.lua")), mine);
  EXPECT_FALSE(fs::exists(workspace.WorkPath(".Calibration.lua.earlier")));
}

// Two records whose folders on the device hold files of the same names.
class RecordsApartTest : public EndToEndTest {
protected:
  // A record with one video part of two frames whose bytes name the record and `device`, in
  // the storage folder of a device.
  static void PutRecord(const fs::path& storage, const std::string& id, const std::string& folder,
                        const std::string& device = "") {
    const std::string base = "VordaARApp/" + folder + "/";
    std::string blob;
    std::string supp = "Time;ImageIndex;ImageOffset\n";
    for (int i = 0; i < 2; ++i) {
      const std::string frame = device + folder + " frame " + std::to_string(i);
      supp += std::to_string(i) + ";" + std::to_string(i) + ";" + std::to_string(blob.size()) + "\n";
      blob += LittleEndian64(frame.size()) + frame;
    }
    WriteWholeFile(storage / (base + "video_0.blob"), blob);
    WriteWholeFile(storage / (base + "supp_0.supp"), supp);
    WriteWholeFile(storage / ("VordaARApp/log" + id + ".log"),
                   "VideoBlobFile /sdcard/" + base + "video_0.blob\nSuppVideoDataFile /sdcard/" +
                       base + "supp_0.supp\n");
  }
  void PutRecord(const std::string& id, const std::string& folder) const {
    PutRecord(deviceFolder.Path() / "storage", id, folder);
  }
};

TEST_F(RecordsApartTest, AMergeTakesOnlyTheChosenRecordsOwnFiles) {
  PutRecord("1", "recA");
  PutRecord("2", "recB");
  ASSERT_NO_THROW(AttachDevice());
  const std::string serial = device->Serial();
  // Every file is then noted with the device it came from, by its own serial number.
  const std::string named = device->SerialNumber();
  ASSERT_TRUE(PumpEventsUntil([&] { return WindowDeviceLine().ChosenDevice() == serial; }));
  Press(Button("Get All Records From Device"));
  Choose(RecordChooser(), "log1.log");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  const std::string recA = ReadWholeFile(workspace.WorkPath("data/video_0.blob"));

  // Fetching the other record would replace the first one's files: it asks, and No keeps them.
  Choose(RecordChooser(), "log2.log");
  const std::string question =
      "Obtaining log2.log replaces files of other records in the data folder:\n"
      "video_0.blob came from /sdcard/VordaARApp/recA/video_0.blob on " + named +
      " (record log1.log)\n"
      "supp_0.supp came from /sdcard/VordaARApp/recA/supp_0.supp on " + named +
      " (record log1.log)\n\nReplace them?";
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")), ExpectQuestion(question, wxID_NO));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/video_0.blob")), recA);
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")), ExpectQuestion(question, wxID_YES),
                ExpectInformation("All record data obtained"));

  // The first record's merge now finds the second one's files under its names, and stops.
  Choose(RecordChooser(), "log1.log");
  wxTEST_DIALOG(
      Press(Button("Merge Current Record Data")),
      ExpectError("The merge needs the files of log1.log, but these files in the data folder are "
                  "not the ones it names:\n"
                  "video_0.blob came from /sdcard/VordaARApp/recB/video_0.blob on " + named +
                  " (record log2.log)\n"
                  "supp_0.supp came from /sdcard/VordaARApp/recB/supp_0.supp on " + named +
                  " (record log2.log)\n\n\"Obtain Current Record Data\" fetches them."));
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/blob1.blob")));

  // Fetched again, they are its own, and the merge holds its frames alone.
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectQuestion("Obtaining log1.log replaces files of other records in the data "
                               "folder:\n"
                               "video_0.blob came from /sdcard/VordaARApp/recB/video_0.blob on " +
                                   named + " (record log2.log)\n"
                               "supp_0.supp came from /sdcard/VordaARApp/recB/supp_0.supp on " +
                                   named + " (record log2.log)\n\nReplace them?",
                               wxID_YES),
                ExpectInformation("All record data obtained"));
  Press(Button("Merge Current Record Data"));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/blob1.blob")), recA);

  // The frames written for the first record are not the second one's film.
  Press(Button("Convert Blob to BMP"));
  Choose(RecordChooser(), "log2.log");
  const std::vector<wxTextCtrl*> fields = VideoFields();
  ASSERT_EQ(fields.size(), 3u);
  fields[0]->SetValue("./imgs/imgs1/img_%05d.bmp");
  wxTEST_DIALOG(Press(Button("Convert BMP to MPEG")),
                ExpectError("The film needs the frames of log2.log, but the frames of "
                            "./imgs/imgs1/img_%05d.bmp were written for /sdcard/VordaARApp/log1.log on " +
                            named + " (record log1.log).\n\n\"Convert Blob to BMP\" writes them "
                            "for this record."));
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/mpeg2.mpeg")));
}

// Two devices, a headset and a phone, each with a log1.log.
class TwoDevicesTest : public RecordsApartTest {
protected:
  void AttachBoth(const std::string& phoneFolder) {
    PutRecord(deviceFolder.Path() / "storage", "1", "rec", "headset ");
    PutRecord(secondFolder.Path() / "storage", "1", phoneFolder, "phone ");
    const auto model = [](const std::string& name) {
      SimulatedDevice::Options options;
      options.model = name;
      return options;
    };
    ASSERT_NO_THROW(AttachDevice(model("Headset")));
    ASSERT_NO_THROW(phone = device->AttachAnother(secondFolder.Path(), model("Phone")));
    headsetNumber = device->SerialNumber();
    headsetItem = device->Serial() + " (Headset), ready";
    phoneItem = phone->Serial() + " (Phone), ready";
    ASSERT_TRUE(PumpEventsUntil([&] {
      const std::vector<std::string> items = DeviceItems();
      return std::find(items.begin(), items.end(), phoneItem) != items.end() &&
             std::find(items.begin(), items.end(), headsetItem) != items.end();
    }));
    PickDevice(headsetItem);
    Press(Button("Get All Records From Device"));
    Choose(RecordChooser(), "log1.log");
    wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                  ExpectInformation("All record data obtained"));
    headsetDescription = ReadWholeFile(workspace.WorkPath("data/log1.log"));
    PickDevice(phoneItem);
  }

  TemporaryFolder secondFolder;
  std::unique_ptr<SimulatedDevice> phone;
  std::string headsetNumber;
  std::string headsetItem;
  std::string phoneItem;
  std::string headsetDescription;
};

// The same description from both: nothing is kept twice, and the headset's files are not
// merged under the phone's description.
TEST_F(TwoDevicesTest, ADescriptionOfTheSameContentIsNotKeptTwice) {
  ASSERT_NO_FATAL_FAILURE(AttachBoth("rec"));
  Press(Button("Get All Records From Device"));
  EXPECT_EQ(SortedRecordItems(), std::vector<std::string>{"log1.log"});
  EXPECT_EQ(ListTree(workspace.WorkPath("data")),
            (std::vector<std::string>{".origins", ".origins.lock", "log1.log", "supp_0.supp",
                                      "video_0.blob"}));
  Choose(RecordChooser(), "log1.log");
  wxTEST_DIALOG(Press(Button("Merge Current Record Data")),
                ExpectErrorHolding("The merge needs the files of log1.log, but these files in the "
                                   "data folder are not the ones it names:\nvideo_0.blob came from "
                                   "/sdcard/VordaARApp/rec/video_0.blob on " + headsetNumber,
                                   {"\"Obtain Current Record Data\" fetches them."}));
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/blob1.blob")));
}

// Another description under the same name: the headset's is kept where the chooser lists it,
// the box says where, and it is still the record of the headset's files fetched before.
TEST_F(TwoDevicesTest, AReplacedDescriptionIsKeptAndStaysItsFilesRecord) {
  ASSERT_NO_FATAL_FAILURE(AttachBoth("recP"));
  const std::string kept = "log1_from-" + headsetNumber + ".log";
  wxTEST_DIALOG(Press(Button("Get All Records From Device")),
                ExpectInformation("These descriptions replaced ones fetched earlier from "
                                  "elsewhere, which are kept beside them in the record chooser:\n"
                                  "log1.log (was /sdcard/VordaARApp/log1.log on " +
                                  headsetNumber + " (record log1.log)), kept as " + kept));
  EXPECT_EQ(SortedRecordItems(), (std::vector<std::string>{"log1.log", kept}));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/" + kept)), headsetDescription);
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/log1.log")),
            ReadWholeFile(phone->HostPath("/sdcard/VordaARApp/log1.log")));

  // The headset's files fetched before are still the kept description's own.
  Choose(RecordChooser(), kept);
  wxStaticText* details = WindowConfigurator().Sections().records.DetailsText();
  const auto shown = [details] { return details->GetLabel().utf8_string(); };
  EXPECT_TRUE(PumpEventsUntil([&] { return shown().find("here: all 2 files") != std::string::npos; }))
      << shown();
  // And it is a record of its own for the video steps, named after its own identifier.
  Press(Button("Merge Current Record Data"));
  EXPECT_EQ(StatusLine().rfind("Merged ", 0), 0u) << StatusLine();
  EXPECT_FALSE(ReadWholeFile(workspace.WorkPath("data/blob1_from-" + headsetNumber + ".blob")).empty());
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/blob1.blob")));

  // A second fetch from the phone keeps nothing more: its description is here as it arrived.
  Press(Button("Get All Records From Device"));
  EXPECT_EQ(SortedRecordItems(), (std::vector<std::string>{"log1.log", kept}));
}

}  // namespace
}  // namespace VordaTest
