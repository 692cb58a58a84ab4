// The device's shell must get back exactly the path the program quoted, as one word, whatever
// the path holds; and the value checks must agree with what they promise.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "bridge/adb_commands.h"
#include "bridge/safe_command_value.h"

namespace {

// Undoes the quoting the way a POSIX shell reads one word: '...' is taken as it is, a
// backslash outside quotes takes the next character as it is. nullopt when the text would
// not be one word (an unquoted blank or shell syntax) or a quote is left open.
std::optional<std::string> ShellWord(const std::string& text) {
  std::string word;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\'') quoted = false;
      else word += c;
    } else if (c == '\'') {
      quoted = true;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
    } else {
      return std::nullopt;  // anything unquoted could split or expand the word
    }
  }
  if (quoted) return std::nullopt;
  return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);

  if (!Vorda::HoldsNulOrLineBreak(value)) {
    const std::optional<std::string> word = ShellWord(Vorda::Adb::ShellQuoted(value));
    if (!word || *word != value) std::abort();
  }

  if (Vorda::IsDevicePath(value) &&
      (value.empty() || value.front() != '/' || Vorda::HoldsNulOrLineBreak(value)))
    std::abort();

  if (Vorda::IsSafeCommandValue(value)) {
    for (const char c : value) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || std::string_view(" /._-+,=@:").find(c) !=
                                                       std::string_view::npos;
      if (!plain) std::abort();
    }
  }
  return 0;
}
