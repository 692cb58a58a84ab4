// The video section: its fields and their defaults, the BMP and MPEG steps with stand-ins for
// blob2bmp and ffmpeg, and removing the frame folder.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>

#include "platform/process.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

// Compared with the output field as one text. Cut at its blanks it gives eight arguments, which
// the word-by-word test lists one by one.
const char kDefaultOutputOptions[] =
    "-c:v libx264 -force_key_frames expr:gte(t,n_forced) -r 30 -pix_fmt yuv420p";
// A record with video parts, which is what enables merging and the BMP step. The tests only need
// the lines: the files they name are not put on the device.
const char kVideoDescription[] =
    "VideoBlobFile /sdcard/VordaARApp/r17/part0.blob\n"
    "SuppVideoDataFile /sdcard/VordaARApp/r17/part0.supp\n";

class VideoSectionTest : public WindowTest {
protected:
  VideoSectionTest() = default;
  explicit VideoSectionTest(const std::string& workFolderName) : WindowTest(workFolderName) {}

  // Refreshing ends with no record chosen, so each test starts from there.
  void SetUp() override { Press(Button("Update List")); }

  static wxButton* Button(const char* label) { return FindButton(MainPanel(), label); }

  // The three fields of the section, top to bottom (the record chooser's own field is not a
  // child of the panel).
  static wxTextCtrl* Field(int row) {
    // Only direct children are looked at, in the order they were created. A text field added to
    // the panel above or between these would shift the rows; a missing row makes at() throw.
    std::vector<wxTextCtrl*> fields;
    for (wxWindow* child : MainPanel()->GetChildren())
      if (auto* field = dynamic_cast<wxTextCtrl*>(child)) fields.push_back(field);
    return fields.at(static_cast<std::size_t>(row));
  }
  static wxTextCtrl* BmpOutput() { return Field(0); }
  static wxTextCtrl* FfmpegInput() { return Field(1); }
  static wxTextCtrl* FfmpegOutput() { return Field(2); }

  // The "Default" button of a field's row.
  static wxButton* DefaultButton(wxTextCtrl* field) {
    // The rows' buttons share one label, so a search by label could not tell them apart. The
    // field's own sizer holds just its row.
    for (const SizerEntry& item : SizerItems(field->GetContainingSizer()))
      if (auto* button = dynamic_cast<wxButton*>(item.window)) return button;
    return nullptr;
  }

  // The file has to be written before the refresh and the refresh done before the choice, as the
  // chooser offers only what the last listing found. The refresh drops the record chosen before.
  void ChooseRecord(const std::string& file, const std::string& description) const {
    workspace.PutWorkFile("data/" + file, description);
    Press(Button("Update List"));
    Choose(FindAll<wxOwnerDrawnComboBox>(MainPanel()).at(0), wxString::FromUTF8(file));
  }

  // The logs lie beside the working folder and not in it, so they do not show up when a test lists
  // that folder's whole tree.
  RecordingTool ffmpeg{workspace.Root() / "Tools" / "ffmpeg", workspace.Root() / "ffmpeg.log"};
  RecordingTool blob2bmp{workspace.Root() / "Tools" / "blob2bmp", workspace.Root() / "blob2bmp.log"};
};

TEST_F(VideoSectionTest, FieldsHoldTheirDefaultsWithoutARecord) {
  // With no record the name in imgs/imgs<name> is empty, which leaves imgs/imgs.
  EXPECT_EQ(BmpOutput()->GetValue(), "./imgs/imgs/img_%05d.bmp");
  EXPECT_EQ(FfmpegInput()->GetValue(), "-framerate 30");
  EXPECT_EQ(FfmpegOutput()->GetValue(), kDefaultOutputOptions);
  EXPECT_FALSE(Button("Merge Current Record Data")->IsEnabled());
  EXPECT_FALSE(Button("Convert Blob to BMP")->IsEnabled());
  // The MPEG step and the deletion work from the frame pattern, so their buttons stay enabled
  // without a record.
  EXPECT_TRUE(Button("Convert BMP to MPEG")->IsEnabled());
  EXPECT_TRUE(Button("Delete directory with BMPs")->IsEnabled());
}

