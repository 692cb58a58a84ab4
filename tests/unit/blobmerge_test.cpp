// The blobmerge tool as a user runs it: arguments, exit status, messages and the files.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/temporary_folder.h"
#include "platform/process.h"
#include "support/tool_run.h"

#ifndef VORDA_BLOBMERGE
#error "VORDA_BLOBMERGE must name the blobmerge program"
#endif

namespace Vorda {
namespace {

namespace fs = std::filesystem;

// Drives the built blobmerge program as a child process and compares its exit status, its streams
// and the files it leaves with what each test expects. The fixture gives each test its own
// temporary folder, fills it with two small parts and works out the merged result by itself, so
// the tool is never checked against its own output, save in the full-disk test, which takes an
// unlimited run as its reference. Status 0 stands for success, 1 for a failure while creating or
// writing output or getting memory, and 2 for wrong arguments.
const std::string kBlobMerge = VORDA_BLOBMERGE;



// Shifts instead of copying memory, so the bytes come out least significant first whatever the
// host's byte order. In a blob this is the length in front of each frame: 12, for "second frame",
// gives 0x0c and seven zero bytes.
std::string Le64(std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

using VordaTest::ToolRun;

// GoogleTest builds a new fixture object for each test, so neither the folder nor the part files
// are shared between tests.
class BlobMergeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string, and the name is the
    // folder's only after the call.
    std::string pattern = (fs::temp_directory_path() / "vorda-blobmerge-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload reports through its argument instead of throwing, so a folder that
    // cannot be removed does not fail the test.
    fs::remove_all(m_folder, ignored);
  }

  fs::path Path(const std::string& name) const { return m_folder / name; }

  // Taken by value because the program's path is put in front. Callers pass only what a user would
  // type after the program name.
  ToolRun Run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), kBlobMerge);
    return VordaTest::RunTool(arguments);
  }

  // Two parts whose frames interleave; returns the merged blob and table they should give.
  std::vector<std::string> WriteParts(std::string& expectedBlob, std::string& expectedSupp) {
    const std::string header = "Time;ImageIndex;ImageOffset";
    const std::string frames[2][2] = {{"first", ""}, {"second frame", "x"}};
    const int indexes[2][2] = {{10, 30}, {20, 25}};
    std::vector<std::string> paths;
    std::string blobs[2];
    // The second part ends its lines in CR LF and the first in LF, while the expected table has LF
    // alone, so the merge has to normalise line ends.
    std::string supps[2] = {header + "\n", header + "\r\n"};
    for (int p = 0; p < 2; ++p) {
      for (int f = 0; f < 2; ++f) {
        // The offset is the blob's size before the frame is added, so it points at the length and
        // not at the frame's bytes. This step must stay ahead of the append below. Part 0 gets
        // offsets 0 and 13 (8 + 5), part 1 gets 0 and 20 (8 + 12).
        supps[p] += "t" + std::to_string(indexes[p][f]) + ";" + std::to_string(indexes[p][f]) +
                    ";" + std::to_string(blobs[p].size()) + (p == 1 ? "\r\n" : "\n");
        blobs[p] += Le64(frames[p][f].size()) + frames[p][f];
      }
      // Blob before table for each part, the order the command line wants. Tests rely on it:
      // element 1 is the first part's table and element 3 the second's.
      paths.push_back(Path("part" + std::to_string(p) + ".blob").string());
      paths.push_back(Path("part" + std::to_string(p) + ".supp").string());
      VordaTest::WriteWholeFile(paths[2 * p], blobs[p]);
      VordaTest::WriteWholeFile(paths[2 * p + 1], supps[p]);
    }
    expectedSupp = header + "\n";
    expectedBlob.clear();
    // Pairs of part and frame by rising ImageIndex: 10, 20, 25, 30. Offsets are counted anew in
    // the merged blob: 0, 13, 33 and 42, with 50 bytes in all. The empty frame comes last and
    // still takes 8 bytes for its length.
    const int order[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& [p, f] : order) {
      expectedSupp += "t" + std::to_string(indexes[p][f]) + ";" + std::to_string(indexes[p][f]) +
                      ";" + std::to_string(expectedBlob.size()) + "\n";
      expectedBlob += Le64(frames[p][f].size()) + frames[p][f];
    }
    return paths;
  }

