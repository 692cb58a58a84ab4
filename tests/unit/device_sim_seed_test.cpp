// vorda-device-sim --seed: the sample recordings are checked the way the configurator uses
// them: descriptions naming files that exist, video parts whose frame tables point at whole
// frames, parts that blobmerge turns into one ordered video of JPEG frames TurboJPEG reads.

#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "support/simulated_device.h"
#include "support/temporary_folder.h"

#ifndef VORDA_BLOBMERGE
#error "VORDA_BLOBMERGE must name the blobmerge program"
#endif

namespace {

namespace fs = std::filesystem;
using Vorda::Platform::RunTool;
using VordaTest::ReadWholeFile;

const std::string kDeviceSim = VORDA_DEVICE_SIM;
const std::string kBlobMerge = VORDA_BLOBMERGE;
// Compared as a whole line, so a renamed, reordered or added column fails ReadVideo. The
// long-recording test also uses it to tell the header from the data rows.
const std::string kTableHeader = "Timestamp;ImageIndex;ImageOffset;Width;Height";

// Runs the simulator when it is expected to refuse to start, and gives its exit status. A
// simulator that wrongly goes on to listen is stopped by timeout (status 124) rather than
// leaving the test waiting.
int RunRefused(const fs::path& storage, const std::vector<std::string>& options) {
  // The first 30 is a limit in seconds. A refusal has to come within it, or the status becomes 124
  // and matches neither of the codes the tests expect.
  std::vector<std::string> argv = {"/usr/bin/timeout", "30", kDeviceSim, "--storage",
                                   storage.string(), "--port", "0"};
  argv.insert(argv.end(), options.begin(), options.end());
  const Vorda::Platform::ToolResult result = RunTool(argv);
  // A process that did not exit by itself has no status to compare. -1 stands for that case and
  // cannot equal an expected exit status.
  return result.exited ? result.exitStatus : -1;
}

// Starts the simulator and stops it as soon as it has said where it listens: seeding is over
// by then. False when it never got that far.
bool StartAndStop(const fs::path& storage, const std::vector<std::string>& options) {
  // The log goes beside the storage folder, not into it, so it appears in no Snapshot of the
  // storage and does not create the folder that the refusal tests expect to be absent. The
  // simulator lives until this function returns.
  const VordaTest::DeviceSimulator simulator(storage, storage.parent_path() / "sim.log", options);
  return simulator.Port() != 0;
}

// Keeps empty fields, so the result has one more entry than there are separators: "a;;b" gives
// "a", "" and "b", and an empty text gives one empty field. The column counts in the table checks
// rely on this.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    fields.push_back(text.substr(start, end - start));
  // What follows the last separator is a field too. For a text ending in the separator it is an
  // empty string, which Lines then removes.
  fields.push_back(text.substr(start));
  return fields;
}

// The lines of a text that ends every line, the last too, with a bare LF.
std::vector<std::string> Lines(const std::string& text) {
  // These are expectations, not assertions, because the function returns a value. An empty text
  // fails here and still comes back as an empty list, so callers check the size before indexing.
  EXPECT_TRUE(!text.empty() && text.back() == '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::vector<std::string> lines = Split(text, '\n');
  lines.pop_back();
  return lines;
}

// Names are gathered as a set because directory iteration has no fixed order. Comparing the set
// with NumberedDescriptions shows missing and surplus descriptions alike.
std::set<std::string> DescriptionNames(const fs::path& app) {
  std::set<std::string> names;
  // A missing folder counts as no descriptions, where directory_iterator would throw. The case
  // that seeds nothing depends on this.
  if (!fs::is_directory(app)) return names;
  for (const auto& entry : fs::directory_iterator(app)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.ends_with(".log")) names.insert(name);
  }
  return names;
}

// The counterpart of DescriptionNames: 2 gives log1.log and log2.log, and 0 gives an empty set.
// Numbering starts at 1.
std::set<std::string> NumberedDescriptions(int count) {
  std::set<std::string> names;
  for (int n = 1; n <= count; ++n) names.insert("log" + std::to_string(n) + ".log");
  return names;
}