TEST_F(VideoSectionTest, ChoosingARecordResetsOnlyTheFramePattern) {
  BmpOutput()->SetValue("mine/%d.bmp");
  FfmpegInput()->SetValue("-framerate 25");
  FfmpegOutput()->SetValue("-c:v mpeg4");
  ChooseRecord("log17.log", kVideoDescription);
  // The record's name 17 is put into the folder, and the operator's own pattern is lost. The
  // ffmpeg options do not depend on the record and stay as typed.
  EXPECT_EQ(BmpOutput()->GetValue(), "./imgs/imgs17/img_%05d.bmp");
  EXPECT_EQ(FfmpegInput()->GetValue(), "-framerate 25");
  EXPECT_EQ(FfmpegOutput()->GetValue(), "-c:v mpeg4");
  EXPECT_TRUE(Button("Merge Current Record Data")->IsEnabled());
  EXPECT_TRUE(Button("Convert Blob to BMP")->IsEnabled());

  Press(DefaultButton(FfmpegInput()));
  Press(DefaultButton(FfmpegOutput()));
  BmpOutput()->SetValue("x");
  Press(DefaultButton(BmpOutput()));
  EXPECT_EQ(FfmpegInput()->GetValue(), "-framerate 30");
  EXPECT_EQ(FfmpegOutput()->GetValue(), kDefaultOutputOptions);
  // The default of this field follows the current record: imgs17 and not the imgs of the start.
  EXPECT_EQ(BmpOutput()->GetValue(), "./imgs/imgs17/img_%05d.bmp");
}

TEST_F(VideoSectionTest, WithoutVideoPartsBothConversionsSayNoRecordSelected) {
  // The record is chosen and has data, but none of it is video.
  ChooseRecord("log3.log", "CameraDataFile /sdcard/c.bin\n");
  wxTEST_DIALOG(Press(Button("Convert BMP to MPEG")), ExpectError("No record selected"));
  wxTEST_DIALOG(Press(Button("Convert Blob to BMP")), ExpectError("No record selected"));
  Press(Button("Merge Current Record Data"));  // nothing to merge: nothing happens
  EXPECT_EQ(Button("Merge Current Record Data")->GetLabel(), "Merge Current Record Data");
  EXPECT_EQ(ffmpeg.Runs(), std::vector<RecordingTool::Run>{});
  EXPECT_EQ(blob2bmp.Runs(), std::vector<RecordingTool::Run>{});
  // The BMP step gives up before it makes its frame folder.
  EXPECT_FALSE(fs::exists(workspace.WorkPath("imgs")));
}

TEST_F(VideoSectionTest, ConvertBmpToMpegHandsFfmpegTheFieldsWordByWord) {
  ChooseRecord("log17.log", kVideoDescription);
  struct Case {
    const char* input;
    const char* output;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"-framerate 30", kDefaultOutputOptions,
       {"-framerate", "30", "-i", "./imgs/imgs17/img_%05d.bmp", "-c:v", "libx264",
        "-force_key_frames", "expr:gte(t,n_forced)", "-r", "30", "-pix_fmt", "yuv420p", "-y",
        "./data/mpeg17.mpeg"}},
      {"", "-vf \"scale=640:-2, hflip\"  -an",
       {"-i", "./imgs/imgs17/img_%05d.bmp", "-vf", "scale=640:-2, hflip", "-an", "-y",
        "./data/mpeg17.mpeg"}},
      {"-framerate '24' -start_number 1", "$(touch pwned) ; `id`",
       {"-framerate", "24", "-start_number", "1", "-i", "./imgs/imgs17/img_%05d.bmp",
        "$(touch", "pwned)", ";", "`id`", "-y", "./data/mpeg17.mpeg"}},
      // ffmpeg's own escapes keep their backslashes inside single quotes.
      {"", "-metadata 'comment=a\\:b' -vf drawtext=text=x\\\\,y",
       {"-i", "./imgs/imgs17/img_%05d.bmp", "-metadata", "comment=a\\:b", "-vf",
        "drawtext=text=x\\,y", "-y", "./data/mpeg17.mpeg"}},
  };
  std::vector<RecordingTool::Run> expected;
  for (const Case& c : cases) {
    FfmpegInput()->SetValue(c.input);
    FfmpegOutput()->SetValue(c.output);
    Press(Button("Convert BMP to MPEG"));
    expected.push_back({workspace.WorkPath(), c.arguments});
  }
  EXPECT_EQ(ffmpeg.Runs(expected.size()), expected);
  EXPECT_FALSE(fs::exists(workspace.WorkPath("pwned")));
}

