// The operator's path on one recording, button by button, in the real main window: for each
// step the time until its work was over, and the longest stretch in which the window did not
// answer. A window that does not answer cannot be moved, redrawn or cancelled, which is what an
// operator notices long before a slow total.
//
// "Answering" is measured from outside the window's thread, the way a desktop sees it: every
// 50 ms a watcher thread queues a tiny call to the window's thread, stamped with the moment it
// was queued, and the window's thread notes how late it ran it. A call still waiting when the
// step ends counts as late until then, so a step that blocks the window throughout shows its
// whole length.
//
// Run it from a working folder beside ../Tools (adb, blob2bmp, ffmpeg), with the device that
// holds the recording attached to the adb server that ANDROID_ADB_SERVER_PORT names;
// bench/run-responsiveness.sh prepares all of it against the simulated device, and
// bench/run-film-selected.sh several recordings for the one-press films one by one and for
// "Film Selected" over all of them.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/odcombo.h>
#include <wx/statusbr.h>
#include <wx/window.h>

#include "bench_app.h"

// The program that runs its tools on background jobs has this header; the earlier one, which
// ran them on the window's thread, has not. The benchmark builds against both, to compare.
#if __has_include("sections/background_jobs.h")
#include "sections/background_jobs.h"
#define VORDA_BENCH_BACKGROUND_JOBS 1
#else
#define VORDA_BENCH_BACKGROUND_JOBS 0
#endif

// The box "Recordings", whose rows "Film Selected" works on, came later still.
#if __has_include("sections/recordings_list.h")
#include "sections/recordings_list.h"
#define VORDA_BENCH_RECORDINGS_LIST 1
#else
#define VORDA_BENCH_RECORDINGS_LIST 0
#endif