// Every file under the folder with its bytes, by path relative to the folder.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = ReadWholeFile(entry.path());
  return files;
}

// Reads eight bytes as a little-endian number, whatever the byte order of the host. The caller
// makes sure that at + 8 lies within the bytes.
std::uint64_t Le64At(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  // Goes from the highest byte down, shifting what is already there: 10 01 followed by six zero
  // bytes (hex) ends as 0x0110, which is 272. The cast to uint8_t matters because a signed char of
  // 0x80 or more would otherwise be sign-extended and overwrite the upper bits.
  for (int i = 7; i >= 0; --i) value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
  return value;
}

// An empty rgb means that decoding failed. Width and height alone do not prove success, since they
// are filled in from the header before any pixels are decoded.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

Picture Decode(std::string_view jpeg) {
  Picture picture;
  tjhandle handle = tjInitDecompress();
  int subsampling = 0, colorspace = 0;
  auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  // The header comes first because it gives the dimensions needed to size the pixel buffer. They
  // are the JPEG's own, so tests can hold them against the dimensions in the frame table.
  if (tjDecompressHeader3(handle, data, jpeg.size(), &picture.width, &picture.height,
                          &subsampling, &colorspace) == 0) {
    picture.rgb.resize(std::size_t(picture.width * picture.height * 3));
    // A pitch of 0 means rows packed without padding, which matches the buffer of width * height *
    // 3 bytes. On failure the buffer is emptied, so a partly decoded picture is not taken for a
    // good one.
    if (tjDecompress2(handle, data, jpeg.size(), picture.rgb.data(), picture.width, 0,
                      picture.height, TJPF_RGB, 0) != 0)
      picture.rgb.clear();
  }
  tjDestroy(handle);
  return picture;
}

// One row of a frame table together with the bytes it points at. The jpeg holds the image alone,
// without the eight length bytes that precede it in the blob.
struct Frame {
  int index = -1;
  int width = 0;
  int height = 0;
  std::string jpeg;
};

// The frames a blob and its table describe, in table order. Fails the test unless every line
// points at a whole frame and the frames follow one another to the end of the blob.
std::vector<Frame> ReadVideo(const fs::path& blobPath, const fs::path& suppPath) {
  SCOPED_TRACE(suppPath.filename().string());
  const std::string blob = ReadWholeFile(blobPath);
  const std::vector<std::string> lines = Lines(ReadWholeFile(suppPath));
  std::vector<Frame> frames;
  // Split always gives at least one field, but Lines removes the last one, so an empty table
  // arrives here without even a header and lines[0] must not be touched.
  if (lines.empty()) {
    ADD_FAILURE() << "empty frame table";
    return frames;
  }
  EXPECT_EQ(lines[0], kTableHeader);
  // Where the next frame has to begin. Each frame takes 8 length bytes plus its JPEG, so a first
  // frame of 100 bytes puts the second at offset 108.
  std::uint64_t next = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Split(lines[i], ';');
    if (fields.size() != 5) {
      ADD_FAILURE() << "line " << i << ": " << lines[i];
      return frames;
    }
    const std::uint64_t offset = std::stoull(fields[2]);
    EXPECT_EQ(offset, next) << "line " << i << " does not start where the frame before ended";
    // The eight length bytes must lie inside the blob before Le64At reads them. The check on the
    // length below also needs this, as its subtraction would wrap around otherwise.
    if (offset + 8 > blob.size()) {
      ADD_FAILURE() << "line " << i << " points past the blob";
      return frames;
    }
    const std::uint64_t length = Le64At(blob, offset);
    // Compares with what is left of the blob instead of adding the length to the offset, because a
    // corrupt length near the 64-bit limit would overflow the sum and pass.
    if (length > blob.size() - offset - 8) {
      ADD_FAILURE() << "line " << i << " points at a frame cut short";
      return frames;
    }
    frames.push_back({std::stoi(fields[1]), std::stoi(fields[3]), std::stoi(fields[4]),
                      blob.substr(offset + 8, length)});
    next = offset + 8 + length;
  }
  // Together with the offset check on each line this shows that the table covers the blob without
  // gaps, overlaps or a tail.
  EXPECT_EQ(next, blob.size()) << "bytes after the last frame";
  return frames;
}

