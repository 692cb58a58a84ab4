// The box "Recording": the chosen record's frames in the merge's order, each shown as the
// picture it holds, read back from the window's own pixels. The recording is made here: frames
// of one colour each, in two parts whose frames interleave.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "sections/configurator_sections.h"
#include "sections/frame_view.h"
#include "support/jpeg_blob.h"
#include "support/own_pixels.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

struct Colour {
  unsigned char red, green, blue;
};

// In merge order: the n-th frame is in part n % 2, and its ImageIndex is 10 n.
const Colour kColours[] = {{220, 30, 30},  {30, 200, 40},  {30, 40, 220},
                           {230, 220, 30}, {200, 40, 200}, {30, 210, 210}};
constexpr int kFrames = 6;
// The device's clock in milliseconds: 41 ms between frames.
std::int64_t TimeOf(int frame) { return 7000 + 41 * frame; }

const char kDescription[] =
    "VideoBlobFile /sdcard/VordaARApp/r5/part0.blob\n"
    "SuppVideoDataFile /sdcard/VordaARApp/r5/part0.supp\n"
    "VideoBlobFile /sdcard/VordaARApp/r5/part1.blob\n"
    "SuppVideoDataFile /sdcard/VordaARApp/r5/part1.supp\n";

struct Recording {
  bool times = true;     // the tables have a Timestamp column
  int damagedFrame = -1; // this frame's bytes are no JPEG
};

Vorda::PreviewSection& Preview() { return WindowConfigurator().Sections().preview; }

// The colour at the middle of the picture, as the display shows it.
wxColour ShownColour() {
  Vorda::FrameView* picture = Preview().Picture();
  picture->Update();
  const wxSize size = picture->GetClientSize();
  wxClientDC window(picture);
  wxBitmap pixel(1, 1, 24);
  {
    wxMemoryDC memory(pixel);
    memory.Blit(0, 0, 1, 1, &window, size.x / 2, size.y / 2);
  }
  const wxImage image = pixel.ConvertToImage();
  return wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
}

bool Near(const wxColour& shown, const Colour& expected) {
  return std::abs(shown.Red() - expected.red) <= 8 && std::abs(shown.Green() - expected.green) <= 8 &&
         std::abs(shown.Blue() - expected.blue) <= 8;
}

std::string Describe(const wxColour& colour) {
  return std::to_string(colour.Red()) + "," + std::to_string(colour.Green()) + "," +
         std::to_string(colour.Blue());
}

// Lets the window run, painting included, until `done` holds; false after about ten seconds.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 5; ++i)
    if (YieldUntil(done)) return true;
  return false;
}

std::string Label(const wxStaticText* text) { return text->GetLabel().utf8_string(); }

class PreviewTest : public WindowTest {
protected:
  // The picture is read back from the display, where another test program's window may lie
  // over ours.
  void SetUp() override {
    ASSERT_TRUE(KeepOwnPixels(MainFrame())) << "the display cannot keep the window's pixels";
  }

  void MakeRecording(const Recording& recording) const {
    for (const auto& [name, bytes] : RecordingFiles(recording))
      workspace.PutWorkFile("data/" + name, bytes);
  }

  // The four files of the two parts, by name.
  static std::vector<std::pair<std::string, std::string>> RecordingFiles(
      const Recording& recording) {
    std::string blobs[2];
    std::string tables[2];
    for (std::string& table : tables)
      table = recording.times ? "Timestamp;ImageIndex;ImageOffset;Width;Height\n"
                              : "ImageIndex;ImageOffset;Width;Height\n";
    for (int frame = 0; frame < kFrames; ++frame) {
      const int part = frame % 2;
      const Colour& colour = kColours[frame];
      const std::string jpeg = frame == recording.damagedFrame
                                   ? std::string(300, '\x5a')
                                   : MakeSolidJpeg(64, 36, colour.red, colour.green, colour.blue);
      const std::string line = std::to_string(10 * frame) + ";" +
                               std::to_string(blobs[part].size()) + ";64;36\n";
      tables[part] += recording.times ? std::to_string(TimeOf(frame)) + ";" + line : line;
      blobs[part] += BlobFrame(jpeg);
    }
    std::vector<std::pair<std::string, std::string>> files;
    for (int part = 0; part < 2; ++part) {
      files.emplace_back("part" + std::to_string(part) + ".blob", blobs[part]);
      files.emplace_back("part" + std::to_string(part) + ".supp", tables[part]);
    }
    return files;
  }

  static void ChooseRecord() {
    Press(FindButton(MainPanel(), "Update List"));
    Choose(RecordChooser(), "log5.log");
  }

  void ChooseRecording(const Recording& recording) const {
    MakeRecording(recording);
    workspace.PutWorkFile("data/log5.log", kDescription);
    ChooseRecord();
  }

