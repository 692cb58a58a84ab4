#include "e2e/e2e_support.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

#include <wx/app.h>
#include <wx/weakref.h>

#include "app/configurator_app.h"
#include "platform/process.h"

#ifndef VORDA_BLOB2BMP
#error "VORDA_BLOB2BMP must name the blob2bmp program"
#endif

namespace fs = std::filesystem;

namespace VordaTest {

void EndToEndTest::SetUp() {
  // The watcher must not meet the real adb before the device's private server exists: it
  // would start the user's own server.
  WindowDeviceLine().StopWatching();
  workspace.LinkTool("platform-tools/adb", FindOnPath("adb"));
  workspace.LinkTool("ffmpeg", FindOnPath("ffmpeg"));
  workspace.LinkTool("blob2bmp", VORDA_BLOB2BMP);
  Press(Button("Update List"));  // the window shows this test's (empty) data folder
}

bool EndToEndTest::LegacyDevice() {
  const char* kind = std::getenv("VORDA_E2E_DEVICE");
  return kind && std::string_view(kind) == "legacy";
}

void EndToEndTest::AttachDevice(const SimulatedDevice::Options& options) {
  SimulatedDevice::Options ofKind = options;
  ofKind.legacy = LegacyDevice();
  device = std::make_unique<SimulatedDevice>(deviceFolder.Path(), ofKind);
  // From now on the window's adb is the real one on the device's private server.
  WindowDeviceLine().Watch();
}

std::vector<std::string> EndToEndTest::DeviceLog() const {
  std::vector<std::string> log = device->Log();
  for (std::string& line : log) {
    if (line.starts_with("service shell,")) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) line = "service shell" + line.substr(colon);
    }
    for (const auto& [v2, v1] : {std::pair{"sync STA2 ", "sync STAT "},
                                 std::pair{"sync LST2 ", "sync STAT "},
                                 std::pair{"sync LIS2 ", "sync LIST "}})
      if (line.starts_with(v2)) line = v1 + line.substr(10);
  }
  return log;
}

std::string EndToEndTest::MissingRemoteLine(const std::string& devicePath) {
  if (LegacyDevice()) return "adb: error: remote object '" + devicePath + "' does not exist";
  return "adb: error: failed to stat remote object '" + devicePath +
         "': No such file or directory";
}

// The watcher's adb would start a new server on the private port once the device's server is
// gone: it stops first.
EndToEndTest::~EndToEndTest() { WindowDeviceLine().StopWatching(); }

void EndToEndTest::PutStorageFile(const std::string& relative, const std::string& bytes) const {
  WriteWholeFile(deviceFolder.Path() / "storage" / relative, bytes);
}

bool EndToEndTest::CloseMainWindow() {
  wxWeakRef<wxFrame> frame(MainFrame());
  if (!frame) return false;
  frame->Close();
  // wx destroys a closed window when it is next idle, as the event loop would let it be.
  const bool gone = PumpEventsUntil([&frame] {
    wxTheApp->ProcessIdle();
    return !frame;
  });
  EXPECT_TRUE(gone) << "the closed window stays";
  return gone;
}

void EndToEndTest::OpenMainWindowAgain() {
  static_cast<Vorda::VordaARAppConfiguratorApp*>(wxTheApp)->OpenMainWindow();
  wxTheApp->ProcessPendingEvents();
}

std::vector<wxTextCtrl*> EndToEndTest::VideoFields() {
  std::vector<wxTextCtrl*> fields = FindAll<wxTextCtrl>(MainPanel());
  std::erase_if(fields, [](wxTextCtrl* field) { return field->GetParent() != MainPanel(); });
  EXPECT_EQ(fields.size(), 3u);
  return fields;
}

void EndToEndTest::FramesOfTheFirstRecord(const wxString& framePattern) {
  Press(Button("Get All Records From Device"));
  Choose(RecordChooser(), "log1.log");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  Press(Button("Merge Current Record Data"));
  if (!framePattern.empty()) VideoFields().at(0)->SetValue(framePattern);
  Press(Button("Convert Blob to BMP"));
}

std::string CountedFrames(const fs::path& video) {
  Vorda::Platform::RunOptions options;
  options.captureOutput = true;
  return Vorda::Platform::RunTool(
             {FindOnPath("ffprobe").string(), "-v", "error", "-count_frames", "-select_streams",
              "v:0", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", video.string()},
             options)
      .output;
}

std::vector<std::pair<std::string, std::string>> DescribedFiles(const fs::path& file) {
  std::vector<std::pair<std::string, std::string>> files;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string key = line.substr(0, blank);
    if (key.ends_with("File")) files.emplace_back(key, line.substr(blank + 1));
  }
  return files;
}

}  // namespace VordaTest