// The sensor tables are read as text: a header and rows of as many fields.
void ExpectTable(const fs::path& path) {
  SCOPED_TRACE(path.filename().string());
  const std::vector<std::string> lines = Lines(ReadWholeFile(path));
  // A failed assertion leaves only this helper. The calling test is marked as failed but carries
  // on with its next file.
  ASSERT_GE(lines.size(), 2u);
  const std::size_t columns = Split(lines[0], ';').size();
  EXPECT_GE(columns, 2u);
  for (const std::string& line : lines) EXPECT_EQ(Split(line, ';').size(), columns) << line;
}

// GoogleTest builds a new fixture object for each test, so tests share no files. The storage
// folder is only named here and not created, which lets the refusal tests check that it still does
// not exist.
class DeviceSimSeed : public ::testing::Test {
 protected:
  fs::path Storage() const { return m_folder.Path() / "storage"; }
  fs::path App() const { return Storage() / "VordaARApp"; }

  // The host file of a path a description names, which must lie in the app's device folder.
  fs::path HostPath(const std::string& devicePath, const std::string& external) const {
    // With "/sdcard" the prefix is 19 characters long, and "/sdcard/VordaARApp/rec1/video1_0.blob"
    // becomes rec1/video1_0.blob under App().
    const std::string prefix = external + "/VordaARApp/";
    EXPECT_EQ(devicePath.rfind(prefix, 0), 0u) << devicePath;
    // A path shorter than the prefix has already failed the expectation above, but substr would
    // throw on a start beyond its end. The min keeps such a path to an ordinary test failure.
    return App() / devicePath.substr(std::min(prefix.size(), devicePath.size()));
  }

 private:
  // Holds the storage folder and what the tests put beside it, such as the simulator's log.
  VordaTest::TemporaryFolder m_folder;
};

