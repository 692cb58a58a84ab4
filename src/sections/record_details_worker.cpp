#include "sections/record_details_worker.h"

#include <exception>
#include <utility>

namespace Vorda {

RecordDetailsWorker::RecordDetailsWorker(std::function<void(const RecordSummary&)> show)
    : m_show(std::move(show)) {}

void RecordDetailsWorker::Request(RecordSummaryInput input) {
  const std::uint64_t request = ++m_latestRequest;
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;
    m_pending = std::move(input);
    m_pendingRequest = request;
  }
  if (!m_thread.joinable()) {
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return;  // no details then; the window works without them
    }
  }
  m_wake.notify_one();
}

void RecordDetailsWorker::Forget() {
  ++m_latestRequest;
  std::lock_guard lock(m_mutex);
  m_pending.reset();
}

void RecordDetailsWorker::Stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_pending.reset();
  }
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
  ++m_latestRequest;
}

void RecordDetailsWorker::Run() {
  for (;;) {
    RecordSummaryInput input;
    std::uint64_t request = 0;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || m_pending.has_value(); });
      if (m_stopping) return;
      input = std::move(*m_pending);
      m_pending.reset();
      request = m_pendingRequest;
    }
    RecordSummary summary;
    try {
      summary = SummariseRecord(input);
    } catch (const std::exception& error) {
      // Said in the line: the last record's details must not stay there as this one's.
      summary = RecordSummary();
      summary.unreadable = error.what();
    }
    m_handoff.CallAfter([this, request, summary = std::move(summary)] {
      if (request == m_latestRequest) m_show(summary);
    });
  }
}

}  // namespace Vorda
