// Work that runs a tool goes on while the window answers: the pressed button says how far it
// is and cancels on a second press, the other work buttons wait, a cancel ends the tool and
// removes what it left half-written, and every failure is told with its cause.

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>

#include "bridge/adb_failure.h"
#include "sections/configurator.h"
#include "sections/work_desk.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

const char kRecordDescription[] =
    "VideoBlobFile /sdcard/VordaARApp/r1/part0.blob\n"
    "SuppVideoDataFile /sdcard/VordaARApp/r1/part0.supp\n"
    "AccelerometerDataFile /sdcard/VordaARApp/r1/acc.csv\n";

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A complete 24-bit BMP of 1x1 pixel: its header says 58 bytes, and it holds 58.
std::string TinyBmp() {
  std::string bmp = "BM";
  bmp += std::string("\x3a\x00\x00\x00", 4) + std::string(4, '\0') + std::string("\x36\x00\x00\x00", 4);
  bmp += std::string("\x28\x00\x00\x00", 4) + std::string("\x01\x00\x00\x00", 4) +
         std::string("\x01\x00\x00\x00", 4) + std::string("\x01\x00\x18\x00", 4);
  bmp += std::string(24, '\0') + std::string(4, '\0');
  return bmp;
}

class BackgroundJobsTest : public WindowTest {
protected:
  void SetUp() override {
    workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
    Press(Button("Update List"));
  }

  static wxButton* Button(const char* label) { return FindButton(MainPanel(), label); }

  void ChooseRecord() const {
    workspace.PutWorkFile("data/log1.log", kRecordDescription);
    Press(Button("Update List"));
    Choose(RecordChooser(), "log1.log");
  }

  // Waits (the window running meanwhile) until the hanging adb call has started.
  pid_t HangingAdb() const {
    std::optional<pid_t> pid;
    EXPECT_TRUE(PumpEventsUntil([&] { return (pid = workspace.HangingAdb()).has_value(); }));
    return pid.value_or(0);
  }
};

// The press returns at once; the tool runs on; the button shows what is going on, the other
// buttons that start device or tool work wait, and a second press ends the tool.
TEST_F(BackgroundJobsTest, WhileAToolRunsTheWindowAnswersAndASecondPressCancels) {
  workspace.PutWorkFile("app_data/model.bin", "model");
  workspace.Hang({"push", "app_data", "/sdcard/VordaARApp"});
  wxButton* copy = Button("Copy App Data to Device");

  Click(copy);
  const pid_t adb = HangingAdb();
  ASSERT_GT(adb, 0);
  EXPECT_FALSE(ProcessGone(adb));
  EXPECT_EQ(copy->GetLabel(), "Copying app_data, press to cancel");
  EXPECT_TRUE(copy->IsEnabled());
  for (const char* waiting : {"32-bit version", "Uninstall", "Delete App Data from Device",
                              "Copy Settings.lua To Device", "Copy Calibration.lua To Device",
                              "Obtain Calibration.lua From Device", "Get All Records From Device",
                              "Convert BMP to MPEG", "Delete directory with BMPs"})
    EXPECT_FALSE(Button(waiting)->IsEnabled()) << waiting;
  // Work on local files only goes on as usual.
  for (const char* free : {"Create Default Settings.lua", "Edit Settings.lua", "Update List"})
    EXPECT_TRUE(Button(free)->IsEnabled()) << free;

  bool answered = false;
  MainFrame()->CallAfter([&answered] { answered = true; });
  EXPECT_TRUE(PumpEventsUntil([&] { return answered; }));

  wxTEST_DIALOG({
    Click(copy);
    Click(copy);  // a double click cancels once: one notice
    WaitForJobs();
  }, ExpectInformation("Copying app_data to the device was cancelled."));
  EXPECT_TRUE(ProcessGone(adb));
  EXPECT_EQ(copy->GetLabel(), "Copy App Data to Device");
  for (const char* again : {"Copy App Data to Device", "32-bit version", "Get All Records From Device"})
    EXPECT_TRUE(Button(again)->IsEnabled()) << again;
}

TEST_F(BackgroundJobsTest, ACancelledPullLeavesNoHalfFile) {
  workspace.Hang({"pull", "/sdcard/VordaARApp/Calibration.lua", "./Calibration.lua"});
  wxButton* obtain = Button("Obtain Calibration.lua From Device");

  Click(obtain);
  const pid_t adb = HangingAdb();
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("Calibration.lua")), "half of the file");
  wxTEST_DIALOG({ Click(obtain); WaitForJobs(); },
                ExpectInformation("Obtaining Calibration.lua from the device was cancelled."));
  EXPECT_TRUE(ProcessGone(adb));
  EXPECT_FALSE(fs::exists(workspace.WorkPath("Calibration.lua")));
}

