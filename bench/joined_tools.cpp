// Runs two tools joined as "Convert Record to MPEG" joins blob2bmp and ffmpeg: through
// RunPipeline, whose pipe is larger than a shell's. A film of raw pictures moves nine times the
// bytes of its JPEG frames through that pipe, so a shell's "|" would time another route than
// the program's.
//
//   joined_tools FIRST [ARG...] -- SECOND [ARG...]
//
// Both tools' standard error and the second's standard output are passed on; the exit status
// is 0 when both succeeded.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace {

using Vorda::Platform::ArgumentVector;
using Vorda::Platform::OutputStream;
using Vorda::Platform::RunOptions;
using Vorda::Platform::ToolResult;

RunOptions PassedOn(bool withOutput) {
  RunOptions options;
  options.onOutput = [withOutput](OutputStream stream, std::string_view piece) {
    if (stream == OutputStream::Output && !withOutput) return;
    std::FILE* to = stream == OutputStream::Output ? stdout : stderr;
    std::fwrite(piece.data(), 1, piece.size(), to);
    std::fflush(to);
  };
  return options;
}

bool Reported(const char* which, const ArgumentVector& argv, const ToolResult& result) {
  if (result.Succeeded()) return true;
  std::fprintf(stderr, "joined_tools: the %s tool, %s, %s\n", which, argv.front().c_str(),
               !result.started ? Vorda::Platform::StartFailureText(result).c_str()
               : result.exited ? ("ended with status " + std::to_string(result.exitStatus)).c_str()
                               : "was ended by a signal");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  ArgumentVector first;
  ArgumentVector second;
  bool afterSeparator = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--" && !afterSeparator) {
      afterSeparator = true;
      continue;
    }
    (afterSeparator ? second : first).emplace_back(word);
  }
  if (first.empty() || second.empty()) {
    std::fprintf(stderr, "usage: joined_tools FIRST [ARG...] -- SECOND [ARG...]\n");
    return 2;
  }
  const Vorda::Platform::PipelineResult result =
      Vorda::Platform::RunPipeline(first, PassedOn(false), second, PassedOn(true));
  const bool firstDone = Reported("first", first, result.first);
  const bool secondDone = Reported("second", second, result.second);
  return firstDone && secondDone ? 0 : 1;
}
