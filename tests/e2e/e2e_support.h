#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>

#include "support/simulated_device.h"
#include "support/temporary_folder.h"
#include "support/window_test_support.h"

// End-to-end tests: the real main window, the real adb on a private server, the simulated
// device, and the real ffmpeg and blob2bmp, all found where the configurator looks for them.

namespace VordaTest {

class EndToEndTest : public WindowTest {
protected:
  ~EndToEndTest() override;
  // Starts the device; the tests that want it call this from their body (after preparing the
  // storage), so that a device that cannot be set up fails that test with its reason.
  // The device is a phone of today, or a legacy one (no features: adb's old services) when
  // VORDA_E2E_DEVICE is "legacy": ctest runs every test both ways.
  void AttachDevice(const SimulatedDevice::Options& options = {});
  static bool LegacyDevice();
  // The simulator's log with each request in one form whatever the device's kind: the shell
  // service as "service shell:COMMAND" (the shell protocol's "shell,v2,…:COMMAND" too), and
  // sync v2's STA2, LST2 and LIS2 as STAT and LIST.
  std::vector<std::string> DeviceLog() const;
  // adb's line for a device file that is not there, as this kind of device lets adb learn it
  // (stat_v2 tells the system's reason).
  static std::string MissingRemoteLine(const std::string& devicePath);
  void SetUp() override;

  static wxButton* Button(const char* label) { return FindButton(MainPanel(), label); }
  // The video section's three fields: "BMP Output", "ffmpeg input params", "ffmpeg output
  // params".
  static std::vector<wxTextCtrl*> VideoFields();
  // With the seeded device attached: fetches log1.log and its data, merges them and writes
  // their frames into imgs/imgs1 (or by the BMP Output pattern given), pressing the buttons as
  // the operator does.
  void FramesOfTheFirstRecord(const wxString& framePattern = wxString());

  // Writes a file into the device's storage, given its path below $EXTERNAL_STORAGE; works
  // before the device is attached too.
  void PutStorageFile(const std::string& relative, const std::string& bytes) const;

  // The operator closes the main window (its close box does the same) and starts the program
  // again over the same working folder: a new window, whose sections know only what the
  // folder's files tell. The close waits for the window to be gone (false, the test failed,
  // when it stays: no other window may then be opened); the new window is built and what its
  // start-up left for the event loop (its device watcher's start) has run.
  static bool CloseMainWindow();
  static void OpenMainWindowAgain();

  TemporaryFolder deviceFolder;
  std::unique_ptr<SimulatedDevice> device;
};

// The frames a video file holds, as ffprobe decodes and counts them ("30\n").
std::string CountedFrames(const std::filesystem::path& video);

// The data files a record description names: key → device path, in file order.
std::vector<std::pair<std::string, std::string>> DescribedFiles(const std::filesystem::path& file);

}  // namespace VordaTest
