#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/command_line.h"
#include "platform/process.h"

namespace Vorda {

// Cuts a tool's standard output into entries the way a text-mode line reader with a
// 2048-byte buffer does: a CR right before an LF is dropped, every entry holds at most
// 2047 bytes and ends at a line feed, and the line feed is then removed. A line longer
// than 2047 bytes therefore arrives as several entries; a last line without a line feed
// arrives whole.
class CapturedOutputBuilder {
public:
  static constexpr std::size_t kMaxEntryLength = 2047;
  // The entries kept, at most: each costs more than the bytes it holds (an empty line is one
  // byte in, a string out), so the bytes' bound alone leaves the count and the memory
  // unbounded. Far more than any answer the program asks for holds.
  static constexpr std::size_t kMaxEntries = 1u << 16;

  void Append(std::string_view bytes);
  // `cut` tells that the output was cut short where it was captured
  // (Platform::ToolResult::outputTruncated): what follows the last line feed is then the front
  // of a line whose end never came, and it is dropped rather than passed on as a whole line
  // (half a file name in a listing names another file). The caller still has to say that the
  // lines are not all the tool printed.
  CapturedOutput Finish(bool cut = false);
  // After Finish: true when that output went on after kMaxEntries entries. The rest was
  // dropped, and the caller has to say, as for a cut output, that the lines are not all.
  bool EntriesCut() const { return m_entriesCut; }

private:
  void AppendByte(char c);
  void EndEntry();

  CapturedOutput m_lines;
  std::string m_entry;
  bool m_entryOpen = false;
  bool m_pendingCarriageReturn = false;
  bool m_droppingEntries = false;  // this output went past kMaxEntries
  bool m_entriesCut = false;       // the last finished output did
};

// Runs a tool through `run` with its standard output captured, and cuts that output into
// lines by CapturedOutputBuilder. A cut output ends at its last whole line (half a name is no
// name); too many lines are told as too many bytes are, by outputTruncated in *result, so the
// caller learns the lines are not all.
CapturedOutput CaptureLines(
    const std::function<Platform::ToolResult(const Platform::RunOptions&)>& run,
    Platform::ToolResult* result);

}  // namespace Vorda
