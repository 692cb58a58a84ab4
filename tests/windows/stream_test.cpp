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
#ifndef VORDA_PROCESS_CHILD
#error "VORDA_PROCESS_CHILD must name the process tests' child program"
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

// The film's two tools as the program joins them: blob2bmp.exe streaming into an encoder's
// standard input through the pipe RunPipeline makes. The stand-in encoder counts what it
// reads: every byte of every frame that can be decoded, none of the one that cannot.
TEST(WindowsStreamTest, JoinedToAnEncoderItHandsOverEveryGoodFrame) {
  VordaTest::TemporaryFolder folder;
  std::string blob;
  std::size_t goodBytes = 0;
  for (int seed = 0; seed < 5; ++seed) {
    const std::string jpeg = seed == 3 ? std::string("\xff\xd8 overwritten") + std::string(100, '\0')
                                       : VordaTest::MakeJpeg(64, 48, seed);
    if (seed != 3) goodBytes += jpeg.size();
    blob += VordaTest::BlobFrame(jpeg);
  }
  const std::string blobPath = (folder.Path() / "camera.blob").string();
  VordaTest::WriteWholeFile(blobPath, blob);

  Vorda::Platform::RunOptions encoderOptions;
  encoderOptions.captureOutput = true;
  const Vorda::Platform::PipelineResult result = Vorda::Platform::RunPipeline(
      {VORDA_BLOB2BMP, "--jpeg-stream", blobPath}, {}, {VORDA_PROCESS_CHILD, "read-stdin"},
      encoderOptions);
  EXPECT_TRUE(result.first.Succeeded()) << result.first.errorTail;
  EXPECT_NE(result.first.errorTail.find("4 frames streamed, 1 frame skipped"), std::string::npos)
      << result.first.errorTail;
  ASSERT_TRUE(result.second.Succeeded()) << result.second.errorTail;
  EXPECT_EQ(result.second.output, std::to_string(goodBytes) + "\n");
}

// An encoder that ends without reading (it refused its options) must not leave blob2bmp.exe
// waiting on a full pipe: it ends, with a failure of its own.
TEST(WindowsStreamTest, AnEncoderThatEndsAtOnceEndsTheStream) {
  VordaTest::TemporaryFolder folder;
  std::string blob;
  const std::string jpeg = VordaTest::MakeJpeg(320, 240, 1);
  for (int frame = 0; frame < 400; ++frame) blob += VordaTest::BlobFrame(jpeg);
  const std::string blobPath = (folder.Path() / "camera.blob").string();
  VordaTest::WriteWholeFile(blobPath, blob);

  const Vorda::Platform::PipelineResult result = Vorda::Platform::RunPipeline(
      {VORDA_BLOB2BMP, "--jpeg-stream", blobPath}, {}, {VORDA_PROCESS_CHILD, "sleep", "0"}, {});
  EXPECT_TRUE(result.second.Succeeded());
  EXPECT_TRUE(result.first.exited);
  EXPECT_NE(result.first.exitStatus, 0) << result.first.errorTail;
}

}  // namespace
