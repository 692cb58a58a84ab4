#include "bridge/safe_command_value.h"

#include <algorithm>
#include <string_view>

namespace Vorda {

namespace {

bool IsPlainPathCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kPunctuation = " /._-+,=@:";
  return kPunctuation.find(c) != std::string_view::npos;
}

}  // namespace

bool IsSafeCommandValue(std::string_view value) {
  return std::all_of(value.begin(), value.end(), IsPlainPathCharacter);
}

}  // namespace Vorda