private:
  fs::path m_folder;
};

TEST_F(BlobMergeTest, MergesThePartsAndSaysNothingWithoutATerminal) {
  std::string expectedBlob, expectedSupp;
  std::vector<std::string> arguments = WriteParts(expectedBlob, expectedSupp);
  const fs::path outBlob = Path("merged.blob");
  const fs::path outSupp = Path("merged.supp");
  // The exact comparison below fails if the merge appends to a file that is already there.
  VordaTest::WriteWholeFile(outBlob, "left over from before");
  arguments.insert(arguments.begin(), {outBlob.string(), outSupp.string()});

  const ToolRun run = Run(arguments);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(VordaTest::ReadWholeFile(outBlob), expectedBlob);
  EXPECT_EQ(VordaTest::ReadWholeFile(outSupp), expectedSupp);
}

TEST_F(BlobMergeTest, AnEmptyFirstTableGivesAnEmptyLineAndNoFrame) {
  std::string expectedBlob, expectedSupp;
  std::vector<std::string> arguments = WriteParts(expectedBlob, expectedSupp);
  VordaTest::WriteWholeFile(arguments[1], "");
  // The second part's lines hold their frame's offset in the second field too, so a column
  // guessed there would find its frames ("second frame" at 0, "x" at 20).
  VordaTest::WriteWholeFile(arguments[3], "Time;ImageIndex;ImageOffset\nt20;0;0\nt25;20;20\n");
  const fs::path outBlob = Path("merged.blob");
  const fs::path outSupp = Path("merged.supp");
  // The merge gives no blob bytes here, so the file compares empty only if the tool truncates it.
  VordaTest::WriteWholeFile(outBlob, "left over from before");
  arguments.insert(arguments.begin(), {outBlob.string(), outSupp.string()});

  const ToolRun run = Run(arguments);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(VordaTest::ReadWholeFile(outBlob), "");
  // The empty header still gets its line end, and neither of the second part's frames is taken,
  // yet the run counts as a success.
  EXPECT_EQ(VordaTest::ReadWholeFile(outSupp), "\n");
}

TEST_F(BlobMergeTest, PathsAfterDoubleDashMayStartWithADash) {
  std::string expectedBlob, expectedSupp;
  std::vector<std::string> arguments = WriteParts(expectedBlob, expectedSupp);
  const fs::path outBlob = Path("-merged.blob");
  const fs::path outSupp = Path("-merged.supp");
  // Relative paths beginning with "-", so only "--" keeps them from being options.
  const fs::path previous = fs::current_path();
  // The child inherits the working directory, so the two relative names land in the test's folder.
  fs::current_path(Path(""));
  arguments.insert(arguments.begin(), {"--", "-merged.blob", "-merged.supp"});
  const ToolRun run = Run(arguments);
  // The working directory belongs to the whole process. It is put back before the checks, so that
  // later tests do not start in a folder TearDown has removed.
  fs::current_path(previous);

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(VordaTest::ReadWholeFile(outBlob), expectedBlob);
  EXPECT_EQ(VordaTest::ReadWholeFile(outSupp), expectedSupp);
}

TEST_F(BlobMergeTest, HelpPrintsTheUsageAndSucceeds) {
  // The last case has too few paths for a merge, but asking for help wins over the complaint about
  // their number.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"-h"}, {"a", "b", "--help"}}) {
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(run.out.rfind("Usage: blobmerge OUT.blob OUT.supp BLOB0 SUPP0", 0), 0u)
        << run.out;
    EXPECT_EQ(run.err, "");
  }
  // The usage goes to standard output, where it can be piped.
  Platform::RunOptions options;
  options.captureOutput = true;
  const Platform::ToolResult result = Platform::RunTool({kBlobMerge, "--help"}, options);
  ASSERT_TRUE(result.started);
  EXPECT_NE(result.output.find("ImageIndex"), std::string::npos);
}

