/*
 * Decides how long a tool's streams are still read after it has ended, and passes each piece read
 * to the tail, the capture and the callbacks. ReadAfterExit turns the end, the reads and the
 * closings into a deadline. WatchedToolState asks it whether to stop, and WatchedTools folds ticks
 * and deadlines into one timeout for the wait.
 */
#include "platform/process_output.h"

#include <algorithm>
#include <utility>

namespace Vorda::Platform {

namespace {

std::size_t Index(OutputStream which) { return which == OutputStream::Output ? 0 : 1; }

}  // namespace

void ReadAfterExit::Ended(ProcessClock::time_point now, std::size_t waitingOutput,
                          std::size_t waitingError) {
  m_ended = true;
  m_owed[0] = waitingOutput;
  m_owed[1] = waitingError;
  OwnOutputReadWhenNoneOwed(now);
}

void ReadAfterExit::Read(OutputStream which, std::size_t count, ProcessClock::time_point now) {
  if (!m_ended) return;
  std::size_t& owed = m_owed[Index(which)];
  // A read is counted against the tool's own bytes first: with 100 owed, a read of 150 settles
  // those 100 and puts 50 down to a leftover process.
  const std::size_t own = std::min(owed, count);
  owed -= own;
  if (count > own) {
    m_leftoverWrote = true;
    m_lastLeftoverOutput = now;
  }
  OwnOutputReadWhenNoneOwed(now);
}

void ReadAfterExit::Closed(OutputStream which, ProcessClock::time_point now) {
  if (!m_ended) return;
  // A closed stream owes nothing more; a count left standing would hold the deadline off for good.
  m_owed[Index(which)] = 0;
  OwnOutputReadWhenNoneOwed(now);
}

void ReadAfterExit::OwnOutputReadWhenNoneOwed(ProcessClock::time_point now) {
  // Set only once, so later leftover output cannot push back the longest wait, which counts from
  // here.
  if (!m_ownOutputRead && m_owed[0] == 0 && m_owed[1] == 0) m_ownOutputRead = now;
}

ProcessClock::time_point ReadAfterExit::WaitOverAt() const {
  if (!m_ownOutputRead) return ProcessClock::time_point::max();
  const ProcessClock::time_point quietFrom =
      m_leftoverWrote ? std::max(*m_ownOutputRead, m_lastLeftoverOutput) : *m_ownOutputRead;
  // Own output read at 0 ms and leftover bytes last seen at 1900 ms give min(2100, 2000), so the
  // wait ends at 2000 ms.
  return std::min(quietFrom + kQuietAfterExit, *m_ownOutputRead + kLongestReadAfterExit);
}

bool ReadAfterExit::CutIfStoppedAt(ProcessClock::time_point now) const {
  if (!m_ended) return false;
  if (!m_ownOutputRead) return true;
  // Stopping at 2000 ms after leftover bytes at 1900 ms falls inside the 200 ms of quiet and
  // counts as a cut; stopping after a full silence does not.
  return m_leftoverWrote && now < m_lastLeftoverOutput + kQuietAfterExit;
}

bool WatchedToolState::StreamsDone(ProcessClock::time_point now, bool cancelled,
                                   bool anyStreamOpen) {
  if (!anyStreamOpen) return true;
  // A cancel once the tool has ended by itself only stops the wait for its output.
  if (cancelled || afterExit.WaitOver(now)) {
    result.outputCut = afterExit.CutIfStoppedAt(now);
    return true;
  }
  return false;
}

// Asks the tools no longer watched too, so their token still reaches the others.
bool WatchedTools::Cancelled() const {
  for (const WatchedToolState* tool : m_tools)
    if (IsCancelled(tool->options)) return true;
  return false;
}

bool WatchedTools::AnyWatched() const {
  for (const WatchedToolState* tool : m_tools)
    if (tool->watched) return true;
  return false;
}

bool WatchedTools::AnyTickWanted() const {
  for (const WatchedToolState* tool : m_tools)
    if (tool->watched && tool->options.onTick) return true;
  return false;
}

void WatchedTools::Tick(ProcessClock::time_point now) {
  if (!AnyTickWanted() || now < m_nextTick) return;
  m_nextTick = now + std::chrono::milliseconds(kTickMilliseconds);
  for (WatchedToolState* tool : m_tools)
    if (tool->watched && tool->options.onTick) tool->options.onTick();
}

std::chrono::milliseconds WatchedTools::Timeout(ProcessClock::time_point now) const {
  // This ceiling holds even when no tick is wanted, so a deadline of time_point::max() cannot make
  // the wait long.
  std::chrono::milliseconds timeout{kTickMilliseconds};
  if (AnyTickWanted()) timeout = std::min(timeout, WaitUntil(now, m_nextTick));
  for (const WatchedToolState* tool : m_tools)
    if (tool->watched && tool->ended)
      timeout = std::min(timeout, WaitUntil(now, tool->afterExit.WaitOverAt()));
  return timeout;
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
  // With a limit of 4096 the buffer may hold 8192 bytes; one more cuts it back to the last 4096.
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
  // The tail and the capture come before the callbacks, so one that throws does not lose these
  // bytes.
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

void StreamOutput::Finish(bool cut) {
  if (cut) m_lines.Drop();
  if (m_options.onLine)
    m_lines.Finish([&](std::string_view line) { m_options.onLine(m_which, line); });
}

}  // namespace Vorda::Platform
