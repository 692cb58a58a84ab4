// The operator's whole path, button by button, against the simulated device through the real adb.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace VordaTest {
namespace {

using OperatorPathTest = EndToEndTest;

const std::string kApp = "/sdcard/VordaARApp";

// The "ImageIndex" column of a frame table, in line order.
std::vector<int> ImageIndexes(const fs::path& table) {
  std::vector<int> indexes;
  std::ifstream in(table);
  std::string header;
  std::getline(in, header);
  std::vector<std::string> columns;
  std::stringstream fields(header);
  for (std::string field; std::getline(fields, field, ';');) columns.push_back(field);
  const auto column = std::find(columns.begin(), columns.end(), "ImageIndex") - columns.begin();
  for (std::string line; std::getline(in, line);) {
    std::stringstream lineFields(line);
    std::string field;
    for (long i = 0; i <= column; ++i) std::getline(lineFields, field, ';');
    indexes.push_back(std::stoi(field));
  }
  return indexes;
}

TEST_F(OperatorPathTest, ApplicationDocumentsAndAppData) {
  PutStorageFile("VordaARApp/Calibration.lua", "-- calibrated on the device\nscale = 1.02\n");
  ASSERT_NO_THROW(AttachDevice());

  // Install, then uninstall: the device's package list follows.
  workspace.PutWorkFile("VordaARApp.apk", "PK\x03\x04 manifest package=\"com.VordaARApp\" end");
  Press(Button("32-bit version"));
  EXPECT_EQ(device->Packages(), std::vector<std::string>{"com.VordaARApp"});
  EXPECT_FALSE(fs::exists(device->Storage() / "VordaARApp.apk")) << "the upload is removed";
  EXPECT_EQ(StatusLine(), "VordaARApp.apk installed on the device");
  Press(Button("Uninstall"));
  EXPECT_EQ(device->Packages(), std::vector<std::string>{});
  EXPECT_EQ(StatusLine(), "com.VordaARApp uninstalled from the device");
  // The package manager refuses a package that is not there; adb prints its answer on
  // standard output and ends with exit status 0 (a legacy device) or 1 (one with the shell
  // protocol): either way the refusal is what the operator is told.
  wxTEST_DIALOG(Press(Button("Uninstall")),
                ExpectError("Uninstalling com.VordaARApp failed: the device's package manager "
                            "refused.\n\nadb said:\nFailure [DELETE_FAILED_INTERNAL_ERROR]"));
  EXPECT_EQ(StatusLine(),
            "Uninstalling com.VordaARApp failed: the device's package manager refused.");

  // Fetch the device's calibration over a local default, then send the local one back changed.
  Press(Button("Create Default Calibration.lua"));
  wxTEST_DIALOG(Press(Button("Obtain Calibration.lua From Device")),
                ExpectQuestion("Calibration.lua already exist. Override?", wxID_YES));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("Calibration.lua")),
            "-- calibrated on the device\nscale = 1.02\n");
  workspace.PutWorkFile("Calibration.lua", "-- calibrated at the desk\nscale = 0.98\n");
  wxTEST_DIALOG(Press(Button("Copy Calibration.lua To Device")),
                ExpectQuestion("Override calibration located on device?", wxID_YES));
  EXPECT_EQ(ReadWholeFile(device->HostPath(kApp + "/Calibration.lua")),
            "-- calibrated at the desk\nscale = 0.98\n");

  // The default settings document arrives unchanged.
  Press(Button("Create Default Settings.lua"));
  Press(Button("Copy Settings.lua To Device"));
  const std::string settings = ReadWholeFile(workspace.WorkPath("Settings.lua"));
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(ReadWholeFile(device->HostPath(kApp + "/Settings.lua")), settings);

  // app_data goes into the application folder with its sub-folders, and goes away again.
  const std::string binary("\x00\x01\xfe\xff", 4);
  workspace.PutWorkFile("app_data/model.bin", binary);
  workspace.PutWorkFile("app_data/maps/room.map", "room\n");
  Press(Button("Copy App Data to Device"));
  EXPECT_EQ(ListTree(device->HostPath(kApp + "/app_data")),
            (std::vector<std::string>{"maps/", "maps/room.map", "model.bin"}));
  EXPECT_EQ(ReadWholeFile(device->HostPath(kApp + "/app_data/model.bin")), binary);
  Press(Button("Delete App Data from Device"));
  EXPECT_FALSE(fs::exists(device->HostPath(kApp + "/app_data")));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("app_data/maps/room.map")), "room\n");
  EXPECT_TRUE(fs::exists(device->HostPath(kApp + "/Settings.lua")));
}