TEST_F(BlobMergeTest, WrongArgumentsGiveAReasonAndStatusTwo) {
  // One path that is never created serves for every position, so a single existence check per case
  // shows that arguments are refused before any output is made.
  const std::string p = Path("p").string();
  const std::string kOddCount =
      "every part needs a blob and a frame table: got an odd number of paths ";
  // Three paths are both too few and odd, and the minimum is what gets reported; the odd count is
  // named only from five on. The option cases carry four good paths, so the option alone is at
  // fault, also when it stands between paths.
  const struct {
    std::vector<std::string> arguments;
    std::string reason;
  } cases[] = {
      {{}, "expected at least 4 paths, got 0"},
      {{p}, "expected at least 4 paths, got 1"},
      {{p, p, p}, "expected at least 4 paths, got 3"},
      {{p, p, p, p, p}, kOddCount + "(5)"},
      {{p, p, p, p, p, p, p}, kOddCount + "(7)"},
      {{"--fast", p, p, p, p}, "unknown option '--fast'"},
      {{p, p, "-x", p, p}, "unknown option '-x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const ToolRun run = Run(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "blobmerge: " + c.reason +
                              "\nTry 'blobmerge --help' for more information.\n");
    EXPECT_FALSE(fs::exists(p));
  }
}

TEST_F(BlobMergeTest, UncreatableOutputNamesThePathAndTheReason) {
  std::string expectedBlob, expectedSupp;
  const std::vector<std::string> parts = WriteParts(expectedBlob, expectedSupp);
  fs::create_directory(Path("folder"));
  const std::string missing = Path("missing/out.blob").string();
  const std::string folder = Path("folder").string();
  const std::string goodBlob = Path("out.blob").string();
  const std::string goodSupp = Path("out.supp").string();
  // Only one output is bad in each case. The last has a good blob path, so the failure must come
  // from the table.
  const struct {
    std::string blob;
    std::string supp;
    std::string named;
    int error;
  } cases[] = {
      {missing, goodSupp, missing, ENOENT},
      {folder, goodSupp, folder, EISDIR},
      {goodBlob, folder, folder, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blob + " / " + c.supp);
    std::vector<std::string> arguments = {c.blob, c.supp};
    arguments.insert(arguments.end(), parts.begin(), parts.end());
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "blobmerge: cannot create " + c.named + ": " + std::strerror(c.error) + "\n");
  }
}

TEST_F(BlobMergeTest, OutputThatCannotBeWrittenGivesStatusOne) {
  // Writes to /dev/full fail as on a full disk.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string expectedBlob, expectedSupp;
  std::vector<std::string> arguments = WriteParts(expectedBlob, expectedSupp);
  const std::string outSupp = Path("out.supp").string();
  arguments.insert(arguments.begin(), {"/dev/full", outSupp});

  const ToolRun run = Run(arguments);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "blobmerge: cannot write /dev/full or " + outSupp + ": " +
                         std::strerror(ENOSPC) + "; they hold no frame\n");
  // The header was written, but no line may name a frame the blob lacks. Only the table is read
  // back, since reading /dev/full gives zero bytes without end.
  EXPECT_EQ(VordaTest::ReadWholeFile(outSupp), "Time;ImageIndex;ImageOffset\n");
}

// What a message says the merged files hold.
std::string FramesHeld(std::size_t frames) {
  if (frames == 0) return "no frame";
  if (frames == 1) return "the first frame";
  return "the first " + std::to_string(frames) + " frames";
}

// The lines after the header of a table made of whole lines.
std::vector<std::string> FrameLines(const std::string& supp) {
  std::vector<std::string> lines;
  std::size_t begin = supp.find('\n');
  if (begin == std::string::npos) return lines;
  // Each round starts on a line feed and steps past it. For "h\na\nb\n" it gives "a" and "b", then
  // finds no further line feed and stops; text after the last line feed would be dropped.
  for (std::size_t end; (end = supp.find('\n', ++begin)) != std::string::npos; begin = end) {
    lines.push_back(supp.substr(begin, end - begin));
  }
  return lines;
}

