// The record store: what it tells of a local file, what each step does with it, and its book
// shared by two programs.

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "platform/shared_file.h"
#include "store/file_rules.h"
#include "store/origin_book.h"
#include "store/record_store.h"
#include "support/temporary_folder.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using VordaTest::TemporaryFolder;
using VordaTest::WriteWholeFile;

const DevicePath kRec1{"/sdcard/VordaARApp/rec1/video_0.blob"};
const DevicePath kRec2{"/sdcard/VordaARApp/rec2/video_0.blob"};

void Arrived(RecordStore& store, const LocalDataFile& file, const std::string& device,
             const DevicePath& from, const std::string& record = "log1.log") {
  ASSERT_TRUE(store.Note({{file, {device, from.text, record, {}}}}));
}

// One file of each state a record's file can be in, against the record log1.log of SERIAL-A
// whose part is rec1/video_0.blob.
class FileStatesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The record's own, as it arrived.
    WriteWholeFile(Here("own.blob"), "frames of rec1");
    Arrived(store, store.File("own.blob"), "SERIAL-A", kRec1);
    // Cut short since it arrived.
    WriteWholeFile(Here("shorter.blob"), "frames of rec1");
    Arrived(store, store.File("shorter.blob"), "SERIAL-A", kRec1);
    WriteWholeFile(Here("shorter.blob"), "frames");
    // Written again since, to the same size.
    WriteWholeFile(Here("rewritten.blob"), "frames of rec1");
    Arrived(store, store.File("rewritten.blob"), "SERIAL-A", kRec1);
    WriteWholeFile(Here("rewritten.blob"), "FRAMES OF REC1");
    rewrittenAt = fs::last_write_time(Here("rewritten.blob")) + std::chrono::hours(2);
    fs::last_write_time(Here("rewritten.blob"), rewrittenAt);
    // Another record's file of the same name.
    WriteWholeFile(Here("other-record.blob"), "frames of rec2");
    Arrived(store, store.File("other-record.blob"), "SERIAL-A", kRec2, "log2.log");
    // The same path on another device.
    WriteWholeFile(Here("other-device.blob"), "frames of the phone's rec1");
    Arrived(store, store.File("other-device.blob"), "SERIAL-B", kRec1);
    // Put here by hand.
    WriteWholeFile(Here("unknown.blob"), "frames from somewhere");
  }

  std::string Here(const std::string& name) const { return store.File(name).Path(); }
  FileJudgement Judge(StoreStep step, const std::string& name) const {
    return store.Judge(step, store.File(name), kDevice, kRec1);
  }

  static inline const DeviceIdentity kDevice{"SERIAL-A", "127.0.0.1:5555"};
  TemporaryFolder folder;
  RecordStore store{folder.Path().string()};
  fs::file_time_type rewrittenAt;
};

