// The tool the Windows process tests run: what it does is chosen by its first argument.
//   echo-args ARG...      each ARG as its C runtime received it, in hexadecimal UTF-8, one a
//                         line; then "--"; then each ARG as CommandLineToArgvW reads the line
//   read-stdin            how many bytes standard input gives before its end
//   write WORD...         in order: "out FILE" / "err FILE" writes the file's bytes on that
//                         stream, "pause" sleeps a fifth of a second, "exit N" exits with N
//                         (decimal, or hexadecimal with 0x), "input N copy|skip" takes N
//                         bytes of standard input ("all": up to its end) and copies them to
//                         standard output or throws them away
//   A write that fails (the reader of the output has gone) exits with 90.
//   flood N               N bytes of the line "abcdefghijklmnopqrstuvwxy" over and over on
//                         standard output
//   numbered N            the lines 00001 to N (five digits at least) on standard output
//   sleep MS [PATH]       sleeps, then creates the file PATH if given
//   spawn-and-sleep       starts a copy of itself that sleeps a minute with our standard
//                         handles, prints "pids SELF GRANDCHILD", and sleeps a minute
//   leave-behind [err-only] [no-end]
//                         the same, but exits at once, leaving the copy running; err-only
//                         gives the copy the null device for standard output, no-end leaves
//                         the line "pids ..." without its line feed
//   leave-chatter N [no-end]
//                         the same, but the copy chatters (below) for a minute; exits with N
//                         once the copy has written
//   chatter PID [no-end]  writes "more" lines for a minute (with no-end: "never ends", then
//                         dots); after the first write, sets the event ReadyEvent(PID)
//   touch PATH            creates the file PATH
//   probe-handle H        reads what it can from handle value H (decimal), as a process that
//                         wrongly inherited a pipe of its parent could; prints it or "nothing"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>

#include "hex_text.h"

namespace {

constexpr DWORD kLongSleepMilliseconds = 60000;

// Straight to the handle: the C runtime's text mode would turn each LF into CR LF.
void Write(DWORD which, std::string_view bytes) {
  const HANDLE handle = ::GetStdHandle(which);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      ::ExitProcess(90);
    bytes.remove_prefix(written);
  }
}

void Out(std::string_view bytes) { Write(STD_OUTPUT_HANDLE, bytes); }
void Err(std::string_view bytes) { Write(STD_ERROR_HANDLE, bytes); }

std::string Utf8(const wchar_t* text) {
  const int length = static_cast<int>(std::wcslen(text));
  if (length == 0) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::uint64_t Number(const wchar_t* text) { return std::wcstoull(text, nullptr, 0); }

int EchoArguments(int argc, wchar_t** argv) {
  std::string text;
  for (int i = 2; i < argc; ++i) text += Hex(Utf8(argv[i])) + "\n";
  text += "--\n";
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!split) return 91;
  for (int i = 2; i < count; ++i) text += Hex(Utf8(split[i])) + "\n";
  ::LocalFree(split);
  Out(text);
  return 0;
}

int ReadStandardInput() {
  std::uint64_t total = 0;
  char buffer[4096];
  DWORD count = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) &&
         count > 0)
    total += count;
  Out(std::to_string(total) + "\n");
  return 0;
}

int Flood(std::uint64_t count) {
  std::string chunk(26 * 2521, '\0');
  for (std::size_t i = 0; i < chunk.size(); ++i)
    chunk[i] = i % 26 == 25 ? '\n' : static_cast<char>('a' + i % 26);
  // Every chunk is a whole number of lines, so the pattern runs on across chunks.
  while (count > 0) {
    const std::size_t size = count < chunk.size() ? static_cast<std::size_t>(count) : chunk.size();
    Out(std::string_view(chunk).substr(0, size));
    count -= size;
  }
  return 0;
}

int Numbered(std::uint64_t count) {
  std::string text;
  for (std::uint64_t i = 1; i <= count; ++i) {
    std::string number = std::to_string(i);
    if (number.size() < 5) number.insert(0, 5 - number.size(), '0');
    text += number + "\n";
    if (text.size() >= 4096) Out(std::exchange(text, {}));
  }
  Out(text);
  return 0;
}

// Under Wine, a copy whose parent ends before the copy first writes to the handles it
// inherited finds them no longer usable; so the parent waits for this.
std::wstring ReadyEvent(DWORD parent) {
  return L"vorda-process-child-ready-" + std::to_wstring(parent);
}

int Chatter(DWORD parent, bool wholeLines) {
  if (!wholeLines) Out("never ends");
  for (DWORD waited = 0; waited < kLongSleepMilliseconds; waited += 10) {
    Out(wholeLines ? "more\n" : ".");
    if (waited == 0 && parent != 0) {
      const HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, ReadyEvent(parent).c_str());
      if (ready) {
        ::SetEvent(ready);
        ::CloseHandle(ready);
      }
    }
    ::Sleep(10);
  }
  return 0;
}

// A copy of this program that sleeps (or chatters), holding our standard handles as a server a
// tool starts would.
struct Copy {
  bool chatter = false;
  bool wholeLines = true;
  bool holdsOutput = true;
};

HANDLE NullDevice() {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE null = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr);
  if (null == INVALID_HANDLE_VALUE) ::ExitProcess(95);
  return null;
}

