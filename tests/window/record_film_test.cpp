// "Convert Record to MPEG": the film made from the recording in one press, with stand-ins for
// blob2bmp (which streams the frames) and ffmpeg (which reads them from its standard input).
// What the real tools make of it is in the end-to-end tests.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/odcombo.h>

#include "sections/configurator_sections.h"
#include "sections/recordings_list.h"
#include "store/record_store.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

const char kDescription[] =
    "VideoBlobFile /sdcard/VordaARApp/r17/part0.blob\n"
    "SuppVideoDataFile /sdcard/VordaARApp/r17/part0.supp\n"
    "VideoBlobFile /sdcard/VordaARApp/r17/part1.blob\n"
    "SuppVideoDataFile /sdcard/VordaARApp/r17/part1.supp\n"
    "CameraDataFile /sdcard/VordaARApp/r17/cam.bin\n";

const std::vector<std::string> kPartFiles = {"part0.blob", "part0.supp", "part1.blob",
                                             "part1.supp"};

// blob2bmp is asked the pictures' size first, then streams them.
const std::vector<std::string> kSizeFromParts = {
    "--yuv-size", "--parts", "./data/part0.blob", "./data/part0.supp",
    "./data/part1.blob", "./data/part1.supp"};
const std::vector<std::string> kStreamFromParts = {
    "--yuv-stream", "--parts", "./data/part0.blob", "./data/part0.supp",
    "./data/part1.blob", "./data/part1.supp"};

// The size blob2bmp answers goes to ffmpeg's "-s"; the operator's input options follow the
// raw input's, and the colour tags come before the output options.
const std::vector<std::string> kEncodeFromPipe = {
    "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "161x97", "-framerate", "30", "-i", "-",
    "-color_range", "tv", "-colorspace", "bt470bg", "-c:v", "libx264",
    "-force_key_frames", "expr:gte(t,n_forced)", "-r", "30", "-pix_fmt", "yuv420p", "-y",
    "./data/mpeg17.mpeg"};

// How a stand-in blob2bmp answers --yuv-size.
const char kAnswerTheSize[] = "case \"$1\" in --yuv-size) echo 161x97; exit 0;; esac\n";

// The film is counted by decoding it with the same ffmpeg.
const std::vector<std::string> kCountTheFilm = {
    "-nostdin", "-v", "error", "-i", "./data/mpeg17.mpeg", "-map", "0:v:0", "-f", "null",
    "-progress", "pipe:1", "-nostats", "-"};

// A stand-in blob2bmp that streams `frames` frames: its summary on standard error, as the real
// one says it.
std::string StreamerSaying(int frames) {
  return kAnswerTheSize + std::string("echo 'size 161x97' >&2\n") +
         "echo 'frame " + std::to_string(frames) + " of " + std::to_string(frames) + "' >&2\n"
         "echo 'streamed bytes'\n"
         "echo '" + std::to_string(frames) + " frames streamed' >&2\n";
}

// A stand-in ffmpeg that encodes `encoded` frames (its statistics on standard error) and, asked
// to decode the film, finds `counted` in it (or runs `decode` instead).
std::string EncoderSaying(int encoded, int counted, const std::string& decode = {}) {
  return "case \" $* \" in *' -progress '*)\n" +
         (decode.empty() ? "  echo frame=" + std::to_string(counted) + "\n  echo progress=end\n"
                         : decode) +
         "  exit 0;;\nesac\n"
         "cat > /dev/null\n"
         "for last in \"$@\"; do :; done\n"
         "echo film > \"$last\"\n"
         "echo 'frame=   " + std::to_string(encoded) + " fps=0.0 q=-1.0 Lsize=1kB' >&2\n";
}

class RecordFilmTest : public WindowTest {
protected:
  void SetUp() override { Press(Button("Update List")); }

  static wxButton* Button(const char* label) { return FindButton(MainPanel(), label); }
  static wxButton* FilmButton() { return Button("Convert Record to MPEG"); }