// A quote left open makes it unclear where the operator's last option ends: neither film is
// started, and the field is named with its text.
TEST_F(VideoSectionTest, AFieldThatLeavesAQuoteOpenStartsNoFilm) {
  ChooseRecord("log17.log", kVideoDescription);
  const std::string tail =
      "\n\nClose the quote, or write the quote character with a backslash before it, and press "
      "the button again.";
  FfmpegOutput()->SetValue("-vf 'scale=640:-2, hflip");
  const std::string outputRefusal =
      "The field \"ffmpeg output params\" leaves a quote open: -vf 'scale=640:-2, hflip" + tail;
  wxTEST_DIALOG(Press(Button("Convert BMP to MPEG")), ExpectError(outputRefusal));
  wxTEST_DIALOG(Press(Button("Convert Record to MPEG")), ExpectError(outputRefusal));
  FfmpegOutput()->SetValue(kDefaultOutputOptions);
  FfmpegInput()->SetValue("-metadata \"title=Probe");
  wxTEST_DIALOG(Press(Button("Convert BMP to MPEG")),
                ExpectError("The field \"ffmpeg input params\" leaves a quote open: -metadata "
                            "\"title=Probe" + tail));
  EXPECT_EQ(ffmpeg.Runs(), std::vector<RecordingTool::Run>{});
  EXPECT_EQ(blob2bmp.Runs(), std::vector<RecordingTool::Run>{});
}

TEST_F(VideoSectionTest, ConvertBlobToBmpMakesTheFrameFolderFirst) {
  ChooseRecord("log17.log", kVideoDescription);
  struct Case {
    const char* pattern;
    const char* folder;  // nullptr: none made
  };
  const Case cases[] = {
      {"./imgs/imgs17/img_%05d.bmp", "imgs/imgs17"},
      {"img_%05d.bmp", nullptr},
      {"out/sub\\img_%05d.bmp", "out"},  // a "/" wins over a later backslash
  };
  std::vector<RecordingTool::Run> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    BmpOutput()->SetValue(c.pattern);
    Press(Button("Convert Blob to BMP"));
    if (c.folder) {
      EXPECT_TRUE(fs::is_directory(workspace.WorkPath(c.folder)));
    }
    expected.push_back({workspace.WorkPath(), {"./data/blob17.blob", c.pattern}});
  }
  EXPECT_EQ(ListTree(workspace.WorkPath()),
            (std::vector<std::string>{"data/", "data/.origins", "data/.origins.lock", "data/log17.log", "imgs/",
                                      "imgs/imgs17/", "out/"}));
  EXPECT_EQ(blob2bmp.Runs(expected.size()), expected);
}

// An operator's folders and files carry the names of the operator's language: what the fields
// hold reaches the tools byte for byte, in a working folder named so too.
class OperatorFolderTest : public VideoSectionTest {
protected:
  OperatorFolderTest() : VideoSectionTest("Prüfstand ü") {}
};

