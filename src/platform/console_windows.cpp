#include "platform/console.h"

#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <csignal>
#include <cstdio>

#include "platform/windows_text.h"

namespace Vorda::Platform {

// The line as the process was given it, in UTF-16, cut by the rules the C runtime also uses.
std::vector<std::string> ToolArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

// The C runtime turns the console's Ctrl+C into SIGINT.
void OnInterrupt(void (*handler)(int)) { std::signal(SIGINT, handler); }

// Windows has no file-size limit signal.
void KeepWritingPastFileSizeLimit() {}

}  // namespace Vorda::Platform
