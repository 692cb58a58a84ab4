// The notes the record store keeps of a recording beside its files' lines: its film, the
// device's last listing of its files, whether they were freed there; and the rule that says
// whether its files may be deleted on the device.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/origin_book.h"
#include "store/record_store.h"
#include "support/temporary_folder.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using VordaTest::TemporaryFolder;
using VordaTest::WriteWholeFile;

const DeviceIdentity kPhone{"R58M12345", "192.168.1.20:37465"};
const DevicePath kBlob{"/sdcard/VordaARApp/r5/video_0.blob"};
const DevicePath kSupp{"/sdcard/VordaARApp/r5/video_0.supp"};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A recording log5.log whose one video part arrived whole from the phone, with a film
// written beside it: made afresh for each test and each case of a table.
struct Recording {
  Recording() {
    WriteWholeFile(Here("video_0.blob"), "four");
    WriteWholeFile(Here("video_0.supp"), "table");
    EXPECT_TRUE(store.Note({{store.File("video_0.blob"), {kPhone.BookName(), kBlob.text, "log5.log", {}}},
                            {store.File("video_0.supp"), {kPhone.BookName(), kSupp.text, "log5.log", {}}}}));
    WriteWholeFile(Here("mpeg5.mpeg"), "a film");
  }

  std::string Here(const std::string& name) const { return store.File(name).Path(); }
  std::vector<ExpectedFile> Files() const {
    return {{store.File("video_0.blob"), kBlob}, {store.File("video_0.supp"), kSupp}};
  }
  void FilmChecked(bool checked = true) {
    EXPECT_TRUE(store.NoteFilm(
        "log5.log", {Here("mpeg5.mpeg"), 30, 30, checked ? 30u : 29u, checked, {},
                     RecordStore::SourcesAsTheyAre({Here("video_0.blob"), Here("video_0.supp")})}));
  }
  void Listed(std::optional<std::uint64_t> blobSize = 4, const DeviceIdentity& device = kPhone) {
    EXPECT_TRUE(store.NoteDeviceListing("log5.log", device,
                                        {{kBlob.text, blobSize}, {kSupp.text, 5}}));
  }

  TemporaryFolder folder;
  RecordStore store{folder.Path().string()};
};

class RecordNotesTest : public ::testing::Test, protected Recording {};

// What another program reading the same folder finds: the notes are in the book.
TEST_F(RecordNotesTest, TheNotesAreReadBackByAnotherStore) {
  FilmChecked();
  Listed(std::nullopt);
  ASSERT_TRUE(store.NoteFreed("log5.log", kPhone));

  const RecordStore other(folder.Path().string());
  const std::optional<FilmStanding> film = other.FilmOf("log5.log");
  ASSERT_TRUE(film);
  EXPECT_EQ(film->note.film, Here("mpeg5.mpeg"));
  EXPECT_EQ(film->note.streamed, 30u);
  EXPECT_EQ(film->note.encoded, 30u);
  EXPECT_EQ(film->note.counted, 30u);
  EXPECT_TRUE(film->Checked());
  EXPECT_EQ(film->note.stamp.size, 6u);
  ASSERT_EQ(film->note.sources.size(), 2u);
  EXPECT_EQ(film->note.sources[1].path, Here("video_0.supp"));
  EXPECT_EQ(film->note.sources[1].stamp.size, 5u);
  const std::optional<DeviceListing> listing = other.DeviceListingOf("log5.log");
  ASSERT_TRUE(listing);
  EXPECT_EQ(*listing, (DeviceListing{"R58M12345", {{kBlob.text, std::nullopt}, {kSupp.text, 5}}}));
  EXPECT_TRUE(other.FreedOnDevice("log5.log"));
  EXPECT_FALSE(other.FreedOnDevice("log6.log"));
  EXPECT_FALSE(other.FilmOf("log6.log"));
  // The files' lines are as they were.
  EXPECT_EQ(other.StateOf(other.File("video_0.blob"), kPhone, kBlob), FileState::Own);
}

