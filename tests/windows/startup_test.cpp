// The Windows program as the operator starts it: in a working folder of its own, named in the
// operator's language ("Prüfstand ü"), with the tools in "..\Tools", its real start-up builds
// and shows the main window, and its buttons answer. adb is the test stand-in built for Windows, so every tool run goes through the
// Windows process half for real.

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <winsock2.h>  // before windows.h, which wx's headers also bring in
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>

#include "app/configurator_app.h"
#include "platform/path_text.h"
#include "support/fake_adb_protocol.h"
#include "support/jpeg_blob.h"
#include "support/temporary_folder.h"
#include "support/window_test_support.h"

#ifndef VORDA_FAKE_ADB
#error "VORDA_FAKE_ADB must name the fake adb program"
#endif
#ifndef VORDA_BLOB2BMP
#error "VORDA_BLOB2BMP must name the blob2bmp program"
#endif

namespace fs = std::filesystem;

namespace {

// <root>\Prüfstand ü is the working folder; <root>\Tools\platform-tools\adb.exe the stand-in,
// which keeps its log and answers beside itself.
class StartupFolder {
public:
  StartupFolder()
      : m_work(m_root.Path() / fs::path(u8"Prüfstand ü")),
        m_adb(m_root.Path() / "Tools" / "platform-tools" / "adb.exe") {
    fs::create_directories(m_work);
    fs::create_directories(m_adb.parent_path());
    fs::copy_file(VORDA_FAKE_ADB, m_adb);
    const std::string lines = "R58M12345\tdevice\n";
    char length[5];
    std::snprintf(length, sizeof length, "%04zx", lines.size());
    VordaTest::WriteWholeFile(m_adb.parent_path() / "devices.long",
                              "List of devices attached\nR58M12345              device product:sim "
                              "model:Pixel_7 device:sim transport_id:1\n\n");
    VordaTest::WriteWholeFile(m_adb.parent_path() / "devices.track", length + lines);
  }

  const fs::path& Work() const { return m_work; }
  const fs::path& Adb() const { return m_adb; }
  fs::path Tools() const { return m_adb.parent_path().parent_path(); }
  fs::path AdbLog() const { return m_adb.parent_path() / VordaFakeAdb::kLogFileName; }

private:
  VordaTest::TemporaryFolder m_root;
  fs::path m_work;
  fs::path m_adb;
};

std::unique_ptr<StartupFolder> g_folder;

wxFrame* MainWindow() { return dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow()); }

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).generic_string());
  return names;
}

TEST(WindowsStartupTest, TheMainWindowIsShownWithItsTitle) {
  wxFrame* window = MainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(window->GetTitle().utf8_string(), "Vorda AR App Configurator");
  EXPECT_GT(window->GetSize().GetHeight(), 200);
}

// The device line lists what "adb devices -l" answered: the watcher's runs of adb.exe came
// back with their output.
TEST(WindowsStartupTest, TheDeviceLineShowsTheDeviceAdbReported) {
  const std::string expected = "R58M12345 (Pixel 7), ready";
  EXPECT_TRUE(VordaTest::PumpEventsUntil([&] {
    const std::vector<std::string> items = VordaTest::DeviceItems();
    return items.size() == 1 && items.front() == expected;
  })) << "device line: " << ::testing::PrintToString(VordaTest::DeviceItems());
}

TEST(WindowsStartupTest, InstallingWithoutThePackageSaysItIsMissingAndRunsNothing) {
  wxButton* install = VordaTest::FindButton(MainWindow(), "32-bit version");
  ASSERT_NE(install, nullptr);
  wxTEST_DIALOG(VordaTest::Press(install), VordaTest::ExpectError("Cannot find VordaARApp.apk"));
  EXPECT_FALSE(fs::exists(g_folder->AdbLog())) << VordaTest::ReadWholeFile(g_folder->AdbLog());
  EXPECT_TRUE(FilesIn(g_folder->Work()).empty())
      << ::testing::PrintToString(FilesIn(g_folder->Work()));
}

// What a screen reader reads: Active Accessibility asks the chooser's window itself.
TEST(WindowsStartupTest, AScreenReaderHearsTheRecordChooserAsAComboBoxWithItsRecords) {
  for (const char* file : {"log10.log", "log2.log", "log1.log"})
    VordaTest::WriteWholeFile(g_folder->Work() / "data" / file, "x\n");
  VordaTest::Press(VordaTest::FindButton(MainWindow(), "Update List"));
  const std::vector<wxOwnerDrawnComboBox*> choosers =
      VordaTest::FindAll<wxOwnerDrawnComboBox>(MainWindow());
  ASSERT_EQ(choosers.size(), 1u);

  IAccessible* chooser = nullptr;
  ASSERT_EQ(::AccessibleObjectFromWindow(static_cast<HWND>(choosers[0]->GetHandle()), OBJID_CLIENT,
                                         IID_IAccessible, reinterpret_cast<void**>(&chooser)),
            S_OK);
  const auto element = [](long id) {
    VARIANT child;
    ::VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
  };
  const auto nameOf = [&](long id) {
    BSTR name = nullptr;
    if (chooser->get_accName(element(id), &name) != S_OK || name == nullptr) return std::string("?");
    const std::string text = wxString(name).utf8_string();
    ::SysFreeString(name);
    return text;
  };
  VARIANT role;
  ::VariantInit(&role);
  ASSERT_EQ(chooser->get_accRole(element(CHILDID_SELF), &role), S_OK);
  EXPECT_EQ(role.vt, VT_I4);
  EXPECT_EQ(role.lVal, ROLE_SYSTEM_COMBOBOX);
  EXPECT_EQ(nameOf(CHILDID_SELF), "Choose Record");
  long count = 0;
  ASSERT_EQ(chooser->get_accChildCount(&count), S_OK);
  std::vector<std::string> items;
  for (long id = 1; id <= count; ++id) items.push_back(nameOf(id));
  EXPECT_EQ(items, (std::vector<std::string>{"log1.log", "log2.log", "log10.log"}));
  chooser->Release();
}