TEST_F(DeviceSimSeed, RecordingsNameTheirFilesAndMergeIntoTwelveOrderedFrames) {
  ASSERT_TRUE(StartAndStop(Storage(), {"--seed-records", "4"}));
  ASSERT_EQ(DescriptionNames(App()), NumberedDescriptions(4));
  for (const char* document : {"Settings.lua", "Calibration.lua", "app_data/readme.txt",
                               "app_data/maps/room.map"})
    EXPECT_FALSE(ReadWholeFile(App() / document).empty()) << document;

  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("recording " + std::to_string(n));
    const std::vector<std::string> lines =
        Lines(ReadWholeFile(App() / ("log" + std::to_string(n) + ".log")));
    ASSERT_GE(lines.size(), 2u);
    std::vector<std::string> keys;
    std::vector<fs::path> files;
    // Starts at 1 because the first line is not a key and path pair. The order of the pairs is
    // kept, since files are later picked by position.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      // Cuts at the first blank only, so whatever follows, further blanks included, belongs to the
      // path.
      const std::size_t blank = lines[i].find(' ');
      ASSERT_NE(blank, std::string::npos) << lines[i];
      keys.push_back(lines[i].substr(0, blank));
      files.push_back(HostPath(lines[i].substr(blank + 1), "/sdcard"));
      EXPECT_TRUE(fs::is_regular_file(files.back())) << lines[i];
    }
    // Recordings 1 and 3 have two video parts, 2 and 4 have three.
    const std::size_t parts = n % 2 == 1 ? 2 : 3;
    std::vector<std::string> expectedKeys = {"AccelerometerDataFile", "MagneticFieldDataFile",
                                             "GyroscopeDataFile", "CameraDataFile"};
    for (std::size_t k = 0; k < parts; ++k) {
      expectedKeys.push_back("VideoBlobFile");
      expectedKeys.push_back("SuppVideoDataFile");
    }
    // Has to be an assertion: it fixes the number of files as well as their order, and the
    // indexing below would run past the end of a shorter list.
    ASSERT_EQ(keys, expectedKeys);
    for (std::size_t i = 0; i < 4; ++i) ExpectTable(files[i]);

    // Each part on its own; the parts of odd recordings take turns, those of even ones follow
    // one another.
    std::vector<std::string> mergeArguments = {kBlobMerge, (App() / "merged.blob").string(),
                                               (App() / "merged.supp").string()};
    std::vector<std::vector<int>> partIndexes;
    for (std::size_t k = 0; k < parts; ++k) {
      // The four sensor files come first, then a blob and its table for each part, so part 1 is
      // found at positions 6 and 7.
      const fs::path& blob = files[4 + 2 * k];
      const fs::path& supp = files[5 + 2 * k];
      std::vector<int> indexes;
      for (const Frame& frame : ReadVideo(blob, supp)) indexes.push_back(frame.index);
      ASSERT_FALSE(indexes.empty());
      EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
      partIndexes.push_back(indexes);
      mergeArguments.push_back(blob.string());
      mergeArguments.push_back(supp.string());
    }
    for (std::size_t k = 1; k < parts; ++k) {
      // Parts that follow one another could hold 0 1 2 and 3 4 5, where 3 > 2. Parts that take
      // turns could hold 0 2 4 and 1 3 5, where 1 > 4 is false. Only even recordings may give
      // true.
      const bool follows = partIndexes[k].front() > partIndexes[k - 1].back();
      EXPECT_EQ(follows, n % 2 == 0) << "part " << k;
    }

    const Vorda::Platform::ToolResult merge = RunTool(mergeArguments);
    ASSERT_TRUE(merge.Succeeded()) << merge.errorTail;
    const std::vector<Frame> merged = ReadVideo(App() / "merged.blob", App() / "merged.supp");
    ASSERT_EQ(merged.size(), 12u);
    // Starts without pixels, so the first frame passes the comparison below as long as it decodes.
    // From then on, two equal neighbours fail.
    Picture previous;
    for (std::size_t i = 0; i < merged.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      EXPECT_EQ(merged[i].index, int(i));
      const Picture picture = Decode(merged[i].jpeg);
      EXPECT_EQ(picture.width, 160);
      EXPECT_EQ(picture.height, 120);
      EXPECT_EQ(merged[i].width, picture.width);
      EXPECT_EQ(merged[i].height, picture.height);
      EXPECT_FALSE(picture.rgb.empty()) << "TurboJPEG could not decode the frame";
      EXPECT_NE(picture.rgb, previous.rgb) << "the same picture as the frame before";
      previous = picture;
    }
    // The merged files are removed so that the next recording cannot be judged by the output of
    // this one.
    fs::remove(App() / "merged.blob");
    fs::remove(App() / "merged.supp");
  }
}

TEST_F(DeviceSimSeed, SeedingAgainRestoresTheSamplesAndKeepsOtherFiles) {
  fs::create_directories(App());
  fs::create_directories(Storage() / "Download");
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // simulator starts.
  std::ofstream(App() / "notes.txt") << "the user's own notes\n";
  std::ofstream(Storage() / "Download" / "photo.jpg") << "not really a photo";

  ASSERT_TRUE(StartAndStop(Storage(), {"--seed-records", "4"}));
  const std::map<std::string, std::string> first = Snapshot(Storage());
  EXPECT_EQ(first.at("VordaARApp/notes.txt"), "the user's own notes\n");
  EXPECT_EQ(first.at("Download/photo.jpg"), "not really a photo");

  // Damaged samples, as after a user edited or half-deleted them.
  std::ofstream(App() / "rec1" / "video1_0.blob", std::ios::trunc) << "broken";
  // Opening with trunc and writing nothing leaves an empty file, a different kind of damage from
  // the wrong content above and the missing file below.
  std::ofstream(App() / "log2.log", std::ios::trunc);
  fs::remove(App() / "rec3" / "cam3.csv");

  ASSERT_TRUE(StartAndStop(Storage(), {"--seed-records", "4"}));
  // Compares paths and bytes in both directions: a sample not restored, a changed user file and a
  // leftover new file all fail. It also requires that samples hold nothing that differs from one
  // run to the next.
  EXPECT_EQ(Snapshot(Storage()), first);
}