  // Moves the slider the way the operator does: its value changes, then its event comes.
  static void ShowFrame(int position) {
    wxSlider* slider = Preview().Slider();
    slider->SetValue(position);
    wxCommandEvent event(wxEVT_SLIDER, slider->GetId());
    event.SetEventObject(slider);
    event.SetInt(position);
    slider->ProcessWindowEvent(event);
  }

  static bool SliderReady() { return Preview().Slider()->IsEnabled(); }
};

TEST_F(PreviewTest, EachFrameOfTheMergeOrderShowsItsOwnPictureAndTime) {
  ChooseRecording({});
  ASSERT_TRUE(WaitFor(SliderReady)) << Preview().Picture()->Text();
  wxSlider* slider = Preview().Slider();
  EXPECT_EQ(slider->GetMin(), 0);
  EXPECT_EQ(slider->GetMax(), kFrames - 1);
  EXPECT_EQ(slider->GetPageSize(), 30);
  EXPECT_TRUE(WaitFor([] { return Near(ShownColour(), kColours[0]); }))
      << "the first frame is shown at once; shown " << Describe(ShownColour());

  struct Case {
    int position;
    const char* label;
  };
  // Out of order on purpose: every move asks for another frame than the one shown.
  const Case cases[] = {{3, "Frame 4 of 6, 0.123 s"}, {0, "Frame 1 of 6, 0.000 s"},
                        {5, "Frame 6 of 6, 0.205 s"}, {2, "Frame 3 of 6, 0.082 s"},
                        {1, "Frame 2 of 6, 0.041 s"}, {4, "Frame 5 of 6, 0.164 s"}};
  for (const Case& shown : cases) {
    SCOPED_TRACE(shown.position);
    ShowFrame(shown.position);
    EXPECT_EQ(Label(Preview().FrameLine()), shown.label);
    EXPECT_TRUE(WaitFor([&] { return Near(ShownColour(), kColours[shown.position]); }))
        << "shown " << Describe(ShownColour());
    EXPECT_TRUE(Preview().Picture()->HasPicture());
  }
}

TEST_F(PreviewTest, QuickMovesEndOnTheLastFrameAskedFor) {
  ChooseRecording({});
  ASSERT_TRUE(WaitFor(SliderReady));
  for (int position : {1, 2, 3, 4, 5, 0, 4, 1}) ShowFrame(position);
  EXPECT_TRUE(WaitFor([] { return Near(ShownColour(), kColours[1]); }))
      << "shown " << Describe(ShownColour());
  // What was asked for before comes to nothing later either.
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  EXPECT_TRUE(Near(ShownColour(), kColours[1])) << "shown " << Describe(ShownColour());
  EXPECT_EQ(Label(Preview().FrameLine()), "Frame 2 of 6, 0.041 s");
}

TEST_F(PreviewTest, ATableWithoutTimesSaysSo) {
  ChooseRecording({.times = false});
  ASSERT_TRUE(WaitFor(SliderReady));
  ShowFrame(4);
  EXPECT_EQ(Label(Preview().FrameLine()), "Frame 5 of 6, no time");
  EXPECT_TRUE(WaitFor([] { return Near(ShownColour(), kColours[4]); }));
}

TEST_F(PreviewTest, ADamagedFrameSaysWhyInPlaceOfItsPicture) {
  ChooseRecording({.damagedFrame = 3});
  ASSERT_TRUE(WaitFor(SliderReady));
  ShowFrame(3);
  EXPECT_TRUE(WaitFor([] {
    return Preview().Picture()->Text().rfind("Frame 4 cannot be decoded: ", 0) == 0;
  })) << Preview().Picture()->Text();
  EXPECT_FALSE(Preview().Picture()->HasPicture());
  EXPECT_FALSE(Near(ShownColour(), kColours[3]));
  EXPECT_EQ(Label(Preview().FrameLine()), "Frame 4 of 6, 0.123 s");

  // The frames around it are still shown.
  ShowFrame(4);
  EXPECT_TRUE(WaitFor([] { return Near(ShownColour(), kColours[4]); }));
  EXPECT_TRUE(Preview().Picture()->Text().empty());
}

