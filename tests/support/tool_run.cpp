#include "support/tool_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace VordaTest {

ToolRun RunTool(const Vorda::Platform::ArgumentVector& argv, const fs::path& scratch) {
  const fs::path outPath = scratch / "tool.stdout";
  const fs::path errPath = scratch / "tool.stderr";
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = ::dup(STDOUT_FILENO);
  const int savedErr = ::dup(STDERR_FILENO);
  const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool redirected = savedOut >= 0 && savedErr >= 0 && outFd >= 0 && errFd >= 0 &&
                          ::dup2(outFd, STDOUT_FILENO) >= 0 && ::dup2(errFd, STDERR_FILENO) >= 0;
  const int error = errno;
  ToolRun run;
  if (redirected) run.status = Vorda::Platform::RunProcess(argv);
  if (savedOut >= 0) ::dup2(savedOut, STDOUT_FILENO);
  if (savedErr >= 0) ::dup2(savedErr, STDERR_FILENO);
  for (const int fd : {savedOut, savedErr, outFd, errFd})
    if (fd >= 0) ::close(fd);
  if (!redirected) throw std::runtime_error(std::string("cannot redirect: ") + std::strerror(error));
  run.out = ReadWholeFile(outPath);
  run.err = ReadWholeFile(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

}  // namespace VordaTest
