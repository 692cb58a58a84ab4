// A frame pattern the check accepts must give the very name printf gives for it with a
// long long, and nothing the check refuses may ever reach a formatting function.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "video/frame_pattern.h"

namespace {

// The pattern with "ll" put before its one conversion character, for snprintf.
std::string WithLongLong(const std::string& pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < pattern.size() && std::string_view("-+ #0123456789").find(pattern[j]) !=
                                     std::string_view::npos)
      ++j;
    return pattern.substr(0, j) + "ll" + pattern.substr(j);
  }
  std::abort();  // a valid pattern holds a conversion
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VordaFuzz::Input input(data, size);
  const long long number = static_cast<long long>(input.Number());
  const std::string pattern = input.Rest();

  std::string error;
  if (!Vorda::IsValidFramePattern(pattern, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const std::string ours = Vorda::FormatFrameName(pattern, number);
  const std::string format = WithLongLong(pattern);
  std::vector<char> buffer(pattern.size() + 64 + 256);
  const int length = std::snprintf(buffer.data(), buffer.size(), format.c_str(), number);
  if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) std::abort();
  if (ours != std::string(buffer.data(), static_cast<std::size_t>(length))) std::abort();
  return 0;
}