// Closing the window cancels the job and waits for its tool: nothing is left running and
// nothing more is told.
TEST_F(BackgroundJobsTest, StoppingTheJobsEndsTheToolWithoutAWord) {
  workspace.Hang({"shell", "rm -r '/sdcard/VordaARApp/app_data'"});
  Vorda::WorkDesk desk("VordaARApp", "./data");
  wxButton* button = new wxButton(MainPanel(), wxID_ANY, "Stand-in");
  desk.Start(button, Vorda::ProgressOf(Vorda::JobStep::DeletingOnDevice), "Deleting app_data",
             [](const Vorda::JobContext& context, const Vorda::JobControl& job) {
               return Vorda::JobEnd(
                   context.device.RemoveFolder("/sdcard/VordaARApp/app_data", job));
             });
  const pid_t adb = HangingAdb();
  desk.StopJobs();
  EXPECT_TRUE(ProcessGone(adb));
  EXPECT_EQ(JobsRunning(), 0);
  wxTheApp->ProcessPendingEvents();  // an unexpected box would fail the test here
  button->Destroy();
}

TEST_F(BackgroundJobsTest, AToolThatCannotBeStartedIsNamed) {
  workspace.RemoveAdb();
  wxTEST_DIALOG(Press(Button("Get All Records From Device")),
                ExpectError("Cannot run ../Tools/platform-tools/adb: no such file (put it at " +
                            (workspace.ToolsFolder() / "adb").string() + ")"));
  workspace.PutScriptTool("ffmpeg", "exit 0\n");
  fs::permissions(workspace.Root() / "script-ffmpeg", fs::perms::owner_read | fs::perms::owner_write);
  ChooseRecord();
  wxTEST_DIALOG(Press(Button("Convert BMP to MPEG")),
                ExpectError("Cannot run ../Tools/ffmpeg: not executable"));
}

// adb's own complaint, and what the operator can do about it, instead of a silent button.
TEST_F(BackgroundJobsTest, AFailingToolIsToldWithItsOwnWords) {
  workspace.PutWorkFile("VordaARApp.apk", "PK");
  workspace.Fail({"install", "-r", "-g", "VordaARApp.apk"},
                 "Performing Streamed Install\n"
                 "adb: failed to install VordaARApp.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n",
                 1);
  wxTEST_DIALOG(Press(Button("32-bit version")),
                ExpectError("Installing VordaARApp.apk failed.\n\n" +
                            Vorda::DescribeAdbCause(Vorda::AdbCause::NoSpace) + "\n\nadb said:\n"
                            "Performing Streamed Install\n"
                            "adb: failed to install VordaARApp.apk: Failure "
                            "[INSTALL_FAILED_INSUFFICIENT_STORAGE]"));

}

// Each of adb's causes, as the real adb words it, is told in plain words: first where the
// storage query fails (the device message follows), then where the copy itself fails.
TEST_F(BackgroundJobsTest, AdbsCausesAreToldInPlainWords) {
  using Vorda::AdbCause;
  struct Case {
    AdbCause cause;
    std::string text;  // adb's own lines
  };
  const Case cases[] = {
      {AdbCause::NoDevice, "error: no devices/emulators found\n"},
      {AdbCause::SeveralDevices, "error: more than one device/emulator\n"},
      {AdbCause::Unauthorized,
       "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
       "Try 'adb kill-server' if that seems wrong.\n"
       "Otherwise check for a confirmation dialog on your device.\n"},
      {AdbCause::Offline, "error: device offline\n"},
      {AdbCause::NoPermission,
       "error: insufficient permissions for device: user in plugdev group; are your udev rules "
       "wrong?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string words = Vorda::DescribeAdbCause(c.cause);
    ASSERT_FALSE(words.empty());
    {
      FakeWorkspace own;
      own.PutWorkFile("app_data/model.bin", "model");
      own.Fail(kEchoStorage, c.text, 1);
      wxTEST_DIALOG(Press(Button("Copy App Data to Device")),
                    ExpectError(words + "\n\n" + kDeviceMessage));
    }
    {
      FakeWorkspace own;
      own.PutWorkFile("app_data/model.bin", "model");
      own.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
      // adb's file commands say it after their own prefix ("error: " taken off the text).
      const std::string pushText = "adb: error: failed to get feature set: " + c.text.substr(7);
      own.Fail({"push", "app_data", "/sdcard/VordaARApp"}, pushText, 1);
      const std::string said = pushText.substr(0, pushText.size() - 1);
      wxTEST_DIALOG(Press(Button("Copy App Data to Device")),
                    ExpectError("Copying app_data to /sdcard/VordaARApp failed.\n\n" + words +
                                "\n\nadb said:\n" + said));
    }
  }
}

// "All record data obtained" only when every file arrived; otherwise the ones that did not.
TEST_F(BackgroundJobsTest, ObtainingNamesTheFilesThatDidNotArrive) {
  workspace.PutDeviceFile("/sdcard/VordaARApp/r1/part0.blob", "blob");
  workspace.PutDeviceFile("/sdcard/VordaARApp/r1/acc.csv", "acc");
  ChooseRecord();
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectError("These record files were not obtained:\n\n"
                            "adb: error: remote object "
                            "'/sdcard/VordaARApp/r1/part0.supp' does not exist"));
  EXPECT_EQ(ListTree(workspace.WorkPath("data")),
            (std::vector<std::string>{".origins", ".origins.lock", "acc.csv", "log1.log", "part0.blob"}));
  EXPECT_EQ(StatusLine(), "These record files were not obtained: adb: error: remote object "
                          "'/sdcard/VordaARApp/r1/part0.supp' does not exist");

  workspace.PutDeviceFile("/sdcard/VordaARApp/r1/part0.supp", "supp");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  EXPECT_EQ(StatusLine(), "3 files fetched");
}

