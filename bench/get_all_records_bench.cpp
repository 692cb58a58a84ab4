// Times "Get All Records From Device" against a device on adb: one press asks the device for
// its storage folder, lists the record descriptions there, pulls each one into ./data with
// an adb call of its own and fills the record chooser. ./data is removed before every press,
// so every press fetches every description anew, as on a fresh working folder.
// Run it from a working folder beside ../Tools/platform-tools/adb, with the device attached
// to the adb server that ANDROID_ADB_SERVER_PORT names; bench/run-get-all-records.sh prepares
// both against the simulated device.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/window.h>

#include "bench_app.h"
#include "bridge/adb_commands.h"
#include "platform/process.h"
#include "platform/tool_paths.h"

namespace {

using VordaBench::Clock;
using VordaBench::MillisecondsSince;

constexpr const char* kBenchName = "get_all_records_bench";
constexpr const char* kButtonLabel = "Get All Records From Device";
// The folder the program keeps its files in below the device's storage.
constexpr const char* kAppFolder = "VordaARApp";
constexpr const char* kPullFolder = "./pull-timing";
constexpr int kCommandRuns = 20;

// adb prints a line for every pull on standard output, which the program's tools inherit;
// 200 of them per press would bury the report. The report keeps the original output and the
// tools get the null device, as when the program is started from a desktop.
FILE* SeparateReportFromTools() {
  const int saved = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved < 0 || null < 0) return stdout;
  std::fflush(stdout);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  FILE* report = ::fdopen(saved, "w");
  if (report == nullptr) return stdout;
  std::setvbuf(report, nullptr, _IOLBF, 0);
  return report;
}

void RemoveLocalData() {
  std::error_code ignored;
  std::filesystem::remove_all(Vorda::Platform::kLocalDataFolder, ignored);
}

