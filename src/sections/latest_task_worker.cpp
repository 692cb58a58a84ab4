#include "sections/latest_task_worker.h"

#include <utility>

namespace Vorda {

LatestTaskWorker::LatestTaskWorker() : m_thread([this] { Run(); }) {}

LatestTaskWorker::~LatestTaskWorker() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    m_waiting = nullptr;
  }
  m_wake.notify_one();
  m_thread.join();
}

void LatestTaskWorker::Post(std::function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    m_waiting = std::move(task);
  }
  m_wake.notify_one();
}

void LatestTaskWorker::Run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop || m_waiting != nullptr; });
      if (m_stop) return;
      task = std::exchange(m_waiting, nullptr);
    }
    task();
  }
}

}  // namespace Vorda
