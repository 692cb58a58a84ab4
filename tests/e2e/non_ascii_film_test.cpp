// A film made from a frame folder named in the operator's language, through the real blob2bmp
// and ffmpeg. CTest runs it under LANG=C.UTF-8 and under LANG=C: the program's text is UTF-8
// whatever the locale it was started in.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace VordaTest {
namespace {

using NonAsciiFilmTest = EndToEndTest;

TEST_F(NonAsciiFilmTest, TheFilmIsMadeFromAFolderWithANonAsciiName) {
  ASSERT_NO_THROW(AttachDevice({.simulatorArguments = {"--seed"}}));
  FramesOfTheFirstRecord(wxString::FromUTF8("./bilder_ä/img_%05d.bmp"));
  const std::vector<std::string> frames = ListTree(workspace.WorkPath("bilder_ä"));
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front(), "img_00001.bmp");

  Press(Button("Convert BMP to MPEG"));
  EXPECT_EQ(CountedFrames(workspace.WorkPath("data/mpeg1.mpeg")),
            std::to_string(frames.size()) + "\n");
}

}  // namespace
}  // namespace VordaTest
