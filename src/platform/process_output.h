#pragma once

#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The reading once the tool has ended. All the tool itself wrote is in its pipes by then (its
// writes were done before it could end), so the bytes waiting there at that moment are read to
// the last whatever the reader takes over them; only what comes after them can be a leftover
// process's, and the wait for that is bounded by kQuietAfterExit and kLongestReadAfterExit.
// Bytes a leftover wrote before the end are counted with the tool's: read, not waited for.
class ReadAfterExit {
public:
  // The tool was seen to have ended, with these bytes waiting in its pipes.
  void Ended(ProcessClock::time_point now, std::size_t waitingOutput, std::size_t waitingError);
  // `count` bytes of the stream were read and handed on, done at `now`: the time the reader
  // spent over them is not silence.
  void Read(OutputStream which, std::size_t count, ProcessClock::time_point now);
  // The stream has ended: nothing more can come on it.
  void Closed(OutputStream which, ProcessClock::time_point now);
  // When the wait for the streams still open is over if nothing more arrives: never, while
  // some of the tool's own output is still to be read.
  ProcessClock::time_point WaitOverAt() const;
  bool WaitOver(ProcessClock::time_point now) const { return m_ended && now >= WaitOverAt(); }
  // Whether stopping the reading at `now`, streams still open, leaves out output: the tool's
  // own is not all read (a cancel came first), or a leftover process was still writing.
  bool CutIfStoppedAt(ProcessClock::time_point now) const;

private:
  void OwnOutputReadWhenNoneOwed(ProcessClock::time_point now);

  bool m_ended = false;
  std::size_t m_owed[2] = {0, 0};  // the tool's own bytes still to be read, by stream
  std::optional<ProcessClock::time_point> m_ownOutputRead;
  ProcessClock::time_point m_lastLeftoverOutput;
  bool m_leftoverWrote = false;
};

inline bool IsCancelled(const RunOptions& options) {
  return options.cancel && options.cancel->IsCancelled();
}

// The result of a run whose cancel came before anything was started.
inline ToolResult CancelledBeforeStart() {
  ToolResult result;
  result.cancelled = true;
  return result;
}

// What the wait for one tool of a run keeps the same on every system; the platform halves
// add the tool's process and streams.
struct WatchedToolState {
  WatchedToolState(const RunOptions& options, ToolResult& result)
      : options(options), result(result) {}

  // Once the tool has ended by itself: whether the wait for its streams is over, because they
  // are closed, the run was cancelled, or they have been quiet long enough. Stopping with a
  // stream still open says in the result whether that cut the output.
  bool StreamsDone(ProcessClock::time_point now, bool cancelled, bool anyStreamOpen);

  const RunOptions& options;
  ToolResult& result;
  bool ended = false;
  bool watched = true;  // false once the wait for it is over
  ReadAfterExit afterExit;
};

// The tools of one run, waited for together: a cancel of any of them reaches all, and each
// gets its ticks while it is watched.
class WatchedTools {
public:
  void Add(WatchedToolState& tool) { m_tools.push_back(&tool); }
  void Start(ProcessClock::time_point now) {
    m_nextTick = now + std::chrono::milliseconds(kTickMilliseconds);
  }

  bool Cancelled() const;
  bool AnyWatched() const;
  // Calls the onTick of every tool still watched, when the tick is due.
  void Tick(ProcessClock::time_point now);
  // How long the wait may go on before a tick, or a tool's reading after its end, is due.
  std::chrono::milliseconds Timeout(ProcessClock::time_point now) const;

private:
  bool AnyTickWanted() const;

  std::vector<WatchedToolState*> m_tools;
  ProcessClock::time_point m_nextTick;
};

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

  // The stream was cut: a line whose end never came is no line.
  void Drop() {
    m_pending.clear();
    m_afterCarriageReturn = false;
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
  // The reading is over: a last line without an ending goes on, unless the stream was cut
  // (ToolResult::outputCut), when it is dropped. Harmless more than once.
  void Finish(bool cut = false);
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