TEST_F(OperatorFolderTest, NonAsciiFieldsReachTheToolsExactly) {
  ChooseRecord("log17.log", kVideoDescription);
  BmpOutput()->SetValue(wxString::FromUTF8("./bilder_ä/img_%05d.bmp"));
  Press(Button("Convert Blob to BMP"));
  EXPECT_TRUE(fs::is_directory(workspace.WorkPath("bilder_ä")));
  FfmpegInput()->SetValue("-framerate 30");
  FfmpegOutput()->SetValue(
      wxString::FromUTF8("-i \"./Logo Prüfung ß.png\" -filter_complex overlay"));
  // The BMP step's pattern is also this step's input, so the folder with the umlaut reaches ffmpeg
  // through the shared field, and the quoted logo path stays one argument despite its blank.
  Press(Button("Convert BMP to MPEG"));

  const std::vector<RecordingTool::Run> frames = blob2bmp.Runs(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].workingFolder, workspace.WorkPath());
  EXPECT_EQ(frames[0].arguments,
            (std::vector<std::string>{"./data/blob17.blob", "./bilder_ä/img_%05d.bmp"}));
  const std::vector<RecordingTool::Run> films = ffmpeg.Runs(1);
  ASSERT_EQ(films.size(), 1u);
  EXPECT_EQ(films[0].workingFolder, workspace.WorkPath());
  EXPECT_EQ(films[0].arguments,
            (std::vector<std::string>{"-framerate", "30", "-i", "./bilder_ä/img_%05d.bmp", "-i",
                                      "./Logo Prüfung ß.png", "-filter_complex", "overlay",
                                      "-y", "./data/mpeg17.mpeg"}));
}

TEST_F(OperatorFolderTest, ADescriptionNamedWithSharpSIsListedAndChosen) {
  // Cutting "log" and ".log" leaves _Straße, underscore included.
  ChooseRecord("log_Straße.log", kVideoDescription);
  EXPECT_EQ(SortedRecordItems(), std::vector<std::string>{"log_Straße.log"});
  EXPECT_EQ(RecordChooser()->GetValue(), wxString::FromUTF8("log_Straße.log"));
  // The record's name, cut from the file's, names its frame folder.
  EXPECT_EQ(BmpOutput()->GetValue(), wxString::FromUTF8("./imgs/imgs_Straße/img_%05d.bmp"));
  EXPECT_TRUE(Button("Merge Current Record Data")->IsEnabled());
}

