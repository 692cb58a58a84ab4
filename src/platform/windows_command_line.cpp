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

}  // namespace

std::optional<std::string> WindowsCommandLine(const ArgumentVector& argv) {
  if (argv.empty()) return std::nullopt;
  for (const std::string& argument : argv)
    if (argument.find('\0') != std::string::npos) return std::nullopt;

  const std::string& program = argv.front();
  if (program.find('"') != std::string::npos) return std::nullopt;
  std::string line;
  if (NeedsQuotes(program)) {
    line += '"';
    line += program;
    line += '"';
  } else {
    line += program;
  }
  for (std::size_t i = 1; i < argv.size(); ++i) {
    line += ' ';
    if (NeedsQuotes(argv[i])) {
      AppendQuoted(line, argv[i]);
    } else {
      line += argv[i];
    }
  }
  return line;
}

}  // namespace Vorda::Platform
