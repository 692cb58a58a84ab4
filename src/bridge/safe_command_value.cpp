/*
 * Values are judged byte by byte: IsSafeCommandValue accepts from a fixed list of characters,
 * while HoldsNulOrLineBreak and IsDevicePath refuse just three.
 */
#include "bridge/safe_command_value.h"

#include <algorithm>
#include <string_view>

namespace Vorda {

namespace {

// The ranges are ASCII, so a byte of a multi-byte UTF-8 character matches none of them.
bool IsPlainPathCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kPunctuation = " /._-+,=@:";
  return kPunctuation.find(c) != std::string_view::npos;
}

// The length is spelled out because a view built from the bare literal would end at its leading
// NUL and be empty.
constexpr std::string_view kNulAndLineBreaks{"\0\n\r", 3};

}  // namespace

bool IsSafeCommandValue(std::string_view value) {
  // An empty value passes.
  return std::all_of(value.begin(), value.end(), IsPlainPathCharacter);
}

bool HoldsNulOrLineBreak(std::string_view value) {
  return value.find_first_of(kNulAndLineBreaks) != std::string_view::npos;
}

bool IsDevicePath(std::string_view path) {
  return path.starts_with('/') && !HoldsNulOrLineBreak(path);
}

std::string ShownValue(std::string_view value) {
  std::string shown;
  shown.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '\0': shown += "\\0"; break;
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      default: shown += c;
    }
  }
  return shown;
}

}  // namespace Vorda
