#pragma once

#include <string>
#include <string_view>

// How the process child reports bytes (its arguments, what it read) and how the tests read
// them back: every byte as two lower-case hex digits, so no byte is lost on the way.
inline std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}