// What every step does with each state, and the words that say what differs.
TEST_F(FileStatesTest, EachStepTreatsEachStateByOneRule) {
  struct StateCase {
    const char* file;
    FileState state;
    std::string reason;
  };
  const std::vector<StateCase> states = {
      {"own.blob", FileState::Own, ""},
      {"shorter.blob", FileState::Changed, "shorter.blob is 6 bytes, 14 when it arrived"},
      {"rewritten.blob", FileState::Changed,
       "rewritten.blob was written " + Platform::LocalMinuteText(rewrittenAt) +
           ", after it arrived"},
      {"other-record.blob", FileState::OtherRecord,
       "other-record.blob came from /sdcard/VordaARApp/rec2/video_0.blob on SERIAL-A (record "
       "log2.log)"},
      {"other-device.blob", FileState::OtherDevice,
       "other-device.blob came from /sdcard/VordaARApp/rec1/video_0.blob on SERIAL-B (record "
       "log1.log)"},
      {"unknown.blob", FileState::Unknown, ""},
      {"missing.blob", FileState::Missing, "missing.blob is missing"},
  };
  using A = FileAction;
  // Columns: own, shorter, rewritten, another record's, another device's, unknown, missing.
  struct StepCase {
    const char* name;
    StoreStep step;
    std::array<FileAction, 7> actions;
  };
  const StepCase steps[] = {
      {"Get All", StoreStep::GetAll,
       {A::Fetch, A::Keep, A::Keep, A::Keep, A::Keep, A::Keep, A::Fetch}},
      {"Obtain", StoreStep::Obtain,
       {A::Fetch, A::Ask, A::Ask, A::Ask, A::Ask, A::Fetch, A::Fetch}},
      {"merge", StoreStep::Merge,
       {A::Take, A::Refuse, A::Refuse, A::Refuse, A::Refuse, A::Take, A::Without}},
      {"Blob to BMP", StoreStep::BlobToBmp,
       {A::Take, A::Refuse, A::Refuse, A::Refuse, A::Refuse, A::Take, A::LeftToTool}},
      {"BMP to MPEG", StoreStep::BmpToMpeg,
       {A::Take, A::Refuse, A::Refuse, A::Refuse, A::Refuse, A::Take, A::LeftToTool}},
      {"the one-press film", StoreStep::RecordFilm,
       {A::Take, A::Ask, A::Ask, A::Ask, A::Ask, A::Take, A::Fetch}},
      {"delete on the device", StoreStep::DeleteOnDevice,
       {A::Take, A::Ask, A::Ask, A::Ask, A::Ask, A::Take, A::Ask}},
      {"details", StoreStep::Details,
       {A::Take, A::Refuse, A::Refuse, A::Refuse, A::Refuse, A::Take, A::Without}},
      {"free on the device", StoreStep::FreeOnDevice,
       {A::Take, A::Refuse, A::Refuse, A::Refuse, A::Refuse, A::Refuse, A::Refuse}},
  };
  for (const StepCase& step : steps) {
    for (std::size_t i = 0; i < states.size(); ++i) {
      const StateCase& state = states[i];
      SCOPED_TRACE(std::string(step.name) + ", " + state.file);
      const FileJudgement judgement = Judge(step.step, state.file);
      EXPECT_EQ(judgement.state, state.state);
      EXPECT_EQ(judgement.action, step.actions[i]);
      EXPECT_EQ(judgement.reason, state.reason);
    }
  }
}

// A line anyone could write (size 0, time 0: what a forged book from a device holds) does not
// make a file the record's own.
TEST_F(FileStatesTest, ALineWithoutSizeAndTimeVouchesForNothing) {
  const std::string book = folder.Path().string() + "/.origins";
  std::ofstream(book, std::ios::app)
      << FileOrigins::Key(Here("unknown.blob")) << "\tSERIAL-A\t" << kRec1.text
      << "\tlog1.log\t0\t0\n";
  const FileJudgement judgement = Judge(StoreStep::Merge, "unknown.blob");
  EXPECT_EQ(judgement.state, FileState::Changed);
  EXPECT_EQ(judgement.action, FileAction::Refuse);
  EXPECT_EQ(judgement.reason,
            "unknown.blob is noted without the size and time it arrived with, so it is not known "
            "to be the file that arrived");
}

// A file is the record's own only when it came from its device file whole.
TEST(RecordStoreTest, AFileIsTheRecordsOwnOnlyWhenItCameFromItsDeviceFileWhole) {
  TemporaryFolder folder;
  RecordStore store(folder.Path().string());
  const LocalDataFile part = store.File("video_0.blob");
  EXPECT_EQ(store.StateOf(part, {}, kRec1), FileState::Missing);
  WriteWholeFile(part.Path(), "frames of rec1");
  EXPECT_EQ(store.StateOf(part, {}, kRec1), FileState::Unknown);
  Arrived(store, part, "SERIAL-A", kRec1);

  const struct {
    const char* device;
    const DevicePath& path;
    FileState state;
  } table[] = {
      {"SERIAL-A", kRec1, FileState::Own},
      {"", kRec1, FileState::Own},  // the job named no device: adb took the only one
      {"SERIAL-B", kRec1, FileState::OtherDevice},
      {"SERIAL-A", kRec2, FileState::OtherRecord},
      {"", kRec2, FileState::OtherRecord},
  };
  for (const auto& e : table)
    EXPECT_EQ(store.StateOf(part, {{}, e.device}, e.path), e.state) << e.device << " " << e.path.text;

  // Cut short or written since it arrived: not the file the record names.
  WriteWholeFile(part.Path(), "frames of rec");
  EXPECT_EQ(store.StateOf(part, {{}, "SERIAL-A"}, kRec1), FileState::Changed);
  const std::optional<FileOrigin> origin = store.Find(part);
  ASSERT_TRUE(origin);
  EXPECT_EQ(DescribeState("video_0.blob", FileState::OtherRecord, &*origin, FileStamp::Of(part.Path())),
            "video_0.blob came from /sdcard/VordaARApp/rec1/video_0.blob on SERIAL-A (record "
            "log1.log)");
}