  void ConnectDevice() const { workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n"); }

  void ChooseRecord() const {
    workspace.PutWorkFile("data/log17.log", kDescription);
    Press(Button("Update List"));
    Choose(RecordChooser(), "log17.log");
  }

  void PutPartsHere() const {
    for (const std::string& part : kPartFiles) workspace.PutWorkFile("data/" + part, part);
  }

  AdbCall PullOfTheParts() const {
    AdbCall pull = {"pull"};
    for (const char* part : {"part0.blob", "part1.blob", "part0.supp", "part1.supp"})
      pull.push_back(std::string("/sdcard/VordaARApp/r17/") + part);
    pull.push_back("./data");
    return pull;
  }

  RecordingTool ffmpeg{workspace.Root() / "Tools" / "ffmpeg", workspace.Root() / "ffmpeg.log"};
  RecordingTool blob2bmp{workspace.Root() / "Tools" / "blob2bmp", workspace.Root() / "blob2bmp.log",
                         kAnswerTheSize};
};

TEST_F(RecordFilmTest, StandsBelowTheBmpStepsAndWaitsForARecord) {
  EXPECT_FALSE(FilmButton()->IsEnabled());
  ChooseRecord();
  EXPECT_TRUE(FilmButton()->IsEnabled());
}

// Parts that are here are taken as they are: no device is needed, blob2bmp streams them in
// the merge's order into ffmpeg, and nothing but the film is written.
TEST_F(RecordFilmTest, PartsHereAreStreamedIntoFfmpegWithoutADevice) {
  PutPartsHere();
  ChooseRecord();
  Press(FilmButton());
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
  EXPECT_EQ(blob2bmp.Runs(2), (std::vector<RecordingTool::Run>{{workspace.WorkPath(), kSizeFromParts},
                                                                {workspace.WorkPath(), kStreamFromParts}}));
  EXPECT_EQ(ffmpeg.Runs(2), (std::vector<RecordingTool::Run>{{workspace.WorkPath(), kEncodeFromPipe},
                                                              {workspace.WorkPath(), kCountTheFilm}}));
  // Besides the parts, the film's note in the data folder's book.
  EXPECT_EQ(ListTree(workspace.WorkPath()),
            (std::vector<std::string>{"data/", "data/.origins", "data/.origins.lock",
                                      "data/log17.log", "data/part0.blob", "data/part0.supp",
                                      "data/part1.blob", "data/part1.supp"}));
}

// Parts that are not here are fetched first, in one pull, and noted as the record's own; the
// camera file is not needed for the film.
TEST_F(RecordFilmTest, PartsNotHereAreFetchedFirst) {
  ConnectDevice();
  for (const std::string& part : kPartFiles)
    workspace.PutDeviceFile("/sdcard/VordaARApp/r17/" + part, "device " + part);
  workspace.PutDeviceFile("/sdcard/VordaARApp/r17/cam.bin", "camera");
  ChooseRecord();
  Press(FilmButton());
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{PullOfTheParts()});
  for (const std::string& part : kPartFiles)
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/" + part)), "device " + part);
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/cam.bin")));
  EXPECT_EQ(blob2bmp.Runs(2), (std::vector<RecordingTool::Run>{{workspace.WorkPath(), kSizeFromParts},
                                                                {workspace.WorkPath(), kStreamFromParts}}));

  // Now that they are here whole, a second film fetches nothing.
  Press(FilmButton());
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{PullOfTheParts()});
  EXPECT_EQ(ffmpeg.Runs(4).size(), 4u);
}