TEST_F(DeviceSimSeed, SeedOptionsChooseHowManyRecordingsAndTheirDevicePaths) {
  // The options cover no seeding, the default of three, an explicit count, and a count given along
  // with --seed, where the count decides. The last case passes the external path with a trailing
  // slash and expects it without one, because a doubled slash would not match the prefix in
  // HostPath.
  const struct {
    std::vector<std::string> options;
    int recordings;
    std::string external;
  } cases[] = {
      {{}, 0, "/sdcard"},
      {{"--seed"}, 3, "/sdcard"},
      {{"--seed-records", "1"}, 1, "/sdcard"},
      {{"--seed", "--seed-records", "5"}, 5, "/sdcard"},
      {{"--external-storage", "/storage/emulated/0/", "--seed-records", "2"}, 2,
       "/storage/emulated/0"},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const std::string& option : c.options) name += option + " ";
    SCOPED_TRACE(name);
    // Without a fresh folder, the three recordings of one case would still be there when the next
    // one expects a single recording.
    fs::remove_all(Storage());
    ASSERT_TRUE(StartAndStop(Storage(), c.options));
    EXPECT_EQ(DescriptionNames(App()), NumberedDescriptions(c.recordings));
    if (c.recordings == 0) {
      EXPECT_FALSE(fs::exists(App()));
      continue;
    }
    const std::vector<std::string> lines = Lines(ReadWholeFile(App() / "log1.log"));
    ASSERT_GE(lines.size(), 2u);
    const std::vector<std::string> fields = Split(lines[1], ' ');
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(HostPath(fields[1], c.external))) << fields[1];
  }
}

TEST_F(DeviceSimSeed, ABadCountIsRefusedBeforeAnythingIsWritten) {
  // Covers values out of range, a negative number, trailing letters, and a number too large even
  // for 64 unsigned bits.
  for (const char* count : {"0", "100001", "-3", "3x", "", "99999999999999999999"}) {
    SCOPED_TRACE(std::string("'") + count + "'");
    EXPECT_EQ(RunRefused(Storage(), {"--seed-records", count}), 2);
    EXPECT_FALSE(fs::exists(Storage()));
  }
}

TEST_F(DeviceSimSeed, AFileWhereTheAppFolderGoesStopsTheStart) {
  fs::create_directories(Storage());
  std::ofstream(App()) << "in the way";
  // Status 1 here, against 2 for bad options, tells a start that failed on the file system from a
  // command line that was refused.
  EXPECT_EQ(RunRefused(Storage(), {"--seed"}), 1);
  EXPECT_EQ(ReadWholeFile(App()), "in the way");
}