namespace {

namespace fs = std::filesystem;
using VordaBench::Clock;
using VordaBench::MillisecondsSince;

constexpr const char* kBenchName = "responsiveness_bench";
constexpr auto kWatchInterval = std::chrono::milliseconds(50);
constexpr double kTargetMs = 250.0;
// Long enough for a long recording on a slow machine, short enough that a step that never
// ends still ends the run.
constexpr auto kStepLimit = std::chrono::minutes(30);
// Between steps, so that what one step left queued (redraws, late calls of the watcher) is
// not counted against the next.
constexpr auto kSettle = std::chrono::milliseconds(300);
constexpr auto kPumpSleep = std::chrono::milliseconds(2);
// How long a step waits for the rows of the box "Recordings" after the descriptions came.
constexpr auto kRowsLimit = std::chrono::seconds(60);

double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double TimevalSeconds(const timeval& time) {
  return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// The processor time of the program and of the tools it started and has waited for (adb,
// blob2bmp, ffmpeg), user and system: what a step cost the machine, whatever else ran on it.
double CpuSeconds() {
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  return TimevalSeconds(self.ru_utime) + TimevalSeconds(self.ru_stime) +
         TimevalSeconds(children.ru_utime) + TimevalSeconds(children.ru_stime);
}

// The watcher thread and the window's-thread end of its calls.
class AnswerWatch {
public:
  struct Figures {
    double longestMs = 0.0;
    // When the call that waited longest was queued, from the start of the step.
    double longestQueuedAtMs = 0.0;
    int posted = 0;
    int answered = 0;
  };

  AnswerWatch() : m_thread([this] { Post(); }) {}
  ~AnswerWatch() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  AnswerWatch(const AnswerWatch&) = delete;
  AnswerWatch& operator=(const AnswerWatch&) = delete;

  // Window's thread. Queues the first call itself: the watcher's next one may be up to an
  // interval away, and a step that blocks from its first moment must count from there.
  void BeginStep() {
    std::uint64_t number = 0;
    {
      std::lock_guard lock(m_mutex);
      m_figures = {};
      m_waiting.clear();
      m_active = true;
      m_stepStart = Clock::now();
      number = Queued();
    }
    wxTheApp->CallAfter([this, number] { Answered(number); });
  }

  // Calls not run by `end` are as late as the step is long; when they run later they are no
  // longer looked for.
  Figures EndStep(Clock::time_point end) {
    std::lock_guard lock(m_mutex);
    for (const auto& [number, queued] : m_waiting) Note(queued, end);
    m_waiting.clear();
    m_active = false;
    return m_figures;
  }

private:
  void Post() {
    std::unique_lock lock(m_mutex);
    Clock::time_point next = Clock::now();
    while (!m_stopping) {
      next += kWatchInterval;
      if (m_wake.wait_until(lock, next, [this] { return m_stopping; })) break;
      if (!m_active) continue;
      const std::uint64_t number = Queued();
      lock.unlock();
      wxTheApp->CallAfter([this, number] { Answered(number); });
      lock.lock();
    }
  }

  // With the mutex held, as Queued.
  void Note(Clock::time_point queued, Clock::time_point run) {
    if (Ms(run - queued) <= m_figures.longestMs) return;
    m_figures.longestMs = Ms(run - queued);
    m_figures.longestQueuedAtMs = Ms(queued - m_stepStart);
  }

  std::uint64_t Queued() {
    const std::uint64_t number = m_next++;
    m_waiting.emplace(number, Clock::now());
    ++m_figures.posted;
    return number;
  }

  void Answered(std::uint64_t number) {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_mutex);
    const auto found = m_waiting.find(number);
    if (found == m_waiting.end()) return;
    Note(found->second, now);
    ++m_figures.answered;
    m_waiting.erase(found);
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::map<std::uint64_t, Clock::time_point> m_waiting;
  std::uint64_t m_next = 0;
  Clock::time_point m_stepStart;
  Figures m_figures;
  bool m_active = false;
  bool m_stopping = false;
  std::thread m_thread;  // last: it starts on the members above
};

// What the window's thread does between events when a desktop runs it: GTK's events, the
// calls queued to it, idle work.
void PumpOnce(wxEventLoopBase& loop) {
  while (loop.Pending()) loop.Dispatch();
  wxTheApp->ProcessPendingEvents();
  loop.ProcessIdle();
}

void PumpFor(wxEventLoopBase& loop, Clock::duration duration) {
  const Clock::time_point until = Clock::now() + duration;
  do {
    PumpOnce(loop);
    std::this_thread::sleep_for(kPumpSleep);
  } while (Clock::now() < until);
}

bool JobsRunning() {
#if VORDA_BENCH_BACKGROUND_JOBS
  return VordaBench::JobsRunning() != 0;
#else
  return false;
#endif
}

std::string Megabytes(std::uintmax_t bytes) {
  char text[32];
  if (bytes >= 1000000000u)
    std::snprintf(text, sizeof text, "%.2f GB", double(bytes) / 1e9);
  else
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
  return text;
}

struct FolderContents {
  int files = 0;
  std::uintmax_t bytes = 0;
};

FolderContents Contents(const fs::path& folder) {
  FolderContents contents;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    ++contents.files;
    contents.bytes += it->file_size(error);
  }
  return contents;
}

std::uintmax_t FileBytes(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t bytes = fs::file_size(path, error);
  return error ? 0 : bytes;
}

int TableLines(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return 0;
  int lines = 0;
  for (int c; (c = std::fgetc(file)) != EOF;) lines += c == '\n';
  std::fclose(file);
  return lines;
}

struct Step {
  std::string name;
  // Presses the button or chooses the record; false when the control is not there.
  std::function<bool()> act;
  // The button whose label shows the work, when the step has one.
  wxButton* button = nullptr;
  // What the step left on disk or in the window, for the report.
  std::function<std::string()> result;
};

struct Measured {
  bool acted = false;
  double stepMs = 0.0;
  double pressMs = 0.0;
  double cpuSeconds = 0.0;
  AnswerWatch::Figures answers;
  bool ended = false;
  std::string message;
  std::string result;
  int labelsShown = 0;
  std::string lastLabel;
  int passes = 0;  // through the window's events after the press
  // Where a long stretch comes from: the window's thread busy with events (the program's code
  // or GTK's), or the window's thread not given a processor again after a short sleep.
  double longestPassMs = 0.0;
  double longestOversleepMs = 0.0;
};

// The step's work is over when no job runs and its button shows its own label again: the
// merge of the earlier program runs on a thread of its own that no job counts, and shows its
// progress on the button until it is done.
Measured RunStep(const Step& step, wxEventLoopBase& loop, AnswerWatch& watch) {
  Measured measured;
  const wxString restingLabel = step.button != nullptr ? step.button->GetLabel() : wxString();
  const auto over = [&] {
    return !JobsRunning() && (step.button == nullptr || step.button->GetLabel() == restingLabel);
  };
  wxString shownLabel = restingLabel;
  const auto noteLabel = [&] {
    if (step.button == nullptr || step.button->GetLabel() == shownLabel) return;
    shownLabel = step.button->GetLabel();
    if (shownLabel == restingLabel) return;
    ++measured.labelsShown;
    measured.lastLabel = shownLabel.ToStdString(wxConvUTF8);
  };

  const int messagesBefore = VordaBench::MessagesAnswered();
  watch.BeginStep();
  const double cpuBefore = CpuSeconds();
  const Clock::time_point start = Clock::now();
  measured.acted = step.act();
  if (!measured.acted) {
    watch.EndStep(Clock::now());
    return measured;
  }
  measured.pressMs = MillisecondsSince(start);
  noteLabel();
  Clock::time_point end = Clock::now();
  measured.ended = over();
  while (!measured.ended && end - start < kStepLimit) {
    const Clock::time_point asleep = Clock::now();
    std::this_thread::sleep_for(kPumpSleep);
    const Clock::time_point awake = Clock::now();
    PumpOnce(loop);
    ++measured.passes;
    measured.longestPassMs = std::max(measured.longestPassMs, MillisecondsSince(awake));
    measured.longestOversleepMs =
        std::max(measured.longestOversleepMs, Ms(awake - asleep - kPumpSleep));
    noteLabel();
    end = Clock::now();
    measured.ended = over();
  }
  measured.stepMs = Ms(end - start);
  measured.cpuSeconds = CpuSeconds() - cpuBefore;
  measured.answers = watch.EndStep(end);

  PumpFor(loop, kSettle);
  // Choosing a record starts a check on the device by itself; the next press must not meet it
  // (it would end it and come again once it has ended, in between no job running).
  for (const Clock::time_point until = Clock::now() + kStepLimit;
       JobsRunning() && Clock::now() < until;)
    PumpFor(loop, kPumpSleep);
  if (VordaBench::MessagesAnswered() != messagesBefore)
    measured.message = VordaBench::LastMessage();
  measured.result = step.result ? step.result() : std::string();
  return measured;
}

// The program's tools write to standard output and error, which it passes on to them; ffmpeg
// alone writes hundreds of lines per video. The report keeps the original output, the tools
// get `toolLog`.
FILE* SeparateReportFromTools(const char* toolLog) {
  const int saved = ::dup(STDOUT_FILENO);
  const int tools = ::open(toolLog, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (saved < 0 || tools < 0) return stdout;
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(tools, STDOUT_FILENO);
  ::dup2(tools, STDERR_FILENO);
  ::close(tools);
  FILE* report = ::fdopen(saved, "w");
  if (report == nullptr) return stdout;
  std::setvbuf(report, nullptr, _IOLBF, 0);
  return report;
}

// Which way from the device to the film the benchmark takes.
enum class FilmPath {
  ThreeSteps,     // obtain, merge, BMP files, encode, delete the frames
  OnePress,       // "Convert Record to MPEG", each record chosen in turn
  FilmSelected,   // every record's row selected, then "Film Selected"
};

// What the working folder holds besides the record's description: the names, for the report.
std::string FilesWritten(const fs::path& work) {
  std::string names;
  std::error_code error;
  for (fs::recursive_directory_iterator it(work, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    names += (names.empty() ? "" : ", ") + it->path().lexically_relative(work).string();
  }
  return names.empty() ? std::string("nothing") : names;
}

// The status bar's line: how the last job ended ("Film written: …, 600 frames, 20.0 s, checked").
std::string StatusText(wxWindow* frame) {
  auto* top = dynamic_cast<wxFrame*>(frame);
  wxStatusBar* bar = top != nullptr ? top->GetStatusBar() : nullptr;
  return bar != nullptr ? bar->GetStatusText().ToStdString(wxConvUTF8) : std::string();
}

std::string IdOf(const std::string& record) { return record.substr(3, record.size() - 7); }

#if VORDA_BENCH_RECORDINGS_LIST
Vorda::RecordingsList* FindRecordingsList(wxWindow* window) {
  if (auto* list = dynamic_cast<Vorda::RecordingsList*>(window)) return list;
  for (wxWindow* child : window->GetChildren())
    if (Vorda::RecordingsList* list = FindRecordingsList(child)) return list;
  return nullptr;
}

// The rows come from a worker of the list's own once the descriptions are here; this waits for
// every record's row (running the window's events), then selects those rows and no others.
bool SelectRows(wxWindow* frame, const std::vector<std::string>& records,
                wxEventLoopBase& loop) {
  Vorda::RecordingsList* list = FindRecordingsList(frame);
  if (list == nullptr) return false;
  const auto listed = [&] {
    return std::all_of(records.begin(), records.end(),
                       [list](const std::string& record) { return list->ItemOf(record) >= 0; });
  };
  for (const Clock::time_point until = Clock::now() + kRowsLimit;
       !listed() && Clock::now() < until;)
    PumpFor(loop, kPumpSleep);
  if (!listed()) return false;
  list->SelectOnly(records);
  // The desk's rule enables the batch's buttons when it is next asked; ask it now.
  frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  return list->SelectedDescriptions().size() == records.size();
}
#endif

// The operator's path, in the order an operator takes it.
std::vector<Step> OperatorPath(wxWindow* frame, const std::vector<std::string>& records,
                               FilmPath path, wxEventLoopBase& loop) {
  wxOwnerDrawnComboBox* chooser = VordaBench::FindChooser(frame);
  const fs::path data = "data";
  const std::string& record = records.front();
  const std::string id = IdOf(record);
  const fs::path frames = fs::path("imgs") / ("imgs" + id);
  std::vector<Step> steps;
  const auto addButtonStep = [&](const std::string& name, const char* label,
                                 std::function<std::string()> result) {
    wxButton* button = VordaBench::FindButton(frame, label);
    const auto press = [button] {
      if (button == nullptr) return false;
      VordaBench::Press(button);
      return true;
    };
    steps.push_back({name, press, button, std::move(result)});
  };

  addButtonStep("Get All Records From Device", "Get All Records From Device", [chooser] {
    return chooser == nullptr ? std::string("(no record chooser)")
                              : std::to_string(chooser->GetCount()) + " in the record chooser";
  });
  const auto addChooseStep = [&](const std::string& chosenRecord) {
    const auto choose = [chooser, chosenRecord] {
      const int index =
          chooser == nullptr ? wxNOT_FOUND : chooser->FindString(chosenRecord, true);
      if (index == wxNOT_FOUND) return false;
      chooser->SetSelection(index);
      wxCommandEvent event(wxEVT_COMBOBOX, chooser->GetId());
      event.SetEventObject(chooser);
      event.SetInt(index);
      chooser->ProcessWindowEvent(event);
      return true;
    };
    steps.push_back({"Choose " + chosenRecord, choose, nullptr, [chooser] {
                       const int chosen = chooser->GetSelection();
                       if (chosen == wxNOT_FOUND) return std::string("nothing chosen");
                       return chooser->GetString(unsigned(chosen)).ToStdString(wxConvUTF8) +
                              " chosen";
                     }});
  };
  if (path == FilmPath::FilmSelected) {
#if VORDA_BENCH_RECORDINGS_LIST
    const auto films = [data, frame, records] {
      std::string made;
      for (const std::string& each : records) {
        const std::string video = "mpeg" + IdOf(each) + ".mpeg";
        made += video + " " + Megabytes(FileBytes(data / video)) + "; ";
      }
      return made + "status bar: \"" + StatusText(frame) + "\"";
    };
    std::string names;
    for (const std::string& each : records) names += (names.empty() ? "" : ", ") + each;
    steps.push_back({"Select " + names,
                     [frame, records, &loop] { return SelectRows(frame, records, loop); },
                     nullptr, [] { return std::string("rows selected"); }});
    addButtonStep("Film Selected", "Film Selected", [films] {
      return films() + "; in the working folder: " + FilesWritten(".");
    });
#endif
    return steps;
  }
  if (path == FilmPath::OnePress) {
    // Named by their record when there are several, so that the figures tell them apart.
    for (const std::string& each : records) {
      addChooseStep(each);
      const std::string name = records.size() == 1 ? std::string("Convert Record to MPEG")
                                                   : "Convert Record to MPEG, " + each;
      addButtonStep(name, "Convert Record to MPEG", [data, each, frame] {
        const std::string video = "mpeg" + IdOf(each) + ".mpeg";
        return video + " " + Megabytes(FileBytes(data / video)) + ", status bar: \"" +
               StatusText(frame) + "\"";
      });
    }
    steps.back().result = [previous = steps.back().result] {
      return previous() + "; in the working folder: " + FilesWritten(".");
    };
    return steps;
  }
  addChooseStep(record);
  addButtonStep("Obtain Current Record Data", "Obtain Current Record Data", [data] {
    const FolderContents contents = Contents(data);
    return std::to_string(contents.files) + " files in data/, " + Megabytes(contents.bytes);
  });
  addButtonStep("Merge Current Record Data", "Merge Current Record Data", [data, id] {
    const std::string blob = "blob" + id + ".blob";
    const int lines = TableLines(data / ("supp" + id + ".supp"));
    return blob + " " + Megabytes(FileBytes(data / blob)) + ", " +
           std::to_string(std::max(0, lines - 1)) + " frames in its table";
  });
  addButtonStep("Convert Blob to BMP", "Convert Blob to BMP", [frames] {
    const FolderContents contents = Contents(frames);
    return std::to_string(contents.files) + " BMP files, " + Megabytes(contents.bytes);
  });
  addButtonStep("Convert BMP to MPEG", "Convert BMP to MPEG", [data, id] {
    const std::string video = "mpeg" + id + ".mpeg";
    return video + " " + Megabytes(FileBytes(data / video));
  });
  addButtonStep("Delete directory with BMPs", "Delete directory with BMPs", [frames] {
    return std::string(fs::exists(frames) ? "the frame folder is still there"
                                          : "the frame folder is gone");
  });
  return steps;
}

void PrintRow(FILE* report, const std::string& step, const std::string& stepTime,
              const std::string& cpu, const std::string& press, const std::string& longest,
              const std::string& at, const std::string& answered, const std::string& result) {
  std::fprintf(report, "%-30s %9s %9s %8s %11s %9s %9s  %s\n", step.c_str(), stepTime.c_str(),
               cpu.c_str(), press.c_str(), longest.c_str(), at.c_str(), answered.c_str(),
               result.c_str());
}

std::string Seconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
  return text;
}

void PrintReport(FILE* report, const std::vector<Step>& steps,
                 const std::vector<Measured>& results) {
  PrintRow(report, "step", "step time", "CPU", "press", "unanswered", "from", "answered",
           "afterwards");
  int met = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Measured& m = results[i];
    met += m.answers.longestMs < kTargetMs;
    PrintRow(report, steps[i].name, Seconds(m.stepMs), Seconds(m.cpuSeconds * 1000.0),
             Seconds(m.pressMs),
             Seconds(m.answers.longestMs), Seconds(m.answers.longestQueuedAtMs),
             std::to_string(m.answers.answered) + "/" + std::to_string(m.answers.posted),
             m.result);
  }
  std::fprintf(report, "\nwhat ended each step (the last message box during it, answered):\n");
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Measured& m = results[i];
    const std::string message = m.message.empty() ? "(no message box)" : "\"" + m.message + "\"";
    std::fprintf(report, "  %-30s %s\n", steps[i].name.c_str(), message.c_str());
    if (m.labelsShown > 0)
      std::fprintf(report, "  %-30s   progress on the button: %d labels, the last \"%s\"\n", "",
                   m.labelsShown, m.lastLabel.c_str());
    if (m.passes > 0)
      std::fprintf(report,
                   "  %-30s   after the press: longest pass of the window's thread through its "
                   "events %.3f s, longest delay waking from a %d ms sleep %.3f s\n",
                   "", m.longestPassMs / 1000.0, int(kPumpSleep.count()),
                   m.longestOversleepMs / 1000.0);
  }
  std::fprintf(report,
               "\nsteps whose longest unanswered stretch stayed under %.2f s (the target): "
               "%d of %zu\n",
               kTargetMs / 1000.0, met, results.size());
  std::fprintf(report,
               "(\"CPU\": user and system time of the program and the tools it started during "
               "the step; \"press\": until the press returned; \"unanswered\": the longest "
               "stretch the window did not answer, \"from\" when in the step it began; "
               "\"answered\": calls of the watcher run during the step / queued during it)\n");
}

