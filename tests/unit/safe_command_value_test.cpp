#include "bridge/safe_command_value.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace Vorda {
namespace {

using namespace std::string_literals;

TEST(SafeCommandValueTest, AcceptsPlainPathText) {
  for (const std::string_view value :
       {"/storage/emulated/0/VordaARApp", "/sdcard/My Files/log-1_2.log", "a+b,c=d@e:f",
        "ABCXYZ abcxyz 0123456789", ""}) {
    EXPECT_TRUE(IsSafeCommandValue(value)) << '"' << value << '"';
  }
}

// Each refused piece is tried at the start, in the middle and at the end of an otherwise
// plain path, so a check that looks at one position only is caught.
TEST(SafeCommandValueTest, RefusesAnythingTheDeviceShellCouldInterpret) {
  const std::string refused[] = {
      "\"", "$(id)", "`id`", ";", "&", "|", "\n", "%", "'", "\\", "*", "?", "<", ">", "(", ")",
      "\t", "\x7f", "\xc3\xa9" /* é */, "\0"s, "\r", "~", "#", "!", "[", "{", "^",
      "\x80", "\xff"};
  for (const std::string& piece : refused) {
    for (const std::string& value :
         {piece, piece + "/sdcard/a", "/sdcard/" + piece + "/a", "/sdcard/a" + piece}) {
      EXPECT_FALSE(IsSafeCommandValue(value))
          << "value with byte 0x" << std::hex
          << static_cast<int>(static_cast<unsigned char>(piece.front()));
    }
  }
}

}  // namespace
}  // namespace Vorda