TEST_F(PreviewTest, MissingPartsAreNamed) {
  struct Case {
    std::vector<std::string> removed;
    std::string said;  // under the frame line when frames are left, else in place of the picture
    int frames;
  };
  const Case cases[] = {
      {{"part1.blob"}, "Not here: part1.blob", 3},
      {{"part1.supp"}, "Not here: part1.supp", 3},
      {{"part0.supp", "part1.blob"},
       "No video parts of log5.log are here: part0.supp, part1.blob", 0},
      {{"part0.blob", "part0.supp", "part1.blob", "part1.supp"},
       "No video parts of log5.log are here: part0.blob, part0.supp, part1.blob, part1.supp", 0},
  };
  for (const Case& shown : cases) {
    SCOPED_TRACE(shown.said);
    MakeRecording({});
    workspace.PutWorkFile("data/log5.log", kDescription);
    for (const std::string& file : shown.removed) fs::remove(fs::path("data") / file);
    ChooseRecord();
    if (shown.frames > 0) {
      ASSERT_TRUE(WaitFor([&] {
        return SliderReady() && Label(Preview().MissingLine()) == shown.said;
      })) << Label(Preview().MissingLine()) << " / " << Preview().Picture()->Text();
      EXPECT_EQ(Preview().Slider()->GetMax(), shown.frames - 1);
      EXPECT_TRUE(WaitFor([] { return Near(ShownColour(), kColours[0]); }));
      ShowFrame(1);
      EXPECT_EQ(Label(Preview().FrameLine()), "Frame 2 of 3, 0.082 s");
      EXPECT_TRUE(WaitFor([] { return Near(ShownColour(), kColours[2]); }));
    } else {
      EXPECT_TRUE(WaitFor([&] { return Preview().Picture()->Text() == shown.said; }))
          << Preview().Picture()->Text();
      EXPECT_FALSE(Preview().Slider()->IsEnabled());
      EXPECT_EQ(Label(Preview().FrameLine()), "");
    }
  }
}

// What assistive technology hears of the picture: its name, and as its description the frame
// line or the sentence shown in its place, kept current.
TEST_F(PreviewTest, ThePictureTellsAssistiveTechnologyWhatItShows) {
  AtkObject* accessible = gtk_widget_get_accessible(Preview().Picture()->GetHandle());
  ASSERT_NE(accessible, nullptr);
  EXPECT_STREQ(atk_object_get_name(accessible), "Recording picture");
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_IMAGE);
  auto description = [accessible] {
    const char* text = atk_object_get_description(accessible);
    return std::string(text == nullptr ? "" : text);
  };

  ChooseRecording({.damagedFrame = 2});
  ASSERT_TRUE(WaitFor(SliderReady));
  ShowFrame(5);
  EXPECT_TRUE(WaitFor([&] { return description() == "Frame 6 of 6, 0.205 s"; })) << description();
  ShowFrame(2);
  EXPECT_TRUE(WaitFor([&] { return description().rfind("Frame 3 cannot be decoded: ", 0) == 0; }))
      << description();
  Press(FindButton(MainPanel(), "Update List"));
  fs::remove("data/log5.log");
  Press(FindButton(MainPanel(), "Update List"));
  EXPECT_TRUE(WaitFor([&] { return description() == "No record chosen"; })) << description();
}

// A job that fetches the record's files ends: the preview reads them without being asked,
// under the box that says they were obtained.
TEST_F(PreviewTest, TheFramesFetchedByAJobAreShownWhenItEnds) {
  workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
  for (const auto& [name, bytes] : RecordingFiles({}))
    workspace.PutDeviceFile("/sdcard/VordaARApp/r5/" + name, bytes);
  workspace.PutDeviceFile("/sdcard/VordaARApp/log5.log", kDescription);
  workspace.PutWorkFile("data/log5.log", kDescription);
  ChooseRecord();
  EXPECT_TRUE(WaitFor([] {
    return Preview().Picture()->Text() ==
           "No video parts of log5.log are here: part0.blob, part0.supp, part1.blob, part1.supp";
  })) << Preview().Picture()->Text();

  bool shownUnderTheBox = false;
  wxTEST_DIALOG(Press(FindButton(MainPanel(), "Obtain Current Record Data")),
                ExpectInformationOver("All record data obtained", SliderReady, shownUnderTheBox));
  EXPECT_TRUE(shownUnderTheBox) << Preview().Picture()->Text();
  ASSERT_TRUE(WaitFor(SliderReady)) << Preview().Picture()->Text();
  EXPECT_EQ(Preview().Slider()->GetMax(), kFrames - 1);
  EXPECT_TRUE(WaitFor([] { return Near(ShownColour(), kColours[0]); }));
  EXPECT_EQ(Label(Preview().MissingLine()), "");
}

TEST_F(PreviewTest, ChoosingNoRecordShowsWhy) {
  Press(FindButton(MainPanel(), "Update List"));
  EXPECT_TRUE(WaitFor([] { return Preview().Picture()->Text() == "No record chosen"; }))
      << Preview().Picture()->Text();
  EXPECT_FALSE(Preview().Slider()->IsEnabled());
}

}  // namespace
}  // namespace VordaTest
