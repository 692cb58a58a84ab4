#include "platform/windows_command_line.h"

#include <cstddef>
#include <string_view>

namespace Vorda::Platform {

namespace {

bool NeedsQuotes(std::string_view argument) {
  return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

// A backslash means itself unless a run of them reaches a quote: then each pair stands for one
// backslash and an odd one left over makes the quote a literal one. So the runs that reach our
// escaped quotes or the closing quote are doubled, and the others stay as they are.
void AppendQuoted(std::string& line, std::string_view argument) {
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(2 * backslashes + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

// UTF-16 needs two units where UTF-8 needs four bytes, and one for every other letter: a byte
// that starts a letter counts one, a four-byte letter's start one more.
std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

std::string ProgramPart(const std::string& program) {
  return NeedsQuotes(program) ? '"' + program + '"' : program;
}

std::string ArgumentPart(std::string_view argument) {
  std::string part;
  if (NeedsQuotes(argument))
    AppendQuoted(part, argument);
  else
    part = argument;
  return part;
}

}  // namespace

std::size_t WindowsArgumentLength(std::string_view argument) {
  return 1 + Utf16Length(ArgumentPart(argument));
}

std::size_t WindowsCommandLineLength(const ArgumentVector& argv) {
  if (argv.empty()) return 1;
  std::size_t length = Utf16Length(ProgramPart(argv.front())) + 1;
  for (std::size_t i = 1; i < argv.size(); ++i) length += WindowsArgumentLength(argv[i]);
  return length;
}

std::optional<std::string> WindowsCommandLine(const ArgumentVector& argv) {
  if (argv.empty()) return std::nullopt;
  for (const std::string& argument : argv)
    if (argument.find('\0') != std::string::npos) return std::nullopt;

  const std::string& program = argv.front();
  if (program.find('"') != std::string::npos) return std::nullopt;
  std::string line = ProgramPart(program);
  for (std::size_t i = 1; i < argv.size(); ++i) {
    line += ' ';
    line += ArgumentPart(argv[i]);
  }
  return line;
}

}  // namespace Vorda::Platform