// The frames step shows blob2bmp's count; a cancel keeps whole frames and removes the one the
// tool was writing.
TEST_F(BackgroundJobsTest, WritingFramesShowsTheCountAndACancelKeepsWholeFrames) {
  ChooseRecord();
  const std::string bmp = TinyBmp();
  const fs::path pidFile = workspace.Root() / "blob2bmp.pid";
  WriteWholeFile(workspace.Root() / "frame.bmp", bmp);
  WriteWholeFile(workspace.Root() / "half.bmp", bmp.substr(0, 30));
  workspace.PutScriptTool("blob2bmp",
                "echo $$ > '" + pidFile.string() + "'\n"
                "cp '" + (workspace.Root() / "frame.bmp").string() + "' imgs/imgs1/img_00001.bmp\n"
                "cp '" + (workspace.Root() / "frame.bmp").string() + "' imgs/imgs1/img_00002.bmp\n"
                "cp '" + (workspace.Root() / "half.bmp").string() + "' imgs/imgs1/img_00003.bmp\n"
                "echo 'frame 2 of 40'\n"
                "exec sleep 60\n");
  wxButton* convert = Button("Convert Blob to BMP");

  Click(convert);
  EXPECT_TRUE(PumpEventsUntil([&] { return convert->GetLabel() == "Writing frames 2 / 40, press to cancel"; }))
      << convert->GetLabel().utf8_string();
  wxTEST_DIALOG({ Click(convert); WaitForJobs(); },
                ExpectInformation("Writing the BMP frames was cancelled."));
  EXPECT_TRUE(ProcessGone(std::stoi(ReadWholeFile(pidFile))));
  EXPECT_EQ(ListTree(workspace.WorkPath("imgs/imgs1")),
            (std::vector<std::string>{"img_00001.bmp", "img_00002.bmp"}));
  EXPECT_EQ(StatusLine(), "Writing the BMP frames was cancelled.");

  // A run that ends well: the status bar tells how many frames the folder holds.
  workspace.PutScriptTool("blob2bmp",
                "for n in 1 2 3; do cp '" + (workspace.Root() / "frame.bmp").string() +
                "' imgs/imgs1/img_0000$n.bmp; done\n"
                "echo 'frame 3 of 3'\n");
  Press(convert);
  EXPECT_EQ(StatusLine(), "Frames written: ./imgs/imgs1 holds 3 frames");
}

// The encode shows ffmpeg's frame count against the frames on disk; a failed encode is told
// with ffmpeg's last lines and leaves no half film.
TEST_F(BackgroundJobsTest, EncodingShowsFramesAndAFailureLeavesNoHalfFilm) {
  ChooseRecord();
  for (int i = 1; i <= 12; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "imgs/imgs1/img_%05d.bmp", i);
    workspace.PutWorkFile(name, TinyBmp());
  }
  const fs::path gate = workspace.Root() / "gate";
  workspace.PutScriptTool("ffmpeg",
                "for last in \"$@\"; do :; done\n"
                "echo 'partial film' > \"$last\"\n"
                "printf 'ffmpeg version 5.1\\nframe=    5 fps=0.0 q=28.0 size=0kB\\r' >&2\n"
                "while [ ! -e '" + gate.string() + "' ]; do sleep 0.05; done\n"
                "printf 'frame=   12 fps=0.0 q=28.0 size=0kB\\n' >&2\n"
                "echo '[libx264 @ 0x55] broken pipe' >&2\n"
                "echo 'Conversion failed!' >&2\n"
                "exit 1\n");
  wxButton* encode = Button("Convert BMP to MPEG");

  Click(encode);
  EXPECT_TRUE(PumpEventsUntil([&] { return encode->GetLabel() == "Encoding 5 / 12 frames, press to cancel"; }))
      << encode->GetLabel().utf8_string();
  WriteWholeFile(gate, "");
  wxTEST_DIALOG(WaitForJobs(),
                ExpectError("Encoding ./data/mpeg1.mpeg failed (exit status 1).\n\nffmpeg said:\n"
                            "frame=   12 fps=0.0 q=28.0 size=0kB\n"
                            "[libx264 @ 0x55] broken pipe\nConversion failed!"));
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/mpeg1.mpeg")));
  EXPECT_EQ(StatusLine(), "Encoding ./data/mpeg1.mpeg failed (exit status 1).");
}

