/*
 * Turns what happens to frames into lines on two streams. FrameNotes sends its text through
 * Messages, whose mutex keeps lines whole across threads, while the counters of FrameNotes and
 * Progress have no lock. Progress prints nothing until Start has been called, and TellUntold
 * belongs after the last Tell, since it reports the counts as they stand.
 */
#include "blob2bmp_report.h"

#include <algorithm>
#include <cstring>

namespace Blob2Bmp {
namespace {

// A window reading the progress redraws per line; more than this would only keep it busy.
constexpr std::chrono::milliseconds kProgressInterval{100};

}  // namespace

std::string ErrnoText(int error) { return std::strerror(error); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Plural(long long count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

void Messages::Report(const std::string& line) {
  const std::string text = "blob2bmp: " + line + "\n";
  std::lock_guard lock(m_mutex);
  std::fwrite(text.data(), 1, text.size(), m_stream);
  std::fflush(m_stream);
}

void FrameNotes::Tell(FrameFate fate, const std::string& message) {
  const auto kind = static_cast<std::size_t>(fate);
  // Each fate has its own limit: with five messages allowed, a sixth skipped frame is only
  // counted, yet the first damaged but written frame is still told.
  if (m_told[kind] < kMaxFrameMessages) {
    m_messages.Report(message);
    ++m_told[kind];
  } else {
    ++m_untold[kind];
  }
}

void FrameNotes::TellUntold() const {
  if (const long long untold = Untold(FrameFate::Written); untold > 0)
    m_messages.Report("... and " + std::to_string(untold) + " more damaged " +
                      (untold == 1 ? "frame" : "frames") + " written anyway");
  if (const long long untold = Untold(FrameFate::Skipped); untold > 0)
    m_messages.Report("... and " + std::to_string(untold) + " more damaged " +
                      (untold == 1 ? "frame" : "frames") + " skipped");
}

void Progress::Start(std::uint64_t total) {
  m_enabled = true;
  m_total = total;
  Print(0);
}

void Progress::Written(std::uint64_t written) {
  if (!m_enabled) return;
  // A count passed over here is not lost for good, because Finish prints the last one if it
  // differs from the last printed.
  if (std::chrono::steady_clock::now() - m_lastPrint >= kProgressInterval) Print(written);
}

void Progress::Finish(std::uint64_t written) {
  if (m_enabled && written != m_lastWritten) Print(written);
}

void Progress::Print(std::uint64_t written) {
  // An input that grew after it was counted must not show more frames done than there are.
  m_total = std::max(m_total, written);
  std::fprintf(m_stream, "frame %llu of %llu\n", static_cast<unsigned long long>(written),
               static_cast<unsigned long long>(m_total));
  std::fflush(m_stream);
  m_lastWritten = written;
  // Taken after the flush, so time spent blocked on a slow stream does not shorten the pause
  // before the next line.
  m_lastPrint = std::chrono::steady_clock::now();
}

}  // namespace Blob2Bmp
