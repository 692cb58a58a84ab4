// A frame's header may announce any picture, and a frame in several scans makes the library
// allocate the coefficients of all of it before the first row: blob2bmp must refuse such a
// frame on what its header says, in either mode, within a small address space. Before, a
// 9000x9000 progressive frame of 886 bytes took 703 MiB, one decoder per core.

#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "blob2bmp_convert.h"
#include "blob2bmp_stream.h"
#include "support/address_space_limit.h"
#include "support/jpeg_blob.h"
#include "support/temporary_folder.h"

namespace Blob2Bmp {
namespace {

namespace fs = std::filesystem;

// Room for the decoder threads' stacks and the small frames; far less than one of the
// announced pictures or its coefficients.
constexpr std::uint64_t kAllowance = 256ull << 20;

std::string Announcing(int width, int height, int subsampling) {
  return VordaTest::MakeAnnouncingJpeg(width, height, subsampling, TJFLAG_PROGRESSIVE);
}

// The frames refused, then one that is written, so the run is seen to go on past them.
std::string HostileBlob() {
  std::string blob;
  for (int copy = 0; copy < 2; ++copy) {
    blob += VordaTest::BlobFrame(Announcing(9000, 9000, TJSAMP_444));
    blob += VordaTest::BlobFrame(Announcing(9400, 9400, TJSAMP_420));
    blob += VordaTest::BlobFrame(Announcing(30000, 30000, TJSAMP_444));
  }
  return blob + VordaTest::BlobFrame(VordaTest::MakeJpeg(64, 48, 2));
}

// The last line blob2bmp printed to `out`.
std::string Summary(std::FILE* out) {
  std::rewind(out);
  std::string last;
  char line[256];
  while (std::fgets(line, sizeof line, out) != nullptr) last = line;
  return last;
}

TEST(Blob2BmpMemoryTest, FramesAnnouncingHugePicturesAreSkippedWithoutTheirMemory) {
  VordaTest::TemporaryFolder folder;
  const fs::path blob = folder.Path() / "hostile.blob";
  VordaTest::WriteWholeFile(blob, HostileBlob());
  const std::string pattern = (folder.Path() / "img_%d.bmp").string();

  // BMP mode with several decoders, each of which meets the frames in turn.
  for (const unsigned decoders : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(decoders) + " decoders");
    const auto bmpMode = [&] {
      Settings settings;
      settings.decoders = decoders;
      settings.out = std::tmpfile();
      settings.err = std::tmpfile();
      const int status = ConvertBlob(blob.string(), pattern, settings);
      const std::string summary = Summary(settings.out);
      std::fprintf(stderr, "BMP mode: %s", summary.c_str());
      return status == kExitOk && summary == "1 frame written, 6 frames skipped\n";
    };
    EXPECT_TRUE(VordaTest::RunsWithin(kAllowance, bmpMode));
    EXPECT_TRUE(fs::exists(folder.Path() / "img_1.bmp"));
    EXPECT_FALSE(fs::exists(folder.Path() / "img_2.bmp"));
    fs::remove(folder.Path() / "img_1.bmp");
  }
  // The stream's check decodes at an eighth, which spares the picture but not the coefficients.
  const auto streamMode = [&] {
    Settings settings;
    settings.out = std::tmpfile();
    settings.err = std::tmpfile();
    std::uint64_t bytes = 0;
    const int status = StreamBlob(
        blob.string(), [&](const unsigned char*, std::size_t size) { return (bytes += size) > 0; },
        settings);
    const std::string summary = Summary(settings.out);
    std::fprintf(stderr, "stream: %s", summary.c_str());
    return status == kExitOk && summary == "1 frame streamed, 6 frames skipped\n";
  };
  EXPECT_TRUE(VordaTest::RunsWithin(kAllowance, streamMode));
}

}  // namespace
}  // namespace Blob2Bmp