TEST_F(OperatorPathTest, RecordFromTheDeviceToAVideo) {
  ASSERT_NO_THROW(AttachDevice({.simulatorArguments = {"--seed"}}));
  const fs::path description = device->HostPath(kApp + "/log1.log");
  const auto described = DescribedFiles(description);
  ASSERT_GE(described.size(), 8u) << "four sensor files and at least two video parts";

  Press(Button("Get All Records From Device"));
  EXPECT_EQ(SortedRecordItems(), (std::vector<std::string>{"log1.log", "log2.log", "log3.log"}));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/log1.log")), ReadWholeFile(description));

  Choose(RecordChooser(), "log1.log");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  for (const auto& [key, devicePath] : described) {
    SCOPED_TRACE(key + " " + devicePath);
    const fs::path local = workspace.WorkPath("data") / fs::path(devicePath).filename();
    ASSERT_TRUE(fs::exists(local));
    EXPECT_EQ(ReadWholeFile(local), ReadWholeFile(device->HostPath(devicePath)));
  }

  wxButton* merge = Button("Merge Current Record Data");
  Press(merge);
  ASSERT_TRUE(PumpEventsUntil([merge] { return merge->GetLabel() == "Merge Current Record Data"; }));
  const std::vector<int> indexes = ImageIndexes(workspace.WorkPath("data/supp1.supp"));
  ASSERT_FALSE(indexes.empty());
  EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
  EXPECT_EQ(indexes.back() - indexes.front() + 1, static_cast<int>(indexes.size()))
      << "every frame of every part, none twice";

  Press(Button("Convert Blob to BMP"));
  std::vector<std::string> frames;
  for (std::size_t i = 1; i <= indexes.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "img_%05zu.bmp", i);
    frames.push_back(name);
  }
  EXPECT_EQ(ListTree(workspace.WorkPath("imgs/imgs1")), frames);

  Press(Button("Convert BMP to MPEG"));
  EXPECT_EQ(CountedFrames(workspace.WorkPath("data/mpeg1.mpeg")),
            std::to_string(indexes.size()) + "\n");

  Press(Button("Delete directory with BMPs"));
  EXPECT_FALSE(fs::exists(workspace.WorkPath("imgs/imgs1")));

  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion("Are you sure to delete current record files from device?", wxID_YES));
  EXPECT_FALSE(fs::exists(description));
  for (const auto& [key, devicePath] : described) {
    SCOPED_TRACE(key + " " + devicePath);
    EXPECT_FALSE(fs::exists(device->HostPath(devicePath)));
    EXPECT_TRUE(fs::exists(workspace.WorkPath("data") / fs::path(devicePath).filename()));
  }
  EXPECT_TRUE(fs::exists(device->HostPath(kApp + "/log2.log")));
  EXPECT_TRUE(fs::exists(workspace.WorkPath("data/log1.log")));
}

// A recording may name its files as it likes: each arrives byte for byte under its own name
// and is deleted by it on the device. A name no command can carry whole (a CR in it) and a
// path adb could take for an option are named in the box, and the file stays on the device.
TEST_F(OperatorPathTest, DataFilesWithAnyNameComeAndGo) {
  const std::string folder = kApp + "/rec 1";
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"VideoBlobFile", "video (1).blob"},
      {"VideoBlobFile", "Aufnahme_\xc3\xbc.blob"},
      {"SuppVideoDataFile", "x'y.supp"},
      {"AccelerometerDataFile", "a&b.csv"},
  };
  const std::string withCarriageReturn = "Ka\rmera.csv";
  std::string description;
  for (const auto& [key, name] : kept) {
    description += key + " " + folder + "/" + name + "\n";
    // Bytes that any text handling on the way would change.
    PutStorageFile("VordaARApp/rec 1/" + name,
                   name + std::string("\0\r\n\xff\x80 end of ", 12) + name + "\r");
  }
  // Values the real adb would read as its own options ("adb pull -a ./data/-a" would pull the
  // relative device path ./data/-a into the working folder).
  description += "MagneticFieldDataFile -a\n";
  description += "GyroscopeDataFile -rf\n";
  description += "CameraDataFile " + folder + "/" + withCarriageReturn + "\n";
  PutStorageFile("VordaARApp/rec 1/" + withCarriageReturn, "camera\n");
  PutStorageFile("VordaARApp/log1.log", description);
  ASSERT_NO_THROW(AttachDevice());

  Press(Button("Get All Records From Device"));
  ASSERT_EQ(SortedRecordItems(), std::vector<std::string>{"log1.log"});
  Choose(RecordChooser(), "log1.log");

  const std::string optionLike =
      "\"-a\" was not used: a device path must start with \"/\"\n"
      "\"-rf\" was not used: a device path must start with \"/\"";
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectError("These record files were not obtained:\n\n" + optionLike + "\n" +
                            folder + "/Ka\\rmera.csv: not fetched: its name holds a line break "
                            "or a NUL byte"));
  std::vector<std::string> local = {"data/", "data/.origins", "data/.origins.lock", "data/log1.log"};
  for (const auto& [key, name] : kept) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/" + name)),
              ReadWholeFile(device->HostPath(folder + "/" + name)));
    local.push_back("data/" + name);
  }
  std::sort(local.begin(), local.end());
  EXPECT_EQ(ListTree(workspace.WorkPath()), local);

  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion("Are you sure to delete current record files from device?", wxID_YES),
                ExpectError("These record files could not be deleted from the device:\n\n" +
                            optionLike + "\n\"" + folder +
                            "/Ka\\rmera.csv\" was not used: a path may not hold a line break or a "
                            "NUL byte"));
  EXPECT_EQ(ListTree(device->HostPath(kApp)),
            (std::vector<std::string>{"rec 1/", "rec 1/" + withCarriageReturn}));
}

}  // namespace
}  // namespace VordaTest
