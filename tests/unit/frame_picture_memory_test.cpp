// The preview decodes the first frame of a record as soon as it is chosen: a frame whose header
// announces a huge picture in several scans must be refused on that header, within a small
// address space, by the decoder the preview's worker runs. Before, 886 bytes announcing
// 30000x30000 took the window 5.2 GB (37000x37000 ended it by the kernel's OOM killer).
// Linux only: the limit is a Linux process's.

#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "preview/frame_picture.h"
#include "support/address_space_limit.h"
#include "support/jpeg_blob.h"

namespace Vorda {
namespace {

// Far less than the coefficients of any of the pictures announced.
constexpr std::uint64_t kAllowance = 128ull << 20;

struct HugeCase {
  int side;
  std::string problem;
};

TEST(FramePictureMemoryTest, AFrameAnnouncingAHugePictureIsRefusedWithoutItsMemory) {
  const HugeCase cases[] = {
      {30000, "Frame 1 announces a 30000x30000 picture in several scans, which would take 5150 "
              "MiB to decode, too much to show"},
      {37000, "Frame 1 announces a 37000x37000 picture in several scans, which would take 7834 "
              "MiB to decode, too much to show"},
  };
  for (const HugeCase& test : cases) {
    SCOPED_TRACE(test.side);
    const std::string jpeg =
        VordaTest::MakeAnnouncingJpeg(test.side, test.side, TJSAMP_444, TJFLAG_PROGRESSIVE);
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    const auto refused = [&] {
      const FramePicture picture = DecodeFrameData(0, data, jpeg.size(), 640, 480);
      if (picture.problem != test.problem) std::fprintf(stderr, "%s\n", picture.problem.c_str());
      return picture.rgb.empty() && picture.problem == test.problem;
    };
    EXPECT_TRUE(VordaTest::RunsWithin(kAllowance, refused));
  }
}

}  // namespace
}  // namespace Vorda
