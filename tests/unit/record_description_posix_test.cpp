// What only the Linux build does: a description path that names a device file (/dev/zero), and
// local file names that Linux keeps and Windows could not.

#include "sections/record_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vorda {
namespace {

// A file that never ends is refused once the bytes read pass the limit, not read for ever.
TEST(ReadDescriptionLinesFromADeviceTest, AFileThatNeverEndsIsRefusedAsTooLarge) {
  std::vector<std::string> lines;
  const DescriptionRead endless = ReadDescriptionLines("/dev/zero", lines);
  EXPECT_EQ(endless.fault, DescriptionFault::TooLarge);
  EXPECT_TRUE(lines.empty());
}

// Every byte but "/", NUL and line breaks may be part of a name here.
TEST(IsLocalFileNameOnLinuxTest, TakesEveryNameTheFileSystemKeeps) {
  for (const std::string name : {"...", "a..", " ", "a ", "$(id)`id`\"q\";*?\\", "a\\..\\b",
                                 "C:x", "CON", "nul.txt", "tab\there", "\xff\x80"}) {
    EXPECT_TRUE(IsLocalFileName(name)) << '"' << name << '"';
    EXPECT_EQ(LocalFileNameRefusal(name), "") << '"' << name << '"';
  }
}

}  // namespace
}  // namespace Vorda
