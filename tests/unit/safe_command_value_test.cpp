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

// A device path may name any file a device can hold; it must only be absolute and carry no
// NUL or line break.
TEST(DevicePathTest, AcceptsAnyAbsolutePathWithoutNulOrLineBreak) {
  const struct {
    std::string path;
    bool accepted;
  } cases[] = {
      {"/sdcard/VordaARApp/log1.log", true},
      {"/sdcard/VordaARApp/r1/video (1).blob", true},
      {"/sdcard/VordaARApp/r1/Aufnahme_\xc3\xbc.blob", true},
      {"/sdcard/VordaARApp/r1/a&b.csv", true},
      {"/sdcard/VordaARApp/r1/x'y.supp", true},
      {"/sdcard/$(reboot)/`id`/\"q\"\\;|*?[]{}~#!%^<>", true},
      {"/sdcard/a\tb", true},
      {"/sdcard/\xff\x80", true},
      {"/-rf", true},
      {"/", true},
      {"", false},
      {"sdcard/a.log", false},
      {"./a.log", false},
      {"../a.log", false},
      {"-a", false},
      {"-rf /", false},
      {" /sdcard/a.log", false},
      {"~/a.log", false},
      {"/sdcard/a\nb.log", false},
      {"/sdcard/a\rb.log", false},
      {"/sdcard/a.log\r", false},
      {"/sdcard/a\0b.log"s, false},
      {"/sdcard/a.log\0"s, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDevicePath(c.path), c.accepted) << '"' << ShownValue(c.path) << '"';
  }
}

// Each refused byte is tried at the start, in the middle and at the end, and every other byte
// is accepted anywhere.
TEST(DevicePathTest, OnlyNulAndLineBreaksAreRefusedAnywhere) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string piece(1, static_cast<char>(byte));
    const bool refused = byte == 0 || byte == '\n' || byte == '\r';
    for (const std::string& value : {piece, piece + "/sdcard/a", "/sdcard/" + piece + "/a",
                                     "/sdcard/a" + piece}) {
      EXPECT_EQ(HoldsNulOrLineBreak(value), refused) << "byte 0x" << std::hex << byte;
    }
  }
}

TEST(ShownValueTest, SpellsOutNulAndLineBreaksOnly) {
  const struct {
    std::string value;
    std::string shown;
  } cases[] = {
      {"/sdcard/video (1).blob", "/sdcard/video (1).blob"},
      {"a\rb", "a\\rb"},
      {"a\nb\r\n", "a\\nb\\r\\n"},
      {"a\0b"s, "a\\0b"},
      {"x'y\t\xc3\xbc", "x'y\t\xc3\xbc"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownValue(c.value), c.shown) << c.shown;
}

}  // namespace
}  // namespace Vorda