// Frames an earlier run left in the folder never join this run's: once blob2bmp has written
// frames, the folder holds its frames of the pattern alone, and the outcome says how many
// earlier ones went. A run that wrote none leaves the earlier frames as they were.
TEST_F(VideoSectionTest, ConvertBlobToBmpLeavesOnlyThisRunsFrames) {
  ChooseRecord("log17.log", kVideoDescription);
  const std::string earlier = "earlier";
  const std::string written = std::string("BM\x06\0\0\0", 6);
  const auto frameName = [](int number) {
    char name[32];
    std::snprintf(name, sizeof name, "img_%05d.bmp", number);
    return std::string(name);
  };
  const auto frames = [&](int first, int last) {
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) names.push_back(frameName(i));
    return names;
  };
  // Writes frames 1 to `count` the way blob2bmp does, then ends with `status`.
  const auto writer = [&](int count, int status) {
    workspace.PutScriptTool(
        "blob2bmp", "i=1\nwhile [ $i -le " + std::to_string(count) +
                        " ]; do printf 'BM\\006\\000\\000\\000' > \"$(printf \"$2\" $i)\"; "
                        "i=$((i+1)); done\n"
                        "[ " + std::to_string(status) + " = 0 ] || echo 'blob2bmp: cannot write' >&2\n"
                        "exit " + std::to_string(status) + "\n");
  };
  const std::string removed =
      " of ./imgs/imgs17/img_%05d.bmp that this run did not write again were removed, so that "
      "the folder holds this run's frames alone.";

  struct Case {
    const char* name;
    int writes;
    int status;
    std::vector<std::string> frames;  // what the folder holds of the pattern afterwards
    bool rewritten;                   // those frames are this run's
    std::string told;                 // a failure's box ends so; empty: no box
    std::string status_line;
  };
  const std::vector<Case> cases = {
      {"a shorter record", 12, 0, frames(1, 12), true, "",
       "Frames written: ./imgs/imgs17 holds 12 frames; 29 earlier frames removed"},
      {"a run that stopped part-way", 5, 1, frames(1, 5), true, "\n\n36 earlier frames" + removed,
       "Writing the frames of ./data/blob17.blob failed (exit status 1)."},
      {"a run that wrote nothing", 0, 1, frames(0, 40), false, "blob2bmp: cannot write",
       "Writing the frames of ./data/blob17.blob failed (exit status 1)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(workspace.WorkPath("imgs"));
    for (const std::string& name : frames(0, 40)) workspace.PutWorkFile("imgs/imgs17/" + name, earlier);
    workspace.PutWorkFile("imgs/imgs17/img_000001.bmp", earlier);  // another pattern's
    workspace.PutWorkFile("imgs/imgs17/notes.txt", earlier);
    writer(c.writes, c.status);
    if (c.told.empty()) {
      Press(Button("Convert Blob to BMP"));
    } else {
      wxTEST_DIALOG(Press(Button("Convert Blob to BMP")),
                    ExpectMessage(
                        "the failure, ending in \"" + c.told + "\"",
                        [&](const std::string& text) {
                          return text.starts_with(c.status_line) && text.ends_with(c.told);
                        },
                        wxICON_ERROR));
    }
    std::vector<std::string> expected = c.frames;
    expected.push_back("img_000001.bmp");
    expected.push_back("notes.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListTree(workspace.WorkPath("imgs/imgs17")), expected);
    for (const std::string& name : c.frames)
      EXPECT_EQ(ReadWholeFile(workspace.WorkPath("imgs/imgs17/" + name)),
                c.rewritten ? written : earlier)
          << name;
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("imgs/imgs17/notes.txt")), earlier);
    EXPECT_EQ(StatusLine(), c.status_line);
  }
}

// A cancelled run keeps its whole frames, and the earlier ones beyond them go too: the box says
// how many.
TEST_F(VideoSectionTest, ACancelledConvertBlobToBmpLeavesOnlyItsWholeFrames) {
  ChooseRecord("log17.log", kVideoDescription);
  for (int i = 1; i <= 40; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "imgs/imgs17/img_%05d.bmp", i);
    workspace.PutWorkFile(name, "earlier");
  }
  workspace.PutScriptTool("blob2bmp",
                          "for i in 1 2 3; do printf 'BM\\006\\000\\000\\000' > "
                          "\"$(printf \"$2\" $i)\"; done\n"
                          "echo 'frame 3 of 12'\n"
                          "exec sleep 60\n");
  wxButton* convert = Button("Convert Blob to BMP");
  Click(convert);
  ASSERT_TRUE(PumpEventsUntil(
      [&] { return convert->GetLabel() == "Writing frames 3 / 12, press to cancel"; }));
  wxTEST_DIALOG({ Click(convert); WaitForJobs(); },
                ExpectInformation("Writing the BMP frames was cancelled.\n\n37 earlier frames of "
                                  "./imgs/imgs17/img_%05d.bmp that this run did not write again "
                                  "were removed, so that the folder holds this run's frames "
                                  "alone."));
  EXPECT_EQ(ListTree(workspace.WorkPath("imgs/imgs17")),
            (std::vector<std::string>{"img_00001.bmp", "img_00002.bmp", "img_00003.bmp"}));
}

