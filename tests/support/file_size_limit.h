#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace VordaTest {

// The limit `ulimit -f` sets, while this lives. SIGXFSZ is ignored meanwhile, so a write past
// the limit fails with EFBIG, as one on a full disk fails with ENOSPC, instead of the program
// being killed.
class FileSizeLimit {
public:
  explicit FileSizeLimit(std::uint64_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGXFSZ, &ignore, &m_oldAction) != 0 ||
        ::getrlimit(RLIMIT_FSIZE, &m_oldLimit) != 0) {
      throw std::runtime_error("cannot save the file-size limit");
    }
    rlimit limit = m_oldLimit;
    limit.rlim_cur = std::min<rlim_t>(bytes, m_oldLimit.rlim_max);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      throw std::runtime_error("cannot set the file-size limit");
    }
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
    ::sigaction(SIGXFSZ, &m_oldAction, nullptr);
  }

private:
  struct sigaction m_oldAction {};
  rlimit m_oldLimit{};
};

}  // namespace VordaTest