// The film written is counted by decoding it: it is checked when it holds the frames ffmpeg
// says it wrote and the stream sent, and the store notes which.
TEST_F(RecordFilmTest, TheFilmIsCheckedAgainstWhatFfmpegWroteAndTheStreamSent) {
  PutPartsHere();
  ChooseRecord();
  const struct {
    const char* what;
    int streamed;
    int encoded;
    int counted;
    std::string status;
    bool checked;
  } cases[] = {
      {"all agree", 30, 30, 30, "Film written: ./data/mpeg17.mpeg, 30 frames, 1.0 s, checked", true},
      {"the film holds fewer", 30, 30, 29,
       "Film written: ./data/mpeg17.mpeg, 30 frames, 1.0 s, not checked: it holds 29 frames, "
       "ffmpeg wrote 30",
       false},
      {"ffmpeg wrote fewer than it was sent", 30, 29, 29,
       "Film written: ./data/mpeg17.mpeg, 29 frames, 1.0 s, not checked: it holds 29 frames of "
       "the 30 streamed",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    workspace.PutScriptTool("blob2bmp", StreamerSaying(c.streamed));
    workspace.PutScriptTool("ffmpeg", EncoderSaying(c.encoded, c.counted));
    Press(FilmButton());
    EXPECT_EQ(StatusLine(), c.status);
    const Vorda::RecordStore store("./data");
    const std::optional<Vorda::FilmStanding> film = store.FilmOf("log17.log");
    ASSERT_TRUE(film);
    EXPECT_EQ(film->note.film, "./data/mpeg17.mpeg");
    EXPECT_EQ(film->note.streamed, static_cast<std::uint64_t>(c.streamed));
    EXPECT_EQ(film->note.encoded, static_cast<std::uint64_t>(c.encoded));
    EXPECT_EQ(film->note.counted, static_cast<std::uint64_t>(c.counted));
    EXPECT_EQ(film->Checked(), c.checked);
  }
}

// A check ffmpeg cannot make leaves the film written but not checked, and says why in its words.
TEST_F(RecordFilmTest, AFilmThatCannotBeDecodedIsWrittenButNotChecked) {
  PutPartsHere();
  ChooseRecord();
  workspace.PutScriptTool("blob2bmp", StreamerSaying(30));
  workspace.PutScriptTool("ffmpeg",
                          EncoderSaying(30, 0, "  echo './data/mpeg17.mpeg: Invalid data found when "
                                               "processing input' >&2\n  exit 1\n"));
  wxTEST_DIALOG(Press(FilmButton()),
                ExpectInformation("Checking the film ./data/mpeg17.mpeg failed (exit status 1).\n\n"
                                  "ffmpeg said:\n./data/mpeg17.mpeg: Invalid data found when "
                                  "processing input"));
  EXPECT_EQ(StatusLine(), "Film written: ./data/mpeg17.mpeg, 30 frames, 1.0 s, not checked: its "
                          "frames could not be counted");
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/mpeg17.mpeg")), "film\n");
  const std::optional<Vorda::FilmStanding> film = Vorda::RecordStore("./data").FilmOf("log17.log");
  ASSERT_TRUE(film);
  EXPECT_FALSE(film->Checked());
}

// A press while the film is checked ends the check: the film stays, not checked.
TEST_F(RecordFilmTest, ACancelledCheckLeavesTheFilmNotChecked) {
  PutPartsHere();
  ChooseRecord();
  const fs::path started = workspace.Root() / "check-started";
  workspace.PutScriptTool("blob2bmp", StreamerSaying(30));
  workspace.PutScriptTool("ffmpeg", EncoderSaying(30, 0, "  echo frame=12\n  touch '" +
                                                             started.string() +
                                                             "'\n  exec sleep 60\n"));
  wxButton* film = FilmButton();
  Click(film);
  ASSERT_TRUE(PumpEventsUntil([&] { return fs::exists(started); }));
  ASSERT_TRUE(PumpEventsUntil([&] { return film->GetLabel() == "Checking the film, 12 / 30 frames, press to cancel"; }))
      << film->GetLabel();
  wxTEST_DIALOG(Press(film),
                ExpectInformation("Making the film was cancelled.\n\nThe film ./data/mpeg17.mpeg "
                                  "was written, but its check was cancelled: it is not checked."));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/mpeg17.mpeg")), "film\n");
  const std::optional<Vorda::FilmStanding> note = Vorda::RecordStore("./data").FilmOf("log17.log");
  ASSERT_TRUE(note);
  EXPECT_FALSE(note->Checked());
  EXPECT_EQ(film->GetLabel(), "Convert Record to MPEG");
}

// A failure is told in the words of the tool that failed, under the stage it ended; the
// earlier film stays.
TEST_F(RecordFilmTest, AFailureNamesItsStageAndTheToolsWordsAndKeepsTheEarlierFilm) {
  PutPartsHere();
  ChooseRecord();
  workspace.PutWorkFile("data/mpeg17.mpeg", "earlier film");
  const struct {
    const char* what;
    const char* streamer;
    const char* encoder;
    std::string box;
  } cases[] = {
      {"the encoder refuses its options", "cat /dev/zero\n",
       "cat > /dev/null & echo \"Unknown encoder 'nosuch'\" >&2; exit 1\n",
       "Encoding ./data/mpeg17.mpeg failed (exit status 1).\n\nffmpeg said:\nUnknown encoder "
       "'nosuch'"},
      {"the streamer cannot read a part", "echo 'cannot read ./data/part1.blob' >&2; exit 2\n",
       "for last in \"$@\"; do :; done\ncat > \"$last\"\n",
       "Reading the frames of log17.log failed (exit status 2).\n\nblob2bmp said:\ncannot read "
       "./data/part1.blob"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    workspace.PutScriptTool("blob2bmp", kAnswerTheSize + std::string(c.streamer));
    workspace.PutScriptTool("ffmpeg", c.encoder);
    wxTEST_DIALOG(Press(FilmButton()), ExpectError(c.box));
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/mpeg17.mpeg")), "earlier film");
  }
}

// Without the pictures' size ffmpeg cannot read them: when blob2bmp cannot tell it (no frame
// to keep, say) or answers something that is no size, the job ends there in blob2bmp's
// words, ffmpeg is not started and the earlier film stays.
TEST_F(RecordFilmTest, APictureSizeNotToldEndsTheFilmBeforeFfmpeg) {
  PutPartsHere();
  ChooseRecord();
  workspace.PutWorkFile("data/mpeg17.mpeg", "earlier film");
  const struct {
    const char* what;
    const char* sizer;
    std::string box;
  } cases[] = {
      {"no frame to keep",
       "echo 'no frame of the recording can be written' >&2; exit 1\n",
       "Reading the frames of log17.log failed (exit status 1).\n\nblob2bmp said:\nno frame "
       "of the recording can be written"},
      {"an answer that is no size", "echo '0x97'; exit 0\n",
       "Reading the frames of log17.log failed: blob2bmp told no size of its pictures.\n\n"
       "It said:\n0x97"},
      {"two answers", "echo 161x97; echo 161x97; exit 0\n",
       "Reading the frames of log17.log failed: blob2bmp told no size of its pictures.\n\n"
       "It said:\n161x97\n161x97"},
      {"no answer", "exit 0\n",
       "Reading the frames of log17.log failed: blob2bmp told no size of its pictures."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The stream itself would work: only the size is missing.
    workspace.PutScriptTool("blob2bmp", "case \"$1\" in --yuv-size)\n" + std::string(c.sizer) +
                                            ";;\nesac\n" + StreamerSaying(30));
    wxTEST_DIALOG(Press(FilmButton()), ExpectError(c.box));
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/mpeg17.mpeg")), "earlier film");
    EXPECT_EQ(ffmpeg.Runs(), std::vector<RecordingTool::Run>{});
  }
}

// A second press cancels in either stage: while the parts are fetched, and while the frames
// are encoded. Nothing half-made stays; the earlier film does.
TEST_F(RecordFilmTest, ASecondPressCancelsInEitherStage) {
  ConnectDevice();
  ChooseRecord();
  workspace.PutWorkFile("data/mpeg17.mpeg", "earlier film");
  workspace.Hang(PullOfTheParts());
  // Found once: its label tells the stage while the job runs.
  wxButton* film = FilmButton();
  Click(film);
  ASSERT_TRUE(PumpEventsUntil([&] { return workspace.HangingAdb().has_value(); }));
  wxTEST_DIALOG(Press(film), ExpectInformation("Making the film was cancelled."));
  EXPECT_EQ(ffmpeg.Runs(), std::vector<RecordingTool::Run>{});

  PutPartsHere();
  const fs::path started = workspace.Root() / "encoder-started";
  workspace.PutScriptTool("ffmpeg", "for last in \"$@\"; do :; done\necho half > \"$last\"\n"
                                    "touch '" + started.string() + "'\nexec sleep 60\n");
  Click(film);
  ASSERT_TRUE(PumpEventsUntil([&] { return fs::exists(started); }));
  EXPECT_EQ(film->GetLabel(), "Encoding, press to cancel");
  wxTEST_DIALOG(Press(film), ExpectInformation("Making the film was cancelled."));
  EXPECT_EQ(StatusLine(), "Making the film was cancelled.");
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/mpeg17.mpeg")), "earlier film");
  EXPECT_EQ(film->GetLabel(), "Convert Record to MPEG");
}


// "Film Selected": each selected recording's film in one job, the missing parts fetched first.
// A recording whose parts are not on the device is told with its cause and the others go on;
// a second press tries only the one not filmed.
TEST_F(RecordFilmTest, FilmSelectedMakesEachFilmAndTakesUpOnlyWhatFailed) {
  ConnectDevice();
  for (const char* n : {"1", "2", "3"}) {
    const std::string folder = std::string("/sdcard/VordaARApp/f") + n + "/";
    workspace.PutWorkFile(std::string("data/log") + n + ".log",
                          "VideoBlobFile " + folder + "v" + n + ".blob\n"
                          "SuppVideoDataFile " + folder + "v" + n + ".supp\n");
  }
  workspace.PutWorkFile("data/v1.blob", "blob1");
  workspace.PutWorkFile("data/v1.supp", "supp1");
  workspace.PutDeviceFile("/sdcard/VordaARApp/f2/v2.blob", "blob2");
  workspace.PutDeviceFile("/sdcard/VordaARApp/f2/v2.supp", "supp2");
  workspace.PutScriptTool("blob2bmp", StreamerSaying(30));
  workspace.PutScriptTool("ffmpeg", EncoderSaying(30, 30));
  Vorda::RecordingsSection& recordings = WindowConfigurator().Sections().recordings;
  const std::uint64_t before = recordings.RowsShown();
  Press(Button("Update List"));
  ASSERT_TRUE(PumpEventsUntil([&] { return recordings.RowsShown() > before; }));
  recordings.List()->SelectOnly({"log1.log", "log2.log", "log3.log"});
  wxButton* film = FindButton(recordings.List()->GetParent(), "Film Selected");
  ASSERT_NE(film, nullptr);
  film->UpdateWindowUI();

  wxTEST_DIALOG(Press(film),
                ExpectErrorHolding("Not every selected recording was filmed:\n\nlog3.log: ",
                                   {"v3.blob", "v3.supp"}));
  EXPECT_EQ(StatusLine().rfind("Not every selected recording was filmed:", 0), 0u) << StatusLine();
  const Vorda::RecordStore store("./data");
  for (const char* n : {"1", "2"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath(std::string("data/mpeg") + n + ".mpeg")), "film\n");
    const std::optional<Vorda::FilmStanding> note = store.FilmOf(std::string("log") + n + ".log");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->Checked());
  }
  EXPECT_FALSE(store.FilmOf("log3.log"));
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data/mpeg3.mpeg")));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/v2.blob")), "blob2");

  // The parts of log3 are on the device now: only log3 is fetched and filmed.
  workspace.PutDeviceFile("/sdcard/VordaARApp/f3/v3.blob", "blob3");
  workspace.PutDeviceFile("/sdcard/VordaARApp/f3/v3.supp", "supp3");
  // Films written now say so, and the earlier ones stay as they were.
  std::string again = EncoderSaying(30, 30);
  again.replace(again.find("echo film"), 9, "echo again");
  workspace.PutScriptTool("ffmpeg", again);
  const std::size_t adbBefore = workspace.AdbCalls().size();
  wxTEST_DIALOG(Press(film),
                ExpectInformation("The films of 1 recording were made and checked"));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/mpeg1.mpeg")), "film\n");
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/mpeg2.mpeg")), "film\n");
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/mpeg3.mpeg")), "again\n");
  const std::vector<AdbCall> calls = workspace.AdbCalls();
  ASSERT_EQ(calls.size(), adbBefore + 1);
  EXPECT_EQ(calls.back(), (AdbCall{"pull", "/sdcard/VordaARApp/f3/v3.blob",
                                   "/sdcard/VordaARApp/f3/v3.supp", "./data"}));
  ASSERT_TRUE(Vorda::RecordStore("./data").FilmOf("log3.log"));
  EXPECT_TRUE(Vorda::RecordStore("./data").FilmOf("log3.log")->Checked());

  // A part put here anew since its film was made: that film alone is made again.
  workspace.PutWorkFile("data/v1.blob", "blob1, put here anew");
  wxTEST_DIALOG(Press(film),
                ExpectInformation("The films of 1 recording were made and checked"));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/mpeg1.mpeg")), "again\n");
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/mpeg2.mpeg")), "film\n");
  EXPECT_TRUE(Vorda::RecordStore("./data").FilmOf("log1.log")->Checked());
}

