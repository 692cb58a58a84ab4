// Times RunPipeline against the shell's own pipeline moving the same bytes: `head -c N
// /dev/zero | wc -c`, once as two tools started by RunPipeline, once as one `sh -c` started by
// RunTool. Both pipelines move their bytes between two children; the figures show whether
// ours is any slower, and how much processor time this process spends meanwhile (it only
// waits: none of the bytes pass through it).
//
//   pipeline_bench [--runs N] [--bytes N]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace {

using Vorda::Platform::PipelineResult;
using Vorda::Platform::RunOptions;
using Vorda::Platform::RunPipeline;
using Vorda::Platform::RunTool;
using Vorda::Platform::ToolResult;
using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  double ownProcessorSeconds = 0;
  bool right = false;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// wc -c prints the count, maybe with blanks before it.
bool Counted(const ToolResult& result, std::uint64_t bytes) {
  return result.Succeeded() && std::stoull(result.output) == bytes;
}

template <typename Start>
Run Timed(const Start& start) {
  const std::clock_t processorBefore = std::clock();
  const Clock::time_point before = Clock::now();
  Run run;
  run.right = start();
  run.seconds = std::chrono::duration<double>(Clock::now() - before).count();
  run.ownProcessorSeconds = double(std::clock() - processorBefore) / CLOCKS_PER_SEC;
  return run;
}

// Prints the runs and their medians; returns the median time.
double Report(const char* name, const std::vector<Run>& runs, std::uint64_t bytes) {
  std::vector<double> seconds;
  std::vector<double> processor;
  std::printf("%-14s runs (s):", name);
  for (const Run& run : runs) {
    std::printf(" %.3f%s", run.seconds, run.right ? "" : "(wrong count)");
    seconds.push_back(run.seconds);
    processor.push_back(run.ownProcessorSeconds);
  }
  const double median = Median(seconds);
  std::printf("\n%-14s median %.3f s, %.0f MB/s, our own processor time median %.3f s\n", name,
              median, double(bytes) / median / 1e6, Median(processor));
  return median;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  std::uint64_t bytes = std::uint64_t{2} << 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--runs") runs = std::stoi(argv[i + 1]);
    else if (option == "--bytes") bytes = std::stoull(argv[i + 1]);
  }
  const std::string count = std::to_string(bytes);
  RunOptions capturing;
  capturing.captureOutput = true;

  std::vector<Run> shell;
  std::vector<Run> ours;
  for (int run = 0; run < runs; ++run) {
    const auto timeShell = [&] {
      shell.push_back(Timed([&] {
        return Counted(RunTool({"/bin/sh", "-c", "head -c " + count + " /dev/zero | wc -c"},
                               capturing),
                       bytes);
      }));
    };
    const auto timeOurs = [&] {
      ours.push_back(Timed([&] {
        const PipelineResult result = RunPipeline({"/usr/bin/head", "-c", count, "/dev/zero"}, {},
                                                  {"/usr/bin/wc", "-c"}, capturing);
        return result.first.Succeeded() && Counted(result.second, bytes);
      }));
    };
    // Taking turns at going first, so neither profits from the order.
    if (run % 2) {
      timeShell();
      timeOurs();
    } else {
      timeOurs();
      timeShell();
    }
  }
  std::printf("%llu bytes, %d runs each\n", static_cast<unsigned long long>(bytes), runs);
  const double shellMedian = Report("shell pipeline", shell, bytes);
  const double ourMedian = Report("RunPipeline", ours, bytes);
  std::printf("ratio of medians (RunPipeline / shell): %.3f\n", ourMedian / shellMedian);
  for (const std::vector<Run>* side : {&shell, &ours})
    for (const Run& run : *side)
      if (!run.right) return 1;
  return 0;
}
