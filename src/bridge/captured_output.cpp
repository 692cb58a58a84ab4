#include "bridge/captured_output.h"

#include <utility>

namespace Vorda {

// A CR can only be judged once the next byte is known (it may be the first half of a CR LF
// that arrives in the next piece), so it is held back until then.
void CapturedOutputBuilder::Append(std::string_view bytes) {
  for (const char c : bytes) {
    // Any byte after the last entry kept is output that is not passed on.
    if (m_lines.size() == kMaxEntries) {
      m_droppingEntries = true;
      return;
    }
    if (m_pendingCarriageReturn) {
      m_pendingCarriageReturn = false;
      if (c != '\n') AppendByte('\r');
    }
    if (c == '\r')
      m_pendingCarriageReturn = true;
    else
      AppendByte(c);
  }
}

CapturedOutput CapturedOutputBuilder::Finish(bool cut) {
  m_entriesCut = m_droppingEntries;
  m_droppingEntries = false;
  if (cut || m_entriesCut) {
    // A held-back CR may have been the first half of a CR LF that was cut off.
    m_pendingCarriageReturn = false;
    m_entry.clear();
    m_entryOpen = false;
  }
  // Output that ends in a lone CR: text mode keeps it.
  if (m_pendingCarriageReturn) {
    m_pendingCarriageReturn = false;
    AppendByte('\r');
  }
  if (m_entryOpen) EndEntry();
  CapturedOutput lines = std::move(m_lines);
  m_lines.clear();
  return lines;
}

void CapturedOutputBuilder::AppendByte(char c) {
  m_entry.push_back(c);
  m_entryOpen = true;
  // The line reader stops at a line feed or when its buffer is full, whichever comes first.
  if (c == '\n' || m_entry.size() == kMaxEntryLength) EndEntry();
}

void CapturedOutputBuilder::EndEntry() {
  if (!m_entry.empty() && m_entry.back() == '\n') m_entry.pop_back();
  m_lines.push_back(std::move(m_entry));
  m_entry.clear();
  m_entryOpen = false;
}

CapturedOutput CaptureLines(
    const std::function<Platform::ToolResult(const Platform::RunOptions&)>& run,
    Platform::ToolResult* result) {
  Platform::RunOptions options;
  options.captureOutput = true;
  Platform::ToolResult ran = run(options);
  CapturedOutputBuilder builder;
  builder.Append(ran.output);
  // A cut output ends at its last whole line: half a name is no name.
  CapturedOutput lines = builder.Finish(ran.outputTruncated || ran.outputCut);
  // Too many lines is told as too many bytes is: the caller learns the lines are not all.
  if (builder.EntriesCut()) ran.outputTruncated = true;
  if (result != nullptr) *result = std::move(ran);
  return lines;
}

}  // namespace Vorda