// A name with a tab, a line break or a "%" is one name in the notes too.
TEST_F(RecordNotesTest, NamesWithTabsAndLineBreaksStayWhole) {
  const std::string record = "sub/log\t5\n%41.log";
  const std::string path = "/sdcard/VordaARApp/r\t5/a\nb%.blob";
  ASSERT_TRUE(store.NoteDeviceListing(record, kPhone, {{path, 7}}));
  ASSERT_TRUE(store.NoteFilm(record, {Here("mpeg\t5.mpeg"), 1, 1, 1, true, {}, {}}));
  const RecordStore other(folder.Path().string());
  EXPECT_EQ(other.DeviceListingOf(record), (DeviceListing{"R58M12345", {{path, 7}}}));
  ASSERT_TRUE(other.FilmOf(record));
  EXPECT_EQ(other.FilmOf(record)->note.film, Here("mpeg\t5.mpeg"));
  EXPECT_FALSE(other.DeviceListingOf("sub/log"));
}

// A reader that knows only the files' lines (six fields) passes over the notes' lines, and a
// note line of a kind it does not know, or a damaged one, is passed over by this one.
TEST_F(RecordNotesTest, NoteLinesAreOfAnotherFieldCountThanFileLines) {
  FilmChecked();
  Listed();
  ASSERT_TRUE(store.NoteFreed("log5.log", kPhone));
  const std::string book = ReadAll(folder.Path().string() + "/.origins");
  int fileLines = 0;
  int noteLines = 0;
  std::istringstream lines(book);
  for (std::string line; std::getline(lines, line);) {
    const auto tabs = std::count(line.begin(), line.end(), '\t');
    if (line.starts_with(':')) {
      ++noteLines;
      EXPECT_NE(tabs, 5) << line;
    } else {
      ++fileLines;
      EXPECT_EQ(tabs, 5) << line;
    }
  }
  EXPECT_EQ(fileLines, 2);
  EXPECT_EQ(noteLines, 6);  // the film and its two sources, two listed files, freed

  std::ofstream(folder.Path() / ".origins", std::ios::app)
      << ":film\tlog7.log\t./data/mpeg7.mpeg\t30\tthirty\t30\t1\t6\t0\n"
      << ":filmfrom\tlog8.log\t./data/video_8.blob\t4\t1\n"
      << ":later-kind\tlog5.log\tsomething\n"
      << ":listed\tlog5.log\tR58M12345\t/sdcard/x\t-1\n";
  const RecordStore other(folder.Path().string());
  EXPECT_FALSE(other.FilmOf("log7.log"));
  EXPECT_FALSE(other.FilmOf("log8.log"));
  EXPECT_EQ(other.DeviceListingOf("log5.log")->files.size(), 2u);
  EXPECT_TRUE(other.FilmOf("log5.log"));
  EXPECT_EQ(other.StateOf(other.File("video_0.supp"), kPhone, kSupp), FileState::Own);
}

// A film is checked only while it is the film the check saw.
TEST_F(RecordNotesTest, AFilmChangedSinceItsCheckIsNoLongerChecked) {
  FilmChecked();
  EXPECT_TRUE(store.FilmOf("log5.log")->Checked());
  WriteWholeFile(Here("mpeg5.mpeg"), "a film cut");
  EXPECT_TRUE(store.FilmOf("log5.log")->changedSince);
  EXPECT_FALSE(store.FilmOf("log5.log")->Checked());
  fs::remove(Here("mpeg5.mpeg"));
  EXPECT_FALSE(store.FilmOf("log5.log")->Checked());

  WriteWholeFile(Here("mpeg5.mpeg"), "a film");
  FilmChecked(false);
  EXPECT_FALSE(store.FilmOf("log5.log")->changedSince);
  EXPECT_FALSE(store.FilmOf("log5.log")->Checked());
}

// A listing of the same device adds to and updates what it listed before; another device's
// starts afresh.
TEST_F(RecordNotesTest, ALaterListingUpdatesTheFilesItTellsOf) {
  Listed(3);
  ASSERT_TRUE(store.NoteDeviceListing("log5.log", kPhone, {{kBlob.text, 4}}));
  EXPECT_EQ(store.DeviceListingOf("log5.log"),
            (DeviceListing{"R58M12345", {{kBlob.text, 4}, {kSupp.text, 5}}}));
  ASSERT_TRUE(store.NoteDeviceListing("log5.log", {"R3CN90ABCDE", ""}, {{kSupp.text, 9}}));
  EXPECT_EQ(store.DeviceListingOf("log5.log"), (DeviceListing{"R3CN90ABCDE", {{kSupp.text, 9}}}));
}