// Output of one adb shell command, the way the program reads it; empty when adb failed.
std::string ShellOutput(const std::string& command) {
  Vorda::Platform::RunOptions options;
  options.captureOutput = true;
  std::string output = Vorda::Platform::RunTool(Vorda::Adb::Shell(command).argv, options).output;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

struct CommandTiming {
  double medianMs = 0.0;
  double maxMs = 0.0;
};

CommandTiming Summarize(const std::vector<double>& ms) {
  return {VordaBench::Median(ms), *std::max_element(ms.begin(), ms.end())};
}

void PrintTiming(FILE* report, const std::string& what, const CommandTiming& timing) {
  std::fprintf(report, "breakdown: %-36s median %7.2f ms  max %7.2f ms\n", what.c_str(),
               timing.medianMs, timing.maxMs);
}

// The parts of one press on their own, with the program's own adb command lines: the two
// shell commands, one pull of a description, and refilling the chooser from ./data. And
// "adb version", which starts adb without asking the server anything: what is left of a pull
// after it is the work of the server and the device.
void PrintBreakdown(FILE* report, wxButton* updateButton, int records, double pressMedianMs) {
  const std::string storage = ShellOutput(Vorda::Adb::kEchoExternalStorage);
  if (storage.empty()) {
    std::fprintf(report, "breakdown: the device did not say where its storage is\n");
    return;
  }
  const std::string deviceFolder = storage + "/" + kAppFolder;

  // The commands take turns, so that a change in the machine's load meets all of them alike.
  // Shell output is read through a pipe, as the program reads it.
  std::filesystem::create_directory(kPullFolder);
  const std::string listCommand = "ls " + deviceFolder + "/*.log";
  const Vorda::CommandLine pullCommand = Vorda::Adb::Pull(deviceFolder + "/log1.log", kPullFolder);
  const std::vector<std::function<void()>> commands = {
      [] { ShellOutput(Vorda::Adb::kEchoExternalStorage); },
      [&] { ShellOutput(listCommand); },
      [&] { Vorda::Platform::RunTool(pullCommand.argv); },
      [] { Vorda::Platform::RunTool({Vorda::Platform::kAdbPath, "version"}); },
  };
  std::vector<std::vector<double>> ms(commands.size());
  for (int run = 0; run < kCommandRuns; ++run) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const Clock::time_point start = Clock::now();
      commands[i]();
      ms[i].push_back(MillisecondsSince(start));
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(kPullFolder, ignored);
  const CommandTiming echo = Summarize(ms[0]);
  const CommandTiming list = Summarize(ms[1]);
  const CommandTiming pull = Summarize(ms[2]);
  const CommandTiming start = Summarize(ms[3]);

  // ./data still holds what the last press fetched.
  std::vector<double> updateMs;
  for (int run = 0; run < kCommandRuns; ++run) updateMs.push_back(VordaBench::Press(updateButton));
  const CommandTiming update = Summarize(updateMs);

  PrintTiming(report, "adb shell \"echo $EXTERNAL_STORAGE\"", echo);
  PrintTiming(report, "adb shell \"ls F/*.log\"", list);
  PrintTiming(report, "adb pull F/log1.log", pull);
  PrintTiming(report, "adb version (no server contact)", start);
  PrintTiming(report, "Update List (" + std::to_string(records) + " descriptions)", update);
  const double estimate =
      echo.medianMs + list.medianMs + records * pull.medianMs + update.medianMs;
  std::fprintf(report,
               "breakdown: echo + ls + %d x pull + update = %.0f ms, %.0f %% of the median "
               "press; the pulls alone %.0f %%\n",
               records, estimate, 100.0 * estimate / pressMedianMs,
               100.0 * records * pull.medianMs / pressMedianMs);
  std::fprintf(report,
               "breakdown: starting adb (%d x version) = %.0f ms, %.0f %% of the median press\n",
               records + 2, (records + 2) * start.medianMs,
               100.0 * (records + 2) * start.medianMs / pressMedianMs);
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s --records N [--presses N]\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int presses = 5;
  int records = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--presses") == 0 && i + 1 < argc) {
      presses = std::atoi(argv[++i]);
      if (presses < 1) return Usage(argv[0]);
    } else if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      records = std::atoi(argv[++i]);
      if (records < 1) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
  }
  if (records == 0) return Usage(argv[0]);

  FILE* report = SeparateReportFromTools();
  RemoveLocalData();

  double startupMs = 0.0;
  wxWindow* frame = VordaBench::StartApplication(kBenchName, argv[0], startupMs);
  if (frame == nullptr) return 1;
  VordaBench::DrainPendingEvents();

  int status = 0;
  wxButton* getAllButton = VordaBench::FindButton(frame, kButtonLabel);
  wxButton* updateButton = VordaBench::FindButton(frame, "Update List");
  wxOwnerDrawnComboBox* chooser = VordaBench::FindChooser(frame);
  if (getAllButton == nullptr || updateButton == nullptr || chooser == nullptr) {
    std::fprintf(stderr, "%s: no \"%s\" or \"Update List\" button, or no record chooser\n",
                 kBenchName, kButtonLabel);
    status = 1;
  } else {
    std::vector<double> pressMs;
    for (int i = 1; i <= presses && status == 0; ++i) {
      RemoveLocalData();
      const int messagesBefore = VordaBench::MessagesAnswered();
      pressMs.push_back(VordaBench::Press(getAllButton));
      const unsigned items = chooser->GetCount();
      std::fprintf(report,
                   "get all records: press %2d  %9.1f ms  chooser items %5u  "
                   "%6.2f ms per recording\n",
                   i, pressMs.back(), items, pressMs.back() / records);
      if (VordaBench::MessagesAnswered() != messagesBefore) {
        std::fprintf(stderr, "%s: press %d: the program showed a message: %s\n", kBenchName, i,
                     VordaBench::LastMessage().c_str());
        status = 1;
      } else if (items != static_cast<unsigned>(records)) {
        std::fprintf(stderr, "%s: press %d: %u items in the record chooser, expected %d\n",
                     kBenchName, i, items, records);
        status = 1;
      }
    }

    if (status == 0) {
      const double median = VordaBench::Median(pressMs);
      const double worst = *std::max_element(pressMs.begin(), pressMs.end());
      PrintBreakdown(report, updateButton, records, median);
      std::fprintf(report,
                   "\nsummary: Get All Records, %d recordings, %d presses: median %.1f ms  "
                   "max %.1f ms  (%.2f ms per recording)\n",
                   records, presses, median, worst, median / records);
    } else {
      std::fprintf(report, "\nsummary: FAILED (see the messages above)\n");
    }
  }

  VordaBench::StopApplication();
  RemoveLocalData();
  return status;
}
