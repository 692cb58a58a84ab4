// blob2bmp's progress lines, read as the program reads them: every line on standard output
// before the summary is "frame W of T", W the files written so far, T the complete frames.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/progress_lines.h"
#include "support/temporary_folder.h"
#include "support/jpeg_blob.h"
#include "support/tool_run.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;

using VordaTest::LengthField;
using VordaTest::MakeJpeg;

std::string Frame(const std::string& data) { return VordaTest::BlobFrame(data); }

std::string GoodFrames(int count, int firstSeed = 0, int width = 48, int height = 32) {
  std::string blob;
  for (int i = 0; i < count; ++i) blob += Frame(MakeJpeg(width, height, firstSeed + i));
  return blob;
}

struct Outcome {
  int status = -1;
  std::vector<FrameProgress> progress;
  std::string summary;
  std::size_t files = 0;
  std::string log;  // for failure messages
};

Outcome RunOnBlob(const std::string& blob) {
  VordaTest::TemporaryFolder folder;
  const fs::path blobPath = folder.Path() / "blob1.blob";
  const fs::path images = folder.Path() / "imgs";
  VordaTest::WriteWholeFile(blobPath, blob);
  fs::create_directory(images);

  const VordaTest::ToolRun run =
      VordaTest::RunTool({VORDA_BLOB2BMP, blobPath.string(), (images / "img_%05d.bmp").string()});
  Outcome outcome;
  outcome.status = run.status;
  outcome.log = "exit " + std::to_string(run.status) + "\nstdout:\n" + run.out + "stderr:\n" + run.err;
  std::vector<std::string> lines;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  if (!lines.empty()) {
    outcome.summary = lines.back();
    lines.pop_back();
  }
  for (const std::string& line : lines) {
    const std::optional<FrameProgress> progress = ParseBlob2BmpProgress(line);
    EXPECT_TRUE(progress.has_value()) << "not a progress line: " << line;
    if (progress) outcome.progress.push_back(*progress);
  }
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(images))
    ++outcome.files;
  return outcome;
}

TEST(Blob2BmpProgressTest, CountsUpToTheFilesWrittenOutOfTheCompleteFrames) {
  const std::string good = GoodFrames(3);
  const std::string jpeg = MakeJpeg(48, 32, 7);
  const struct {
    const char* name;
    std::function<std::string()> blob;
    std::uint64_t total;    // complete frames before any damage
    std::uint64_t written;  // the files that end up in the folder
    int status;
  } cases[] = {
      // Enough work that lines go out while the decoders are busy, on most machines.
      {"many frames", [] { return GoodFrames(300, 0, 320, 240); }, 300, 300, 0},
      {"empty blob", [] { return std::string(); }, 0, 0, 0},
      {"undecodable frames are counted but not written",
       [&] { return good + Frame("not a jpeg") + Frame("") + GoodFrames(2, 10); }, 7, 5, 0},
      {"ends inside a frame's data",
       [&] { return good + LengthField(jpeg.size()) + jpeg.substr(0, jpeg.size() / 2); }, 3, 3, 1},
      {"ends inside a length field", [&] { return good + LengthField(jpeg.size()).substr(0, 5); },
       3, 3, 1},
      {"a length no frame can have",
       [&] { return good + LengthField(std::uint64_t{1} << 40) + jpeg + good; }, 3, 3, 1},
      // Sixteen empty frames in a row end the reading; the total stops before the sixteenth.
      {"nothing but empty frames", [] { return std::string(8 * 40, '\0'); }, 15, 0, 1},
      {"fifteen empty frames in a row are skipped",
       [&] { return good + std::string(8 * 15, '\0') + GoodFrames(2, 10); }, 20, 5, 0},
      {"sixteen empty frames in a row end the reading",
       [&] { return good + std::string(8 * 16, '\0') + GoodFrames(2, 10); }, 18, 3, 1},
  };

  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    const Outcome outcome = RunOnBlob(entry.blob());
    EXPECT_EQ(outcome.status, entry.status) << outcome.log;
    EXPECT_EQ(outcome.files, entry.written) << outcome.log;
    EXPECT_EQ(outcome.summary.rfind(std::to_string(entry.written) + " frame", 0), 0u)
        << outcome.log;

    ASSERT_FALSE(outcome.progress.empty()) << outcome.log;
    // The total is known before the first file is written.
    EXPECT_EQ(outcome.progress.front().written, 0u) << outcome.log;
    std::uint64_t previous = 0;
    for (const FrameProgress& progress : outcome.progress) {
      EXPECT_EQ(progress.total, entry.total) << outcome.log;
      EXPECT_GE(progress.written, previous) << outcome.log;
      EXPECT_LE(progress.written, progress.total) << outcome.log;
      previous = progress.written;
    }
    EXPECT_EQ(outcome.progress.back().written, entry.written) << outcome.log;
  }
}

}  // namespace
}  // namespace Vorda