// One tab-separated line a step, for a script to add up: name, step time and CPU time in
// seconds, the longest unanswered stretch in seconds, the last message box (line breaks as
// spaces).
void WriteFigures(const char* path, const std::vector<Step>& steps,
                  const std::vector<Measured>& results) {
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Measured& m = results[i];
    std::string message = m.message;
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::replace(message.begin(), message.end(), '\t', ' ');
    std::fprintf(file, "%s\t%.3f\t%.3f\t%.3f\t%s\n", steps[i].name.c_str(), m.stepMs / 1000.0,
                 m.cpuSeconds, m.answers.longestMs / 1000.0, message.c_str());
  }
  std::fclose(file);
}

// Runs the steps one after another; false when a control was missing or a step never ended.
bool RunPath(wxWindow* frame, const std::vector<std::string>& records, FilmPath path,
             const char* figures, FILE* report, FILE* complaints, AnswerWatch& watch) {
  // A running desktop always has an event loop; the program's own code may look for it.
  wxGUIEventLoop loop;
  wxEventLoopActivator activeLoop(&loop);

  const std::vector<Step> steps = OperatorPath(frame, records, path, loop);
  std::string names;
  for (const std::string& record : records) names += (names.empty() ? "" : ", ") + record;
  std::fprintf(report, "responsiveness: %s, %s %s, the window asked every %d ms (%s)\n\n",
               VORDA_BENCH_BACKGROUND_JOBS ? "program with background jobs"
                                           : "program that runs its tools on the window's thread",
               records.size() == 1 ? "recording" : "recordings", names.c_str(),
               int(kWatchInterval.count()),
               VORDA_BENCH_BACKGROUND_JOBS ? "a step ends when no job runs"
                                           : "a step ends when its press returns");
  bool ok = true;
  std::vector<Measured> results;
  for (const Step& step : steps) {
    results.push_back(RunStep(step, loop, watch));
    const Measured& m = results.back();
    if (!m.acted) {
      std::fprintf(complaints, "%s: step \"%s\": the control is not in the window\n",
                   kBenchName, step.name.c_str());
      results.pop_back();
      ok = false;
      break;
    }
    if (!m.ended) {
      std::fprintf(complaints, "%s: step \"%s\" did not end within %d minutes\n", kBenchName,
                   step.name.c_str(), int(kStepLimit.count()));
      ok = false;
      break;
    }
  }
  PrintReport(report, steps, results);
  if (figures != nullptr) WriteFigures(figures, steps, results);
  return ok;
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--record logN.log]... [--tool-log FILE] [--figures FILE]"
               " [--one-press | --film-selected]\n"
               "  --one-press      \"Convert Record to MPEG\" for each record in turn\n"
               "  --film-selected  every record's row selected, then \"Film Selected\"\n"
               "  --figures FILE   each step's name, time, CPU time, longest unanswered stretch"
               " and message box, one tab-separated line a step\n",
               program);
  return 2;
}