// Without adb.exe the box names the file as the program runs it and where it belongs.
TEST(WindowsStartupTest, AMissingAdbIsNamedWithTheFolderItBelongsIn) {
  // The device watcher's adb.exe runs all along, and Windows keeps a running program's file.
  VordaTest::WindowDeviceLine().StopWatching();
  fs::remove(g_folder->Adb());
  wxButton* uninstall = VordaTest::FindButton(MainWindow(), "Uninstall");
  ASSERT_NE(uninstall, nullptr);
  wxTEST_DIALOG(VordaTest::Press(uninstall),
                VordaTest::ExpectError("Cannot run ..\\Tools\\platform-tools\\adb.exe: no such "
                                       "file (put it at " +
                                       Vorda::Platform::Utf8FromPath(g_folder->Adb()) + ")"));
}

// Names in the operator's language, in the operator's folder: a description named with "ß" is
// listed and read, and the real blob2bmp.exe writes its frames where a BMP Output pattern with
// "ä" says.
TEST(WindowsStartupTest, NonAsciiNamesReachTheFilesAndTheTools) {
  fs::copy_file(VORDA_BLOB2BMP, g_folder->Tools() / "blob2bmp.exe");
  const std::string description =
      "VideoBlobFile /sdcard/VordaARApp/r1/part0.blob\n"
      "SuppVideoDataFile /sdcard/VordaARApp/r1/part0.supp\n";
  const fs::path data = g_folder->Work() / "data";
  VordaTest::WriteWholeFile(data / fs::path(u8"log_Straße.log"), description);
  VordaTest::WriteWholeFile(data / "log17.log", description);
  VordaTest::WriteWholeFile(data / "blob17.blob",
                            VordaTest::BlobFrame(VordaTest::MakeJpeg(16, 16, 1)) +
                                VordaTest::BlobFrame(VordaTest::MakeJpeg(16, 16, 2)));
  VordaTest::Press(VordaTest::FindButton(MainWindow(), "Update List"));
  wxOwnerDrawnComboBox* chooser = VordaTest::RecordChooser();
  ASSERT_NE(chooser, nullptr);
  VordaTest::Choose(chooser, wxString::FromUTF8("log_Straße.log"));
  EXPECT_EQ(chooser->GetValue().utf8_string(), "log_Straße.log");
  // Its description was read: the record has video to merge.
  wxButton* merge = VordaTest::FindButton(MainWindow(), "Merge Current Record Data");
  ASSERT_NE(merge, nullptr);
  EXPECT_TRUE(merge->IsEnabled());

  VordaTest::Choose(chooser, "log17.log");
  std::vector<wxTextCtrl*> fields = VordaTest::FindAll<wxTextCtrl>(VordaTest::MainPanel());
  std::erase_if(fields,
                [](wxTextCtrl* field) { return field->GetParent() != VordaTest::MainPanel(); });
  ASSERT_EQ(fields.size(), 3u);
  fields[0]->SetValue(wxString::FromUTF8("./bilder_ä/img_%05d.bmp"));
  VordaTest::Press(VordaTest::FindButton(MainWindow(), "Convert Blob to BMP"));
  const fs::path frames = g_folder->Work() / fs::path(u8"bilder_ä");
  EXPECT_TRUE(fs::is_regular_file(frames / "img_00001.bmp"));
  EXPECT_TRUE(fs::is_regular_file(frames / "img_00002.bmp"));
  EXPECT_EQ(VordaTest::StatusLine(), "Frames written: ./bilder_ä holds 2 frames");
}

}  // namespace

namespace VordaTest {

// What the Linux window-test program records at start-up; the tests here do not ask for it.
wxWindow* StartupFocus() { return nullptr; }

}  // namespace VordaTest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  int status = 1;
  try {
    wxSetAssertHandler(VordaTest::FailTestOnAssert);
    g_folder = std::make_unique<StartupFolder>();
    fs::current_path(g_folder->Work());

    wxLog::SetActiveTarget(new wxLogStderr);
    wxLog::DontCreateOnDemand();
    wxApp::SetInstance(new Vorda::VordaARAppConfiguratorApp);
    if (!wxEntryStart(argc, argv)) {
      std::fprintf(stderr, "startup_test: wx could not start\n");
      return 1;
    }
    if (wxTheApp->CallOnInit()) {
      wxTheApp->ProcessPendingEvents();
      VordaTest::UnexpectedDialogs unexpectedDialogs;
      unexpectedDialogs.Register();
      status = RUN_ALL_TESTS();
      // Closed as the operator closes it: the window stops its jobs and the device watcher
      // before it goes, so nothing of the program runs on while wx is taken down.
      if (wxWindow* window = wxTheApp->GetTopWindow()) window->Close(true);
      wxTheApp->ProcessPendingEvents();
      wxTheApp->ProcessIdle();
      wxTheApp->OnExit();
    } else {
      std::fprintf(stderr, "startup_test: the program's start-up failed\n");
    }
    wxEntryCleanup();
    fs::current_path(fs::temp_directory_path());
    g_folder.reset();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup_test: %s\n", error.what());
    return 1;
  }
  return status;
}
