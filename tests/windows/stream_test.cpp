// blob2bmp.exe's streaming mode through a real Windows pipe: standard output must carry the
// JPEG bytes unchanged (a text-mode stream would turn every LF byte into CR LF), and the
// progress and summary go to standard error.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/jpeg_blob.h"
#include "support/temporary_folder.h"

#ifndef VORDA_BLOB2BMP
#error "VORDA_BLOB2BMP must name the blob2bmp program"
#endif

namespace {

TEST(WindowsStreamTest, StandardOutputCarriesTheFramesByteForByte) {
  VordaTest::TemporaryFolder folder;
  // Run from a Windows path, as the program runs it from ..\Tools.
  const std::string blob2bmp = (folder.Path() / "blob2bmp.exe").string();
  std::filesystem::copy_file(VORDA_BLOB2BMP, blob2bmp);
  std::string blob;
  std::string frames;
  for (int seed = 0; seed < 6; ++seed) {
    const std::string jpeg = VordaTest::MakeJpeg(64, 48, seed);
    blob += VordaTest::BlobFrame(jpeg);
    frames += jpeg;
  }
  // Bytes a text-mode stream would change must be there to be changed.
  ASSERT_NE(frames.find('\n'), std::string::npos);
  const std::string blobPath = (folder.Path() / "camera.blob").string();
  VordaTest::WriteWholeFile(blobPath, blob);

  const std::string table = "ImageIndex;ImageOffset\n0;0\n";
  const std::string tablePath = (folder.Path() / "camera.supp").string();
  VordaTest::WriteWholeFile(tablePath, table);
  const std::string firstFrame = VordaTest::MakeJpeg(64, 48, 0);

  const struct {
    std::vector<std::string> arguments;
    std::string expected;
    std::string summary;
  } cases[] = {
      {{"--jpeg-stream", blobPath}, frames, "6 frames streamed"},
      {{"--jpeg-stream", "--parts", blobPath, tablePath}, firstFrame, "1 frame streamed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    Vorda::Platform::ArgumentVector argv{blob2bmp};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    Vorda::Platform::RunOptions options;
    options.captureOutput = true;
    const Vorda::Platform::ToolResult result = Vorda::Platform::RunTool(argv, options);
    ASSERT_TRUE(result.Succeeded()) << result.errorTail;
    EXPECT_TRUE(result.output == c.expected)
        << result.output.size() << " bytes, expected " << c.expected.size();
    EXPECT_NE(result.errorTail.find(c.summary), std::string::npos) << result.errorTail;
  }
}

}  // namespace
