// Times the chosen record's details (SummariseRecord) on video parts written by
// film_bench_parts: part0.blob/part0.supp ... in FOLDER, named by a description as the device
// writes one, with a sensor file beside them. Prints the lines the window would show and the
// time of each run.
//
//   record_summary_bench FOLDER PARTS [RUNS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sections/record_summary.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: record_summary_bench FOLDER PARTS [RUNS]\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  const int parts = std::atoi(argv[2]);
  const int runs = argc == 4 ? std::atoi(argv[3]) : 1;
  if (parts < 1 || runs < 1) return 2;

  std::vector<std::string> lines;
  for (int i = 0; i < parts; ++i)
    lines.push_back("VideoBlobFile /sdcard/VordaARApp/rec/part" + std::to_string(i) + ".blob");
  for (int i = 0; i < parts; ++i)
    lines.push_back("SuppVideoDataFile /sdcard/VordaARApp/rec/part" + std::to_string(i) + ".supp");
  Vorda::RecordSummaryInput input;
  input.plan = Vorda::PlanRecord(lines, {"VideoBlobFile", "SuppVideoDataFile"}, folder);
  input.dataFolder = folder;
  input.mergedBlob = folder + "/blob-none.blob";
  input.mergedSupp = folder + "/supp-none.supp";

  double slowest = 0;
  for (int run = 1; run <= runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const Vorda::RecordSummary summary = Vorda::SummariseRecord(input);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > slowest) slowest = seconds;
    if (run == 1) std::printf("%s\n", Vorda::SummaryText(summary).c_str());
    std::printf("run %d: %.3f s (%zu frames)\n", run, seconds, summary.frames);
  }
  std::printf("slowest: %.3f s\n", slowest);
  return 0;
}