bool IsRecordName(const std::string& record) {
  return record.starts_with("log") && record.ends_with(".log") && record.size() > 7;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> records;
  std::string toolLog = "/dev/null";
  const char* figures = nullptr;
  FilmPath path = FilmPath::ThreeSteps;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--one-press") == 0) path = FilmPath::OnePress;
    else if (std::strcmp(argv[i], "--film-selected") == 0) path = FilmPath::FilmSelected;
    else if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc) records.push_back(argv[++i]);
    else if (std::strcmp(argv[i], "--tool-log") == 0 && i + 1 < argc) toolLog = argv[++i];
    else if (std::strcmp(argv[i], "--figures") == 0 && i + 1 < argc) figures = argv[++i];
    else return Usage(argv[0]);
  }
  if (records.empty()) records.push_back("log1.log");
  if (!std::all_of(records.begin(), records.end(), IsRecordName)) return Usage(argv[0]);
  // The three steps go through one record's files; the merge and the frames have no batch.
  if (path == FilmPath::ThreeSteps && records.size() > 1) return Usage(argv[0]);
  if (path == FilmPath::FilmSelected && !VORDA_BENCH_RECORDINGS_LIST) {
    std::fprintf(stderr, "%s: this program has no box \"Recordings\" to select rows in\n",
                 kBenchName);
    return 2;
  }

  // The original standard error, for the benchmark's own complaints.
  FILE* complaints = ::fdopen(::dup(STDERR_FILENO), "w");
  if (complaints == nullptr) complaints = stderr;

  // Outlives the application: the calls it queued that nobody ran go with wx's cleanup.
  AnswerWatch watch;
  double startupMs = 0.0;
  wxWindow* frame = VordaBench::StartApplication(kBenchName, argv[0], startupMs);
  if (frame == nullptr) return 1;
  FILE* report = SeparateReportFromTools(toolLog.c_str());
  VordaBench::DrainPendingEvents();
  const bool ok = RunPath(frame, records, path, figures, report, complaints, watch);
  VordaBench::StopApplication();
  return ok ? 0 : 1;
}
