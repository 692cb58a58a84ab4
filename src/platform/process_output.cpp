#include "platform/process_output.h"

#include <algorithm>
#include <utility>

namespace Vorda::Platform {

bool LeftoverOutputWaitOver(ProcessClock::time_point now, ProcessClock::time_point ended,
                            ProcessClock::time_point lastOutput) {
  return now >= LeftoverOutputQuietAt(ended, lastOutput) || now - ended >= kLongestReadAfterExit;
}

std::chrono::milliseconds WaitUntil(ProcessClock::time_point now,
                                    ProcessClock::time_point when) {
  if (when <= now) return std::chrono::milliseconds{0};
  return std::chrono::ceil<std::chrono::milliseconds>(when - now);
}

void Tail::Append(std::string_view bytes) {
  if (bytes.size() >= m_limit) {
    m_bytes.assign(bytes.substr(bytes.size() - m_limit));
    return;
  }
  m_bytes.append(bytes);
  if (m_bytes.size() > 2 * m_limit) m_bytes.erase(0, m_bytes.size() - m_limit);
}

std::string Tail::Take() {
  if (m_bytes.size() > m_limit) m_bytes.erase(0, m_bytes.size() - m_limit);
  return std::move(m_bytes);
}

StreamOutput::StreamOutput(OutputStream which, const RunOptions& options, ToolResult& result)
    : m_which(which),
      m_options(options),
      m_result(result),
      m_tail(which == OutputStream::Output ? kOutputTailBytes : kErrorTailBytes) {}

void StreamOutput::Deliver(std::string_view bytes) {
  m_tail.Append(bytes);
  if (m_which == OutputStream::Output && m_options.captureOutput) {
    const std::size_t room = kMaxCapturedOutput - m_result.output.size();
    if (bytes.size() > room) m_result.outputTruncated = true;
    m_result.output.append(bytes.substr(0, std::min(room, bytes.size())));
  }
  if (m_options.onOutput) m_options.onOutput(m_which, bytes);
  if (m_options.onLine)
    m_lines.Feed(bytes, [&](std::string_view line) { m_options.onLine(m_which, line); });
}

void StreamOutput::Finish() {
  if (m_options.onLine)
    m_lines.Finish([&](std::string_view line) { m_options.onLine(m_which, line); });
}

}  // namespace Vorda::Platform
