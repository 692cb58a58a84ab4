// blobmerge: merges the video parts of a recording into one blob and one frame table, the
// same way the configurator's Merge button does, for batch work and benchmarks.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "version.h"
#include "video/merge_engine.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCannotCreate = 1;
constexpr int kExitCannotWrite = 1;
constexpr int kExitOutOfMemory = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 128 + SIGINT;

constexpr auto kProgressInterval = std::chrono::milliseconds(250);

// Set from the signal handler; the merge looks at it between frames, so an interrupted run
// still ends with whole frames only.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

const char kUsage[] =
    "Usage: blobmerge OUT.blob OUT.supp BLOB0 SUPP0 [BLOB1 SUPP1 ...]\n"
    "       blobmerge --help | --version\n"
    "\n"
    "Merges video parts (a blob and its frame table each) into OUT.blob and OUT.supp,\n"
    "frames ordered by their ImageIndex column; ImageOffset is rewritten to point into\n"
    "OUT.blob. The first frame table's header names the columns for every part; when it\n"
    "does not name both exactly, OUT.supp holds that header alone and OUT.blob no frame.\n"
    "Both outputs are created or emptied. Ctrl+C stops after the current frame, leaving\n"
    "whole frames only.\n"
    "\n"
    "When an output cannot be written (a full disk) or memory runs out, the merge\n"
    "stops and the outputs are cut back to the frames their table lines point at.\n"
    "\n"
    "--version prints \"blobmerge VERSION\" on standard output.\n"
    "\n"
    "Exit status: 0 merged, 1 an output could not be created or written or memory ran\n"
    "out, 2 wrong arguments, 130 interrupted.\n";

int UsageError(const std::string& reason) {
  std::fprintf(stderr, "blobmerge: %s\nTry 'blobmerge --help' for more information.\n",
               reason.c_str());
  return kExitUsage;
}

// The merge does not say which output failed or why; asking again without truncating
// anything finds out (the blob, if it was the supp that failed, already exists and is empty).
void ReportUncreatableOutput(const Vorda::MergeRequest& request) {
  for (const std::string* path : {&request.mergedBlobPath, &request.mergedSuppPath}) {
    std::FILE* file = std::fopen(path->c_str(), "ab");
    if (!file) {
      const int error = errno;
      std::fprintf(stderr, "blobmerge: cannot create %s: %s\n", path->c_str(),
                   std::strerror(error));
      return;
    }
    std::fclose(file);
  }
  std::fprintf(stderr, "blobmerge: cannot create %s or %s\n", request.mergedBlobPath.c_str(),
               request.mergedSuppPath.c_str());
}

std::string ProgressText(std::uint64_t written, std::uint64_t total) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  char text[96];
  std::snprintf(text, sizeof text, "Processed %4llu / %4llu MB, Ctrl+C to cancel",
                static_cast<unsigned long long>(written / kMiB),
                static_cast<unsigned long long>(total / kMiB));
  return text;
}

int Merge(const std::vector<std::string>& arguments);

}  // namespace

// Running out of memory outside the merge (which tells it itself) still ends with a message
// and status 1, not with an abort.
int main(int argc, char** argv) {
  try {
    // UTF-8 on every system: Windows hands a narrow main its ANSI code page.
    return Merge(Vorda::Platform::ToolArguments(argc, argv));
  } catch (const std::bad_alloc&) {
    std::fputs("blobmerge: out of memory\n", stderr);
    return kExitOutOfMemory;
  }
}

namespace {

int Merge(const std::vector<std::string>& arguments) {
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (const std::string_view argument : arguments) {
    if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (!optionsEnded && argument == "--version") {
      std::fputs("blobmerge " VORDA_VERSION "\n", stdout);
      return kExitOk;
    }
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
      return UsageError("unknown option '" + std::string(argument) + "'");
    } else {
      paths.emplace_back(argument);
    }
  }
  if (paths.size() < 4) return UsageError("expected at least 4 paths, got " +
                                          std::to_string(paths.size()));
  if (paths.size() % 2 != 0) {
    return UsageError("every part needs a blob and a frame table: got an odd number of paths (" +
                      std::to_string(paths.size()) + ")");
  }

  Vorda::MergeRequest request;
  request.mergedBlobPath = paths[0];
  request.mergedSuppPath = paths[1];
  for (std::size_t i = 2; i < paths.size(); i += 2) {
    request.parts.push_back({paths[i], paths[i + 1]});
  }

  Vorda::Platform::OnInterrupt(OnInterrupt);
  Vorda::Platform::KeepWritingPastFileSizeLimit();

  const bool showProgress = Vorda::Platform::StandardErrorIsTerminal();
  auto lastShown = std::chrono::steady_clock::now() - kProgressInterval;
  std::uint64_t lastWritten = 0;
  std::uint64_t lastTotal = 0;
  bool anyFrame = false;
  const auto onFrame = [&](std::uint64_t written, std::uint64_t total) {
    if (!showProgress) return;
    anyFrame = true;
    lastWritten = written;
    lastTotal = total;
    // A terminal redrawn for every frame would cost more than the merge itself.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastShown < kProgressInterval) return;
    lastShown = now;
    std::fprintf(stderr, "\r%s", ProgressText(written, total).c_str());
    std::fflush(stderr);
  };

  const Vorda::MergeResult result = Vorda::MergeVideoParts(request, g_interrupted, onFrame);
  if (anyFrame) std::fprintf(stderr, "\r%s\n", ProgressText(lastWritten, lastTotal).c_str());

  switch (result.outcome) {
    case Vorda::MergeOutcome::CannotCreateOutput:
      ReportUncreatableOutput(request);
      return kExitCannotCreate;
    case Vorda::MergeOutcome::Cancelled:
      std::fputs("blobmerge: interrupted; the output holds the frames merged so far\n", stderr);
      return kExitInterrupted;
    case Vorda::MergeOutcome::WriteFailed:
      std::fprintf(stderr, "blobmerge: cannot write %s or %s: %s; they hold %s\n",
                   request.mergedBlobPath.c_str(), request.mergedSuppPath.c_str(),
                   std::strerror(result.writeError),
                   Vorda::DescribeMergedFrames(result.frames).c_str());
      return kExitCannotWrite;
    case Vorda::MergeOutcome::OutOfMemory:
      std::fprintf(stderr, "blobmerge: out of memory; %s and %s hold %s\n",
                   request.mergedBlobPath.c_str(), request.mergedSuppPath.c_str(),
                   Vorda::DescribeMergedFrames(result.frames).c_str());
      return kExitOutOfMemory;
    case Vorda::MergeOutcome::Completed:
      break;
  }
  return kExitOk;
}

}  // namespace