// Started suspended: it runs once resumed, after the line that names it has been written.
PROCESS_INFORMATION StartCopy(const Copy& copy) {
  wchar_t path[MAX_PATH];
  if (::GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) ::ExitProcess(92);
  std::wstring line = L"\"" + std::wstring(path) + L"\" " +
                      (copy.chatter ? L"chatter " + std::to_wstring(::GetCurrentProcessId()) +
                                          (copy.wholeLines ? L"" : L" no-end")
                                    : L"sleep " + std::to_wstring(kLongSleepMilliseconds));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = copy.holdsOutput ? ::GetStdHandle(STD_OUTPUT_HANDLE) : NullDevice();
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(path, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &started))
    ::ExitProcess(93);
  return started;
}

// Names the copy with a line "pids SELF COPY" (without its line feed unless lineEnds).
void SpawnCopy(const Copy& copy, bool lineEnds = true) {
  const HANDLE ready =
      copy.chatter
          ? ::CreateEventW(nullptr, TRUE, FALSE, ReadyEvent(::GetCurrentProcessId()).c_str())
          : nullptr;
  const PROCESS_INFORMATION grandchild = StartCopy(copy);
  Out("pids " + std::to_string(::GetCurrentProcessId()) + " " +
      std::to_string(grandchild.dwProcessId) + (lineEnds ? "\n" : ""));
  ::ResumeThread(grandchild.hThread);
  ::CloseHandle(grandchild.hThread);
  ::CloseHandle(grandchild.hProcess);
  if (ready) {
    ::WaitForSingleObject(ready, kLongSleepMilliseconds);
    ::CloseHandle(ready);
  }
}

bool HasWord(int argc, wchar_t** argv, std::wstring_view word) {
  for (int i = 2; i < argc; ++i)
    if (argv[i] == word) return true;
  return false;
}

std::string ReadFile(const wchar_t* path) {
  const HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    0, nullptr);
  if (file == INVALID_HANDLE_VALUE) ::ExitProcess(96);
  std::string bytes;
  char buffer[65536];
  DWORD count = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0)
    bytes.append(buffer, count);
  ::CloseHandle(file);
  return bytes;
}

// Stops early at the end of the input.
void TakeInput(std::uint64_t count, bool copies) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  char buffer[65536];
  while (count > 0) {
    const DWORD wanted = count < sizeof buffer ? static_cast<DWORD>(count) : DWORD{sizeof buffer};
    DWORD got = 0;
    if (!::ReadFile(input, buffer, wanted, &got, nullptr) || got == 0) return;
    if (copies) Out(std::string_view(buffer, got));
    count -= got;
  }
}

int WritePieces(int argc, wchar_t** argv) {
  for (int i = 2; i < argc; ++i) {
    const std::wstring_view word = argv[i];
    const wchar_t* value = i + 1 < argc ? argv[i + 1] : L"";
    if (word == L"pause") {
      ::Sleep(200);
      continue;
    }
    ++i;
    if (word == L"input") {
      const bool all = std::wstring_view(value) == L"all";
      const bool copies = i + 1 < argc && std::wstring_view(argv[i + 1]) == L"copy";
      ++i;
      TakeInput(all ? ~std::uint64_t{0} : Number(value), copies);
      continue;
    }
    if (word == L"out") Out(ReadFile(value));
    else if (word == L"err") Err(ReadFile(value));
    else if (word == L"exit") ::ExitProcess(static_cast<UINT>(Number(value)));
    else return 102;
  }
  return 0;
}

int Touch(const wchar_t* path) {
  if (!path) return 0;
  const HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 94;
  ::CloseHandle(file);
  return 0;
}

int ProbeHandle(std::uint64_t value) {
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
  char buffer[256];
  DWORD available = 0;
  DWORD count = 0;
  if (::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
      ::ReadFile(handle, buffer, sizeof buffer, &count, nullptr)) {
    Out(std::string(buffer, count) + "\n");
  } else {
    Out("nothing\n");
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 100;
  const std::wstring_view mode = argv[1];
  const wchar_t* value = argc > 2 ? argv[2] : L"0";
  if (mode == L"echo-args") return EchoArguments(argc, argv);
  if (mode == L"read-stdin") return ReadStandardInput();
  if (mode == L"flood") return Flood(Number(value));
  if (mode == L"numbered") return Numbered(Number(value));
  if (mode == L"write") return WritePieces(argc, argv);
  if (mode == L"chatter")
    return Chatter(static_cast<DWORD>(Number(value)), !HasWord(argc, argv, L"no-end"));
  if (mode == L"sleep") {
    ::Sleep(static_cast<DWORD>(Number(value)));
    return Touch(argc > 3 ? argv[3] : nullptr);
  }
  if (mode == L"spawn-and-sleep") {
    SpawnCopy({});
    ::Sleep(kLongSleepMilliseconds);
    return 0;
  }
  if (mode == L"leave-behind") {
    SpawnCopy({.holdsOutput = !HasWord(argc, argv, L"err-only")}, !HasWord(argc, argv, L"no-end"));
    return 0;
  }
  if (mode == L"leave-chatter") {
    SpawnCopy({.chatter = true, .wholeLines = !HasWord(argc, argv, L"no-end")});
    return static_cast<int>(Number(value));
  }
  if (mode == L"touch") return Touch(value);
  if (mode == L"probe-handle") return ProbeHandle(Number(value));
  return 101;
}
