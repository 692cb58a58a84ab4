#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// What blob2bmp tells while it works, the same in both of its modes: messages "blob2bmp: ..."
// about single frames and about the input, progress lines "frame W of T", and the summary.

namespace Blob2Bmp {

// How many messages of one kind about single frames are printed before the rest are only
// counted: a blob damaged throughout would otherwise bury the reason for the failure under
// one line per frame.
inline constexpr int kMaxFrameMessages = 5;

std::string ErrnoText(int error);
std::string Quoted(const std::string& text);
// "1 frame", "2 frames".
std::string Plural(long long count, const char* word);

// Lines from several threads must not interleave.
class Messages {
public:
  explicit Messages(std::FILE* stream) : m_stream(stream) {}

  void Report(const std::string& line);

private:
  std::FILE* m_stream;
  std::mutex m_mutex;
};

// What became of a frame, for its message.
enum class FrameFate { Written, Skipped };

// The messages about single frames: the first kMaxFrameMessages of each kind are printed, the
// rest counted and told in one line each at the end. Not locked: its user keeps the frames'
// turns.
class FrameNotes {
public:
  explicit FrameNotes(Messages& messages) : m_messages(messages) {}

  void Tell(FrameFate fate, const std::string& message);
  // Messages of this kind that were counted instead of printed.
  long long Untold(FrameFate fate) const { return m_untold[static_cast<std::size_t>(fate)]; }
  // "... and 1234 more damaged frames skipped", for each kind that has untold messages.
  void TellUntold() const;

private:
  Messages& m_messages;
  std::array<long long, 2> m_told{};
  std::array<long long, 2> m_untold{};
};

// The progress lines "frame W of T", each flushed, at most about ten a second and one more
// once the work has ended. Not locked: its user calls it in the order the count grows.
class Progress {
public:
  explicit Progress(std::FILE* stream) : m_stream(stream) {}

  void Start(std::uint64_t total);
  void Written(std::uint64_t written);
  void Finish(std::uint64_t written);

private:
  void Print(std::uint64_t written);

  std::FILE* m_stream;
  bool m_enabled = false;
  std::uint64_t m_total = 0;
  std::uint64_t m_lastWritten = 0;
  std::chrono::steady_clock::time_point m_lastPrint;
};

}  // namespace Blob2Bmp
