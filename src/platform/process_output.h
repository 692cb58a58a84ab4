#pragma once

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/process.h"

// What becomes of a tool's output once it has been read, the same on every system: the
// platform halves of process.h differ only in how they start, wait for and read the tool.

namespace Vorda::Platform {

using ProcessClock = std::chrono::steady_clock;

// Once the tool has ended, output still arriving can only come from something it left
// running with our pipes; a short silence means that is all there is.
inline constexpr std::chrono::milliseconds kQuietAfterExit{200};
// And a leftover process that never falls silent must not keep us waiting either.
inline constexpr std::chrono::milliseconds kLongestReadAfterExit{kGraceMilliseconds};

// Whether the wait for the output of a tool that ended at `ended` is over, its streams being
// still open: they have been quiet long enough, or kept busy too long.
bool LeftoverOutputWaitOver(ProcessClock::time_point now, ProcessClock::time_point ended,
                            ProcessClock::time_point lastOutput);

// When the streams of an ended tool will have been quiet long enough.
inline ProcessClock::time_point LeftoverOutputQuietAt(ProcessClock::time_point ended,
                                                      ProcessClock::time_point lastOutput) {
  return (lastOutput > ended ? lastOutput : ended) + kQuietAfterExit;
}

// The time to wait until `when`, rounded up, so that a step after the wait finds the moment
// reached; zero once it has passed.
std::chrono::milliseconds WaitUntil(ProcessClock::time_point now, ProcessClock::time_point when);

// Cuts one stream into lines as it arrives; see RunOptions::onLine. A line that lies whole
// in one read is handed on from the read buffer itself; only a line split between reads is
// gathered here, so a flood of short lines costs no allocation per line.
class LineSplitter {
public:
  template <typename Deliver>
  void Feed(std::string_view bytes, const Deliver& deliver) {
    std::size_t position = 0;
    std::size_t nextLineFeed = 0;
    while (position < bytes.size()) {
      if (m_afterCarriageReturn) {
        m_afterCarriageReturn = false;
        if (bytes[position] == '\n') {
          ++position;
          continue;
        }
      }
      // memchr instead of a byte loop; the line feed found is kept while it lies ahead, so a
      // read full of CR-ended progress lines is not searched again for every line.
      if (nextLineFeed < position) nextLineFeed = position;
      if (nextLineFeed == position) nextLineFeed = Find(bytes, position, bytes.size(), '\n');
      const std::size_t end = Find(bytes, position, nextLineFeed, '\r');
      std::string_view text = bytes.substr(position, end - position);
      while (m_pending.size() + text.size() > kMaxLineLength) {
        const std::size_t room = kMaxLineLength - m_pending.size();
        DeliverWithPending(text.substr(0, room), deliver);
        text.remove_prefix(room);
      }
      if (end == bytes.size()) {
        m_pending.append(text);
        return;
      }
      m_afterCarriageReturn = bytes[end] == '\r';
      DeliverWithPending(text, deliver);
      position = end + 1;
    }
  }

  template <typename Deliver>
  void Finish(const Deliver& deliver) {
    if (!m_pending.empty()) DeliverWithPending({}, deliver);
  }

private:
  // Where c first occurs in bytes[from, to), or to.
  static std::size_t Find(std::string_view bytes, std::size_t from, std::size_t to, char c) {
    const void* found = std::memchr(bytes.data() + from, c, to - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : to;
  }

  template <typename Deliver>
  void DeliverWithPending(std::string_view rest, const Deliver& deliver) {
    if (m_pending.empty()) {
      deliver(rest);
      return;
    }
    m_pending.append(rest);
    deliver(std::string_view(m_pending));
    m_pending.clear();
  }

  std::string m_pending;
  bool m_afterCarriageReturn = false;
};

// The last bytes of a stream, with the copying spread out: the buffer may grow to twice the
// limit before its front is dropped.
class Tail {
public:
  explicit Tail(std::size_t limit) : m_limit(limit) {}

  void Append(std::string_view bytes);
  std::string Take();

private:
  std::size_t m_limit;
  std::string m_bytes;
};

// Everything one of the tool's streams is read for: its tail, the captured standard output,
// and the caller's onOutput and onLine.
class StreamOutput {
public:
  StreamOutput(OutputStream which, const RunOptions& options, ToolResult& result);
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  OutputStream Which() const { return m_which; }

  // A piece as it was read; the callbacks it calls may throw.
  void Deliver(std::string_view bytes);
  // The stream has ended: a last line without an ending goes on. Harmless more than once.
  void Finish();
  // The tail, for the result once the reading is over.
  std::string TakeTail() { return m_tail.Take(); }

private:
  OutputStream m_which;
  const RunOptions& m_options;
  ToolResult& m_result;
  LineSplitter m_lines;
  Tail m_tail;
};

}  // namespace Vorda::Platform