// A film made from a part that is here no longer as it was then may not hold what the
// recording now is; a part gone since leaves the film as good as it was.
TEST_F(RecordNotesTest, AFilmMadeFromFilesChangedSinceIsNoLongerChecked) {
  FilmChecked();
  fs::remove(Here("video_0.supp"));
  EXPECT_TRUE(store.FilmOf("log5.log")->Checked());

  WriteWholeFile(Here("video_0.blob"), "four, fetched anew");
  const std::optional<FilmStanding> film = RecordStore(folder.Path().string()).FilmOf("log5.log");
  EXPECT_TRUE(film->sourcesChanged);
  EXPECT_FALSE(film->changedSince);
  EXPECT_FALSE(film->Checked());
}

// The rule of "Free Selected on Device", case by case.
TEST_F(RecordNotesTest, FreeingNeedsACheckedFilmAndEveryFileHereWholeAtTheListedSize) {
  const struct {
    const char* what;
    std::function<void(Recording&)> prepare;
    std::vector<std::string> reasons;
  } cases[] = {
      {"checked, listed, whole", [](Recording& t) { t.FilmChecked(); t.Listed(); }, {}},
      {"no film", [](Recording& t) { t.Listed(); }, {"the film is not checked"}},
      {"a film whose count differed",
       [](Recording& t) { t.FilmChecked(false); t.Listed(); }, {"the film is not checked"}},
      {"a film changed since",
       [](Recording& t) {
         t.FilmChecked();
         t.Listed();
         WriteWholeFile(t.Here("mpeg5.mpeg"), "another film");
       },
       {"the film changed since it was checked"}},
      {"never listed", [](Recording& t) { t.FilmChecked(); },
       {"the device's sizes were never listed"}},
      {"listed on another device",
       [](Recording& t) { t.FilmChecked(); t.Listed(4, {"R3CN90ABCDE", ""}); },
       {"the device's sizes were listed on another device (R3CN90ABCDE)"}},
      {"one file never listed",
       [](Recording& t) {
         t.FilmChecked();
         EXPECT_TRUE(t.store.NoteDeviceListing("log5.log", kPhone, {{kSupp.text, 5}}));
       },
       {"video_0.blob was never listed on the device"}},
      {"bigger on the device", [](Recording& t) { t.FilmChecked(); t.Listed(5); },
       {"video_0.blob is 4 bytes here, 5 on the device"}},
      {"not on the device when listed",
       [](Recording& t) { t.FilmChecked(); t.Listed(std::nullopt); },
       {"video_0.blob was not on the device when it was last listed"}},
      {"cut short here since it arrived",
       [](Recording& t) {
         t.FilmChecked();
         t.Listed();
         WriteWholeFile(t.Here("video_0.blob"), "fou");
       },
       {"its video parts changed since the film was made",
        "video_0.blob is 3 bytes, 4 when it arrived"}},
      {"missing here",
       [](Recording& t) {
         t.FilmChecked();
         t.Listed();
         fs::remove(t.Here("video_0.supp"));
       },
       {"video_0.supp is missing"}},
      {"put here by hand",
       [](Recording& t) {
         t.FilmChecked();
         t.Listed();
         ASSERT_TRUE(t.store.Forget(t.store.File("video_0.blob")));
       },
       {"video_0.blob here is not known to be the device's file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recording recording;
    c.prepare(recording);
    const FreeVerdict verdict = recording.store.MayFree("log5.log", recording.Files(), kPhone);
    EXPECT_EQ(verdict.reasons, c.reasons);
    EXPECT_EQ(verdict.MayFree(), c.reasons.empty());
  }
}

// A description renamed beside its successor (Get All keeps it) takes its recording's notes
// with it; the successor starts without any.
TEST_F(RecordNotesTest, TheNotesFollowTheirDescriptionWhenItIsKeptBeside) {
  WriteWholeFile(Here("log5.log"), "VideoBlobFile /sdcard/VordaARApp/r5/video_0.blob\n");
  FilmChecked();
  Listed();
  std::string problem;
  ASSERT_TRUE(store.Move(store.File("log5.log"), store.File("log5_from-R58M12345.log"), problem))
      << problem;
  EXPECT_FALSE(store.FilmOf("log5.log"));
  EXPECT_FALSE(store.DeviceListingOf("log5.log"));
  ASSERT_TRUE(store.FilmOf("log5_from-R58M12345.log"));
  EXPECT_TRUE(store.FilmOf("log5_from-R58M12345.log")->Checked());
  EXPECT_TRUE(store.DeviceListingOf("log5_from-R58M12345.log"));
}

}  // namespace
}  // namespace Vorda