TEST_F(DeviceSimSeed, ALongRecordingHoldsEveryFrameInThreeConsecutiveParts) {
  // The frame counts follow from 30 frames for each unit of --seed-long. In the second case two
  // samples come first, so the long recording is log3.log. The last case gives no size and expects
  // 1920 by 1080.
  const struct {
    std::vector<std::string> options;
    int number;  // of the long recording, after the samples
    int frames;
    int width;
    int height;
  } cases[] = {
      {{"--seed-long", "2", "--seed-size", "64x48"}, 1, 60, 64, 48},
      {{"--seed-records", "2", "--seed-long", "1", "--seed-size", "32x16"}, 3, 30, 32, 16},
      {{"--seed-long", "1"}, 1, 30, 1920, 1080},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const std::string& option : c.options) name += option + " ";
    SCOPED_TRACE(name);
    fs::remove_all(Storage());
    ASSERT_TRUE(StartAndStop(Storage(), c.options));
    ASSERT_EQ(DescriptionNames(App()), NumberedDescriptions(c.number));

    const std::vector<std::string> lines =
        Lines(ReadWholeFile(App() / ("log" + std::to_string(c.number) + ".log")));
    // 1 + 4 + 3 * 2 = 11, as each video part takes two lines, one for the blob and one for its
    // table.
    ASSERT_EQ(lines.size(), 11u) << "a start line, four sensor files, three video parts";
    std::vector<fs::path> files;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> fields = Split(lines[i], ' ');
      ASSERT_EQ(fields.size(), 2u) << lines[i];
      files.push_back(HostPath(fields[1], "/sdcard"));
    }
    for (std::size_t i = 0; i < 4; ++i) ExpectTable(files[i]);
    // The fourth file is the camera table, and the extra line is its header.
    EXPECT_EQ(Lines(ReadWholeFile(files[3])).size(), std::size_t(c.frames) + 1)
        << "one camera row per frame";

    // Both lists run on across the three parts, so the checks after the loop also cover the joins
    // between them.
    std::vector<int> indexes;
    std::vector<long> timestamps;
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE("part " + std::to_string(k));
      const std::vector<Frame> part = ReadVideo(files[4 + 2 * k], files[5 + 2 * k]);
      ASSERT_FALSE(part.empty());
      for (const Frame& frame : part) {
        indexes.push_back(frame.index);
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        const Picture picture = Decode(frame.jpeg);
        EXPECT_FALSE(picture.rgb.empty()) << "frame " << frame.index << " is no JPEG";
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
      }
      // The table is read a second time because ReadVideo does not return the timestamps.
      for (const std::string& line : Lines(ReadWholeFile(files[5 + 2 * k])))
        if (line != kTableHeader) timestamps.push_back(std::stol(Split(line, ';')[0]));
    }
    std::vector<int> expected(std::size_t(c.frames));
    for (int i = 0; i < c.frames; ++i) expected[std::size_t(i)] = i;
    // Equality with 0, 1, 2 and so on rules out lost, repeated and swapped frames in one
    // comparison.
    EXPECT_EQ(indexes, expected) << "every frame once, the parts one after another";
    EXPECT_TRUE(std::is_sorted(timestamps.begin(), timestamps.end()));
    // Integer division drops the fraction: 60 frames span 59 * 1000 / 30 = 1966, and 30 frames
    // span 966.
    EXPECT_EQ(timestamps.back() - timestamps.front(), (c.frames - 1) * 1000L / 30);

    // The same bytes from a second start, in a folder of its own.
    const fs::path again = Storage().parent_path() / "again";
    fs::remove_all(again);
    ASSERT_TRUE(StartAndStop(again, c.options));
    // Snapshot keys are relative to the folder, so two different roots can compare equal.
    EXPECT_EQ(Snapshot(again), Snapshot(Storage()));
  }
}

TEST_F(DeviceSimSeed, ABadLongRecordingIsRefusedBeforeAnythingIsWritten) {
  // Besides bad lengths and malformed sizes, the list holds an odd width (63), a zero height, a
  // width of 8194, and a size given without --seed-long.
  const std::vector<std::vector<std::string>> refused = {
      {"--seed-long", "0"},
      {"--seed-long", "3601"},
      {"--seed-long", "20s"},
      {"--seed-long", "2", "--seed-size", "63x48"},
      {"--seed-long", "2", "--seed-size", "64x0"},
      {"--seed-long", "2", "--seed-size", "8194x64"},
      {"--seed-long", "2", "--seed-size", "64"},
      {"--seed-long", "2", "--seed-size", "64x48x2"},
      {"--seed-long", "2", "--seed-size", "-64x48"},
      {"--seed-size", "64x48"},
  };
  for (const auto& options : refused) {
    std::string name;
    for (const std::string& option : options) name += option + " ";
    SCOPED_TRACE(name);
    EXPECT_EQ(RunRefused(Storage(), options), 2);
    // The folder was never created, so its absence shows that the options were checked before the
    // first write.
    EXPECT_FALSE(fs::exists(Storage()));
  }
}

}  // namespace