// A device is known by its own serial number, whatever adb serial the job reached it by; a
// book written before the number was asked names adb's serial, and still counts for it.
TEST(RecordStoreTest, ADeviceIsKnownByItsSerialNumberUnderAnyConnection) {
  TemporaryFolder folder;
  const DeviceIdentity phoneThen{"R58M12345", "192.168.1.20:37465"};
  {
    RecordStore store(folder.Path().string());
    WriteWholeFile(store.File("video_0.blob").Path(), "frames of rec1");
    Arrived(store, store.File("video_0.blob"), phoneThen.BookName(), kRec1);
  }
  // Another program's store reads what this one wrote.
  const RecordStore read(folder.Path().string());
  const LocalDataFile part = read.File("video_0.blob");
  ASSERT_TRUE(read.Find(part));
  EXPECT_EQ(read.Find(part)->device, "R58M12345");
  const struct {
    const char* name;
    DeviceIdentity device;
    FileState state;
  } table[] = {
      {"the same connection", phoneThen, FileState::Own},
      {"a new connection", {"R58M12345", "192.168.1.20:41003"}, FileState::Own},
      {"another device at the old address", {"R3CN90ABCDE", "192.168.1.20:37465"},
       FileState::OtherDevice},
      {"a device that told no number", {"", "192.168.1.20:41003"}, FileState::OtherDevice},
      {"no device named: adb took the only one", {}, FileState::Own},
  };
  for (const auto& e : table) EXPECT_EQ(read.StateOf(part, e.device, kRec1), e.state) << e.name;
  EXPECT_EQ(read.StateOf(part, phoneThen, kRec2), FileState::OtherRecord);

  // A book written before: the adb serial of that day.
  RecordStore older(folder.Path().string());
  Arrived(older, part, "192.168.1.20:37465", kRec1);
  EXPECT_EQ(older.StateOf(part, phoneThen, kRec1), FileState::Own);
  EXPECT_EQ(older.StateOf(part, DeviceIdentity{"R58M12345", "192.168.1.20:41003"}, kRec1),
            FileState::OtherDevice)
      << "an adb serial of another day names another connection";
}

// Two programs on one data folder, each noting its files one by one as they arrive: every
// line of both ends up in the book, and the book is there after every save of either.
#ifndef _WIN32  // two programs are made by fork
TEST(RecordStoreTest, TwoProgramsOnOneFolderKeepEachOthersLines) {
  constexpr int kLines = 200;
  TemporaryFolder folder;
  const std::string book = folder.Path().string() + "/.origins";
  const auto note = [&](const std::string& program) {
    RecordStore store(folder.Path().string());
    int faults = 0;
    for (int i = 0; i < kLines; ++i) {
      const LocalDataFile file = store.File(program + "-" + std::to_string(i) + ".blob");
      WriteWholeFile(file.Path(), program);
      if (!store.Note({{file, {program, "/sdcard/" + program + "/" + std::to_string(i), "log1.log", {}}}}))
        ++faults;
      // Whoever saved last, the book is there.
      if (!fs::exists(book)) ++faults;
    }
    return faults;
  };
  std::vector<pid_t> children;
  for (const char* program : {"first", "second"}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(note(program) == 0 ? 0 : 1);
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a program found the book missing or could not write it";
  }
  const RecordStore read(folder.Path().string());
  int lost = 0;
  for (const char* program : {"first", "second"})
    for (int i = 0; i < kLines; ++i) {
      const LocalDataFile file = read.File(std::string(program) + "-" + std::to_string(i) + ".blob");
      if (read.StateOf(file, {{}, program}, {"/sdcard/" + std::string(program) + "/" + std::to_string(i)}) !=
          FileState::Own)
        ++lost;
    }
  EXPECT_EQ(lost, 0) << "of " << 2 * kLines << " lines";
}
#endif

}  // namespace
}  // namespace Vorda