// A batch's progress is a long line: while it runs its button takes the row under the list,
// the other two step aside, and all three are back once it ends.
TEST_F(RecordFilmTest, FilmSelectedTakesTheRowWhileItRuns) {
  ConnectDevice();
  workspace.PutWorkFile("data/log1.log",
                        "VideoBlobFile /sdcard/VordaARApp/f1/v1.blob\n"
                        "SuppVideoDataFile /sdcard/VordaARApp/f1/v1.supp\n");
  workspace.PutDeviceFile("/sdcard/VordaARApp/f1/v1.blob", "blob1");
  workspace.PutDeviceFile("/sdcard/VordaARApp/f1/v1.supp", "supp1");
  workspace.Hang({"pull", "/sdcard/VordaARApp/f1/v1.blob", "/sdcard/VordaARApp/f1/v1.supp",
                  "./data"});
  Vorda::RecordingsSection& recordings = WindowConfigurator().Sections().recordings;
  const std::uint64_t before = recordings.RowsShown();
  Press(Button("Update List"));
  ASSERT_TRUE(PumpEventsUntil([&] { return recordings.RowsShown() > before; }));
  recordings.List()->SelectOnly({"log1.log"});
  wxWindow* parent = recordings.List()->GetParent();
  wxButton* film = FindButton(parent, "Film Selected");
  wxButton* obtain = FindButton(parent, "Obtain Selected");
  wxButton* free = FindButton(parent, "Free Selected on Device");
  ASSERT_TRUE(film != nullptr && obtain != nullptr && free != nullptr);
  film->UpdateWindowUI();
  const int width = film->GetSize().x;

  Click(film);
  ASSERT_TRUE(PumpEventsUntil([&] { return workspace.HangingAdb().has_value(); }));
  EXPECT_FALSE(obtain->IsShown());
  EXPECT_FALSE(free->IsShown());
  EXPECT_GT(film->GetSize().x, 2 * width) << "the busy button takes the row";
  EXPECT_EQ(film->GetLabel().utf8_string().rfind("Film 1 of 1, log1.log: ", 0), 0u)
      << film->GetLabel().utf8_string();

  wxTEST_DIALOG({
    Click(film);
    WaitForJobs();
  }, ExpectMessage("a box that the films were cancelled",
                   [](const std::string& text) { return text.find("cancelled") != std::string::npos; },
                   wxICON_INFORMATION));
  EXPECT_TRUE(obtain->IsShown());
  EXPECT_TRUE(free->IsShown());
  EXPECT_EQ(film->GetSize().x, width);
}

}  // namespace
}  // namespace VordaTest