// The frames of a merged blob: each an 8-byte little-endian length, then its bytes.
std::string MergedBlob(int frames) {
  std::string blob;
  // The length 8 has to be given: without it the string would end at the first zero byte and the
  // prefix would be one byte long. The 3 is the size of "jpg", so each frame takes 11 bytes and
  // eight frames take 88.
  for (int i = 0; i < frames; ++i) blob += std::string("\x03\0\0\0\0\0\0\0", 8) + "jpg";
  return blob;
}

// With the real ffmpeg: the status bar says what film was written, with ffmpeg's own count of
// frames and the film's length at its rate (5 images read at 5 per second, written at 30: 30
// frames, 1.0 s). A frame folder shorter than the record's merged blob (a BMP step stopped on
// a full disk) or longer (frames of an earlier run) is told with both counts, and the film
// stays.
TEST_F(VideoSectionTest, TheFilmIsToldWithItsFramesAndAFrameFolderOfAnotherLengthWithBothCounts) {
  workspace.LinkTool("ffmpeg", "/usr/bin/ffmpeg");
  ChooseRecord("log17.log", kVideoDescription);
  fs::create_directories(workspace.WorkPath("imgs/imgs17"));
  const Vorda::Platform::ToolResult made = Vorda::Platform::RunTool(
      {"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=1",
       "-frames:v", "5", "-start_number", "1", "-y",
       workspace.WorkPath("imgs/imgs17/img_%05d.bmp").string()});
  ASSERT_TRUE(made.Succeeded()) << made.errorTail;
  FfmpegInput()->SetValue("-framerate 5");

  const std::string film = "Film written: ./data/mpeg17.mpeg, 30 frames, 1.0 s";
  struct Case {
    const char* name;
    int blobFrames;  // -1: no merged blob
    std::string notice;
    std::string status;
  };
  const Case cases[] = {
      {"no merged blob", -1, "", film},
      {"as many frames as the blob", 5, "", film},
      {"a short frame folder", 8,
       "The film was made from 5 BMP frames in ./imgs/imgs17, but the merged video "
       "./data/blob17.blob holds 8 frames.\n\nThe other frames were not written (writing "
       "stopped early, on a full disk for example, or they were damaged). Press \"Convert Blob "
       "to BMP\" and then \"Convert BMP to MPEG\" again for the whole record.",
       film + "; only 5 of 8 frames"},
      {"more frames than the blob", 3,
       "The film was made from 5 BMP frames in ./imgs/imgs17, but the merged video "
       "./data/blob17.blob holds 3 frames.\n\nThe folder holds frames that are not this "
       "video's (left there by an earlier run, for example). Press \"Convert Blob to BMP\" and "
       "then \"Convert BMP to MPEG\" again for this record alone.",
       film + "; 5 frames for a record of 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(workspace.WorkPath("data/blob17.blob"));
    fs::remove(workspace.WorkPath("data/mpeg17.mpeg"));
    if (c.blobFrames >= 0) workspace.PutWorkFile("data/blob17.blob", MergedBlob(c.blobFrames));
    if (c.notice.empty())
      Press(Button("Convert BMP to MPEG"));
    else
      wxTEST_DIALOG(Press(Button("Convert BMP to MPEG")), ExpectInformation(c.notice));
    EXPECT_EQ(StatusLine(), c.status);
    EXPECT_GT(fs::file_size(workspace.WorkPath("data/mpeg17.mpeg")), 0u);
  }

  // A failure is told by its first line there; ffmpeg's banner is not in its box.
  BmpOutput()->SetValue("./imgs/none/img_%05d.bmp");
  wxTEST_DIALOG(
      Press(Button("Convert BMP to MPEG")),
      ExpectMessage(
          "the encode's failure",
          [](const std::string& text) {
            return text.starts_with("Encoding ./data/mpeg17.mpeg failed (exit status 1).") &&
                   text.find("./imgs/none/img_%05d.bmp: No such file or directory") !=
                       std::string::npos &&
                   text.find("libav") == std::string::npos;
          },
          wxICON_ERROR));
  EXPECT_EQ(StatusLine(), "Encoding ./data/mpeg17.mpeg failed (exit status 1).");
}

// A record name that is no plain text never reaches a tool.
TEST_F(VideoSectionTest, UnsafeRecordNamesRunNothing) {
  // The name cut from this file is $(touch pwned). The same text in an options field is passed on
  // as plain words; in a record name it keeps both tools from starting.
  ChooseRecord("log$(touch pwned).log", kVideoDescription);
  Press(Button("Convert BMP to MPEG"));
  Press(Button("Convert Blob to BMP"));
  EXPECT_EQ(ffmpeg.Runs(), std::vector<RecordingTool::Run>{});
  EXPECT_EQ(blob2bmp.Runs(), std::vector<RecordingTool::Run>{});
}

// A frame folder that holds more than frames goes with everything in it once the operator says
// so; one of frames alone goes at once.
TEST_F(VideoSectionTest, DeleteRemovesTheFrameFolderWithEverythingInIt) {
  ChooseRecord("log17.log", kVideoDescription);
  workspace.PutWorkFile("imgs/imgs17/img_00001.bmp", "BM");
  workspace.PutWorkFile("imgs/imgs17/notes.txt", "not a frame");
  workspace.PutWorkFile("imgs/imgs18/img_00001.bmp", "BM");
  wxTEST_DIALOG(Press(Button("Delete directory with BMPs")),
                ExpectQuestion("./imgs/imgs17 holds 1 file that is not a frame of img_%05d.bmp: "
                               "notes.txt.\n\nDelete the folder with everything in it?",
                               wxID_YES));
  EXPECT_EQ(ListTree(workspace.WorkPath()),
            (std::vector<std::string>{"data/", "data/log17.log", "imgs/", "imgs/imgs18/",
                                      "imgs/imgs18/img_00001.bmp"}));
  EXPECT_EQ(StatusLine(), "./imgs/imgs17 deleted");
  Press(Button("Delete directory with BMPs"));
  EXPECT_EQ(StatusLine(), "./imgs/imgs17 was not there");

  BmpOutput()->SetValue("img_%05d.bmp");  // no folder named: nothing happens
  Press(Button("Delete directory with BMPs"));
  EXPECT_TRUE(fs::exists(workspace.WorkPath("imgs/imgs18/img_00001.bmp")));

  // Frames of the pattern and empty folders are all a frame folder holds: it goes without a
  // word.
  for (const char* frame : {"img_00000.bmp", "img_00002.bmp", "img_123456.bmp"})
    workspace.PutWorkFile(std::string("imgs/imgs18/") + frame, "BM");
  fs::create_directories(workspace.WorkPath("imgs/imgs18/empty/deeper"));
  BmpOutput()->SetValue("./imgs/imgs18/img_%05d.bmp");
  Press(Button("Delete directory with BMPs"));
  EXPECT_EQ(ListTree(workspace.WorkPath()),
            (std::vector<std::string>{"data/", "data/log17.log", "imgs/"}));
  EXPECT_EQ(StatusLine(), "./imgs/imgs18 deleted");
}

// A folder that holds anything besides frames of the pattern (a wider or narrower number is
// another pattern's) is deleted only on a Yes to a question that names what else is there; No
// is its default. Whatever the folder, in the workspace or out of it.
TEST_F(VideoSectionTest, AFolderThatHoldsMoreIsDeletedOnlyAfterAQuestion) {
  const std::string outside = (workspace.Root() / "notes").string();
  struct Case {
    std::string pattern;
    std::string folder;  // as named by the pattern
    std::vector<std::string> files;  // relative to the folder
    std::string others;  // how the question counts and names the files that are not frames
  };
  std::vector<std::string> many = {"img_00001.bmp"};
  for (int i = 12; i >= 0; --i) many.push_back("note" + std::to_string(100 + i) + ".txt");
  const std::vector<Case> cases = {
      {"./app_data/img_%05d.bmp", "./app_data",
       {"img_00001.bmp", "notes.txt", "config.lua", "maps/map.png", "maps/empty/"},
       "3 files that are not frames of img_%05d.bmp: config.lua, maps/map.png, notes.txt"},
      {"./imgs/imgs/img_%05d.bmp", "./imgs/imgs",
       {"img_00001.bmp", "img_1.bmp", "img_000002.bmp"},
       "2 files that are not frames of img_%05d.bmp: img_000002.bmp, img_1.bmp"},
      {"./imgs/imgs/img_%05d.bmp", "./imgs/imgs", many,
       "13 files that are not frames of img_%05d.bmp: note100.txt, note101.txt, note102.txt, "
       "note103.txt, note104.txt, note105.txt, note106.txt, note107.txt, note108.txt, "
       "note109.txt and 3 more"},
      {outside + "/frame%d.bmp", outside, {"frame1.bmp", "todo.txt"},
       "1 file that is not a frame of frame%d.bmp: todo.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const fs::path base =
        fs::path(c.folder).is_absolute() ? fs::path(c.folder) : workspace.WorkPath(c.folder);
    for (const std::string& file : c.files) {
      fs::create_directories((base / file).parent_path());
      if (!file.ends_with('/')) WriteWholeFile(base / file, "mine");
    }
    const std::vector<std::string> before = ListTree(c.folder);
    BmpOutput()->SetValue(wxString::FromUTF8(c.pattern));
    const std::string question =
        c.folder + " holds " + c.others + ".\n\nDelete the folder with everything in it?";
    wxTEST_DIALOG(Press(Button("Delete directory with BMPs")), ExpectQuestion(question, wxID_NO));
    EXPECT_EQ(ListTree(c.folder), before);
    EXPECT_EQ(StatusLine().rfind(c.folder + " was not deleted: it holds ", 0), 0u)
        << StatusLine();

    wxTEST_DIALOG(Press(Button("Delete directory with BMPs")), ExpectQuestion(question, wxID_YES));
    EXPECT_FALSE(fs::exists(c.folder));
    EXPECT_EQ(StatusLine(), c.folder + " deleted");
  }
  EXPECT_TRUE(fs::is_directory(workspace.WorkPath("imgs")));
  EXPECT_TRUE(fs::is_directory(workspace.Root()));
}

// Never the working folder, a folder above it, the data folder or one holding it, nor a root.
TEST_F(VideoSectionTest, DeleteRefusesFoldersThatHoldTheWorkOrTheData) {
  workspace.PutWorkFile("data/log1.log", "x\n");
  workspace.PutWorkFile("imgs/img_00001.bmp", "BM");
  // A link in the working folder that leads back to it: its name looks like an ordinary subfolder,
  // so only following the link shows what it holds.
  fs::create_directory_symlink(".", workspace.WorkPath("here"));
  const std::string root = workspace.Root().string();
  // The same few places under different spellings: data/.. is the working folder, imgs/../data is
  // the data folder, and the workspace root holds both. Comparing the text alone would miss most
  // of these. The imgs folder made above lets imgs/../data resolve.
  const std::vector<std::string> folders = {
      ".", "", "..", "./data", "data/..", "imgs/../data", "/", "here", root, root + "/work",
  };
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    BmpOutput()->SetValue(folder + "/img_%05d.bmp");
    // "/img_%05d.bmp" names the root by its slash alone: the box names it so.
    const std::string named = folder.empty() ? "/" : folder;
    wxTEST_DIALOG(Press(Button("Delete directory with BMPs")),
                  ExpectError("The folder " + named +
                              " holds the working folder or the data folder and was not deleted"));
  }
  // One file in each folder shows that a refusal leaves the contents alone and not just the
  // folder.
  EXPECT_TRUE(fs::exists(workspace.WorkPath("data/log1.log")));
  EXPECT_TRUE(fs::exists(workspace.WorkPath("imgs/img_00001.bmp")));
}

}  // namespace
}  // namespace VordaTest