// ffmpeg counts the frames it encodes: read at 4 per second and written at 30, 40 images make
// 301 frames (ffmpeg 5.1's own count), and the button says so. Options the program does not
// know leave the total out. The status bar then tells the film with ffmpeg's last count.
TEST_F(BackgroundJobsTest, TheEncodeCountsFramesAsFfmpegDoes) {
  ChooseRecord();
  for (int i = 1; i <= 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "imgs/imgs1/img_%05d.bmp", i);
    workspace.PutWorkFile(name, TinyBmp());
  }
  auto fields = FindAll<wxTextCtrl>(MainPanel());
  wxTextCtrl* input = fields.at(fields.size() - 2);
  wxTextCtrl* output = fields.at(fields.size() - 1);
  const struct {
    const char* input;
    const char* output;
    std::string label;
    std::string status;
  } cases[] = {
      {"-re -framerate 4", "-c:v libx264 -force_key_frames expr:gte(t,n_forced) -r 30 -pix_fmt yuv420p",
       "Encoding 98 / 301 frames, press to cancel",
       "Film written: ./data/mpeg1.mpeg, 301 frames, 10.0 s"},
      {"-framerate 4", "-vf fps=30", "Encoding frame 98, press to cancel",
       "Film written: ./data/mpeg1.mpeg, 301 frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    input->SetValue(c.input);
    output->SetValue(c.output);
    const fs::path gate = workspace.Root() / "gate";
    fs::remove(gate);
    workspace.PutScriptTool("ffmpeg",
                  "for last in \"$@\"; do :; done\n"
                  "echo 'film' > \"$last\"\n"
                  "printf 'frame=   98 fps=0.0 q=28.0 size=0kB\\r' >&2\n"
                  "while [ ! -e '" + gate.string() + "' ]; do sleep 0.05; done\n"
                  "printf 'frame=  301 fps=0.0 q=28.0 Lsize=16kB time=00:00:09.93\\n' >&2\n"
                  "exit 0\n");
    wxButton* encode = Button("Convert BMP to MPEG");
    Click(encode);
    EXPECT_TRUE(PumpEventsUntil([&] { return encode->GetLabel() == c.label; }))
        << encode->GetLabel().utf8_string();
    // The last outcome gives way to the job's own words, the button's without its cancel.
    EXPECT_EQ(StatusLine(), c.label.substr(0, c.label.rfind(", press to cancel")));
    WriteWholeFile(gate, "");
    WaitForJobs();
    EXPECT_EQ(StatusLine(), c.status);
  }
}

TEST_F(BackgroundJobsTest, ACancelledEncodeLeavesNoHalfFilm) {
  ChooseRecord();
  const fs::path pidFile = workspace.Root() / "ffmpeg.pid";
  workspace.PutScriptTool("ffmpeg",
                "echo $$ > '" + pidFile.string() + "'\n"
                "for last in \"$@\"; do :; done\n"
                "echo 'partial film' > \"$last\"\n"
                "printf 'frame=    1 fps=0.0\\r' >&2\n"
                "exec sleep 60\n");
  wxButton* encode = Button("Convert BMP to MPEG");
  Click(encode);
  EXPECT_TRUE(PumpEventsUntil([&] { return encode->GetLabel() == "Encoding frame 1, press to cancel"; }))
      << encode->GetLabel().utf8_string();
  wxTEST_DIALOG({ Click(encode); WaitForJobs(); },
                ExpectInformation("Encoding the video was cancelled."));
  EXPECT_EQ(StatusLine(), "Encoding the video was cancelled.");
  EXPECT_TRUE(ProcessGone(std::stoi(ReadWholeFile(pidFile))));
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/mpeg1.mpeg")));
}

}  // namespace
}  // namespace VordaTest