TEST_F(BlobMergeTest, AFullDiskStopsWithStatusOneAndFilesThatMatchTheMessage) {
  // `ulimit -f` stands for the full disk: every write past the limit fails, the tool
  // ignores the signal that would otherwise kill it.
  const std::string prlimit = "/usr/bin/prlimit";
  if (!fs::exists(prlimit)) GTEST_SKIP() << "no " << prlimit;
  std::string expectedBlob, expectedSupp;
  const std::vector<std::string> smallParts = WriteParts(expectedBlob, expectedSupp);
  // A part of large frames besides, so that frames and lines go out while merging.
  std::vector<std::string> largeParts = smallParts;
  {
    std::string blob;
    std::string supp = "Time;ImageIndex;ImageOffset\n";
    // Indexes 100 to 107 sort after all the small frames. Each frame has its own length and
    // letter, so a swapped or shifted frame shows in the comparison.
    for (int i = 0; i < 8; ++i) {
      supp += "l" + std::to_string(i) + ";" + std::to_string(100 + i) + ";" +
              std::to_string(blob.size()) + "\n";
      blob += Le64(200000 + i) + std::string(200000 + i, static_cast<char>('a' + i));
    }
    largeParts.push_back(Path("large.blob").string());
    largeParts.push_back(Path("large.supp").string());
    VordaTest::WriteWholeFile(largeParts[largeParts.size() - 2], blob);
    VordaTest::WriteWholeFile(largeParts.back(), supp);
  }
  const std::string outBlob = Path("out.blob").string();
  const std::string outSupp = Path("out.supp").string();

  // Where the limit lies, from the files of the whole merge: the header's size with its line
  // end, the blob's and the table's sizes, where each merged frame starts.
  struct Whole {
    std::uint64_t header;
    std::uint64_t blob;
    std::uint64_t supp;
    std::vector<std::uint64_t> frameStarts;
  };
  const struct {
    std::string where;
    bool large;
    // A function of the sizes, because they are known only after the unlimited run.
    std::uint64_t (*limit)(const Whole&);
    bool framesKept;
  } cases[] = {
      {"nothing fits", false, [](const Whole&) -> std::uint64_t { return 0; }, false},
      {"in the header", false, [](const Whole& w) { return w.header / 2; }, false},
      {"before the header's line end", true, [](const Whole& w) { return w.header - 1; },
       false},
      // The small merge's table is larger than its blob, and both go out at the end.
      {"in a frame at the end", false, [](const Whole& w) { return w.blob - 1; }, false},
      {"in the table's last line", false, [](const Whole& w) { return w.supp - 1; }, false},
      {"in a frame while merging", true, [](const Whole& w) { return w.frameStarts[7] + 1000; },
       true},
      {"in the last frame", true, [](const Whole& w) { return w.blob - 1; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where + (c.large ? ", large frames" : ", small frames"));
    std::vector<std::string> arguments = {kBlobMerge, outBlob, outSupp};
    const std::vector<std::string>& parts = c.large ? largeParts : smallParts;
    arguments.insert(arguments.end(), parts.begin(), parts.end());
    // This run supplies the reference and also leaves complete files at the output paths, which
    // the limited run must not let survive as its own result.
    const ToolRun unlimited = VordaTest::RunTool(arguments);
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    const std::string wholeBlob = VordaTest::ReadWholeFile(outBlob);
    const std::string wholeSupp = VordaTest::ReadWholeFile(outSupp);
    const std::vector<std::string> wholeLines = FrameLines(wholeSupp);
    Whole whole{wholeSupp.find('\n') + 1, wholeBlob.size(), wholeSupp.size(), {}};
    for (const std::string& line : wholeLines) {
      // The offset is the last field. In the large merge frameStarts[7] is 600077, the start of
      // the fourth large frame.
      whole.frameStarts.push_back(std::stoull(line.substr(line.rfind(';') + 1)));
    }
    const std::uint64_t limit = c.limit(whole);
    SCOPED_TRACE("limit " + std::to_string(limit));
    // prlimit sets the limit and then runs the tool under it. The limit holds for each file by
    // itself, not for their sum, and "--" ends prlimit's own options.
    std::vector<std::string> limited = {prlimit, "--fsize=" + std::to_string(limit), "--"};
    limited.insert(limited.end(), arguments.begin(), arguments.end());

    const ToolRun run = VordaTest::RunTool(limited);

    const std::string blob = VordaTest::ReadWholeFile(outBlob);
    const std::string supp = VordaTest::ReadWholeFile(outSupp);
    const std::vector<std::string> lines = FrameLines(supp);
    EXPECT_EQ(run.status, 1);
    // The number of frames is taken from the table left on disk, so the message has to agree with
    // the file.
    EXPECT_EQ(run.err, "blobmerge: cannot write " + outBlob + " or " + outSupp + ": " +
                           std::strerror(EFBIG) + "; they hold " + FramesHeld(lines.size()) +
                           "\n");
    EXPECT_EQ(!lines.empty(), c.framesKept) << lines.size() << " frames";
    // The first lines of the whole merge, and exactly their frames.
    ASSERT_LT(lines.size(), wholeLines.size());
    EXPECT_EQ(supp, wholeSupp.substr(0, supp.size()));
    EXPECT_TRUE(supp.empty() || supp.back() == '\n');
    // The blob must end where the first frame without a line would start: with seven lines kept,
    // at 600077. The assertion above keeps this index in range.
    EXPECT_EQ(blob.size(), supp.empty() ? 0 : whole.frameStarts[lines.size()]);
    // Compared as a bool, so that a mismatch does not print blobs of more than a megabyte.
    EXPECT_TRUE(blob == wholeBlob.substr(0, blob.size()));
  }
}

TEST_F(BlobMergeTest, RunningOutOfMemoryStopsWithStatusOneAndAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  // GCC announces AddressSanitizer by this macro, Clang through __has_feature.
  constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
  constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
  constexpr bool kAddressSanitizer = false;
#endif
  // AddressSanitizer can be told to refuse large allocations, the merge's copy buffer among
  // them; without it, nothing here can make the tool's memory run out.
  if (!kAddressSanitizer) GTEST_SKIP() << "needs AddressSanitizer's allocator limit";
  std::string expectedBlob, expectedSupp;
  std::vector<std::string> arguments = WriteParts(expectedBlob, expectedSupp);
  const std::string outBlob = Path("out.blob").string();
  const std::string outSupp = Path("out.supp").string();
  VordaTest::WriteWholeFile(outBlob, "left over from before");
  VordaTest::WriteWholeFile(outSupp, "left;over\n1;2\n");
  // Null when the variable is unset, which std::string must not be built from. Options already set
  // are kept in front of the added ones.
  const char* const inherited = std::getenv("ASAN_OPTIONS");
  // env changes the variable for the tool alone. The first option lets a refused allocation fail
  // instead of ending the process, the second refuses those above 1 MB.
  arguments.insert(arguments.begin(),
                   {"/usr/bin/env",
                    "ASAN_OPTIONS=" + std::string(inherited ? inherited : "") +
                        ":allocator_may_return_null=1:max_allocation_size_mb=1",
                    kBlobMerge, outBlob, outSupp});

  const ToolRun run = VordaTest::RunTool(arguments);

  EXPECT_EQ(run.status, 1);
  // After the sanitizer's own warning about the allocation it refused.
  const std::string message =
      "blobmerge: out of memory; " + outBlob + " and " + outSupp + " hold no frame\n";
  // Compares only the end of the output. The minimum keeps the subtraction from wrapping when the
  // output is shorter than the message.
  EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), message.size())), message)
      << run.err;
  EXPECT_EQ(VordaTest::ReadWholeFile(outBlob), "");
  EXPECT_EQ(VordaTest::ReadWholeFile(outSupp), "");
}

}  // namespace
}  // namespace Vorda
