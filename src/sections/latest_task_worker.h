#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A worker thread that runs only the newest of the tasks handed to it: a task handed over while
// another runs replaces the one still waiting, so the worker never falls behind the operator.

namespace Vorda {

class LatestTaskWorker {
public:
  LatestTaskWorker();
  // Stops: the waiting task is dropped, the running one ends, the thread is joined.
  ~LatestTaskWorker();
  LatestTaskWorker(const LatestTaskWorker&) = delete;
  LatestTaskWorker& operator=(const LatestTaskWorker&) = delete;

  // Never waits for the worker. An empty task drops the waiting one and is not run.
  void Post(std::function<void()> task);

private:
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::function<void()> m_waiting;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace Vorda
