// Times blob2bmp against ffmpeg turning the same JPEG frames into BMP files.
//
// Makes N frames of a moving test picture with TurboJPEG, writes them as a merged blob (for
// blob2bmp) and as one concatenated .mjpeg stream (for ffmpeg), reads both once so the page
// cache is warm, then runs the two tools in turn, several times each, into a fresh output
// folder. It takes the wall-clock time, and from wait4() the CPU time and the peak resident
// memory of each run.
//
// The frames are made in a child process: Linux starts a new program's peak-memory count
// from the memory of the process that started it, so this process must stay small for the
// tools' peaks to be their own.
//
// With --stream it times blob2bmp's streaming mode instead, into /dev/null, from the merged blob
// and from the same frames as one video part with its frame table, next to ffmpeg decoding
// the frames and encoding them with the program's default output options, and next to the
// program's one-press route: the stream piped into that ffmpeg as image2pipe input.
//
// With --yuv-stream it times the raw-picture stream the same way: into /dev/null from the
// merged blob and from the part, next to the JPEG stream, and piped into ffmpeg as rawvideo
// input with the program's default output options, next to the JPEG stream piped into it.
// The decoders blob2bmp runs follow the cores it may use: run the script under taskset -c 0,1
// for two cores.
//
// Usage: blob2bmp_bench --blob2bmp PATH --ffmpeg PATH --work FOLDER
//                       [--frames 300] [--width 1280] [--height 720] [--runs 5] [--stream | --yuv-stream]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

struct Options {
  std::string blob2bmp;
  std::string ffmpeg;
  fs::path work;
  int frames = 300;
  int width = 1280;
  int height = 720;
  int runs = 5;
  bool stream = false;
  bool yuvStream = false;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--stream" || name == "--yuv-stream") {
      (name == "--stream" ? options.stream : options.yuvStream) = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) throw std::runtime_error("a value is missing after " + name);
    const std::string value = argv[i + 1];
    if (name == "--blob2bmp") options.blob2bmp = value;
    else if (name == "--ffmpeg") options.ffmpeg = value;
    else if (name == "--work") options.work = value;
    else if (name == "--frames") options.frames = std::stoi(value);
    else if (name == "--width") options.width = std::stoi(value);
    else if (name == "--height") options.height = std::stoi(value);
    else if (name == "--runs") options.runs = std::stoi(value);
    else throw std::runtime_error("unknown option " + name);
  }
  if (options.blob2bmp.empty() || options.ffmpeg.empty() || options.work.empty())
    throw std::runtime_error("--blob2bmp, --ffmpeg and --work are needed");
  return options;
}

// A scene with detail a camera would see: ramps, a moving checkerboard, a moving disc and
// some fixed noise, so the JPEGs are about the size of real 720p camera frames (~100-200 kB
// at quality 90) rather than the few kilobytes of a flat picture.
Bytes TestPicture(int width, int height, int t) {
  Bytes rgb(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t noise = 12345;
  const int cx = (t * 7) % width;
  const int cy = height / 2 + static_cast<int>((height / 3) * ((t % 60) - 30) / 30.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int n = static_cast<int>(noise >> 28) - 8;
      const bool check = (((x + t * 4) / 24) + (y / 24)) % 2 == 0;
      const int dx = x - cx;
      const int dy = y - cy;
      const bool disc = dx * dx + dy * dy < 90 * 90;
      int r = x * 255 / width + n;
      int g = y * 255 / height + n;
      int b = (check ? 180 : 60) + n;
      if (disc) {
        r = 230 + n;
        g = 200 - (x % 50) + n;
        b = 30 + n;
      }
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<unsigned char>(std::clamp(r, 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
      p[2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
    }
  }
  return rgb;
}

std::vector<Bytes> MakeFrames(const Options& options) {
  tjhandle handle = tjInitCompress();
  std::vector<Bytes> frames;
  for (int t = 0; t < options.frames; ++t) {
    const Bytes rgb = TestPicture(options.width, options.height, t);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), options.width, 0, options.height, TJPF_RGB, &jpeg, &size,
                    TJSAMP_420, 90, 0) != 0)
      throw std::runtime_error(std::string("tjCompress2: ") + tjGetErrorStr2(handle));
    frames.emplace_back(jpeg, jpeg + size);
    tjFree(jpeg);
  }
  tjDestroy(handle);
  return frames;
}

// The blob also serves as a video part, with `table` as its frame table.
void WriteFiles(const std::vector<Bytes>& frames, const fs::path& blob, const fs::path& mjpeg,
                const fs::path& table) {
  std::ofstream blobOut(blob, std::ios::binary);
  std::ofstream mjpegOut(mjpeg, std::ios::binary);
  std::ofstream tableOut(table, std::ios::binary);
  tableOut << "ImageIndex;ImageOffset\n";
  for (std::size_t index = 0; index < frames.size(); ++index) {
    const Bytes& frame = frames[index];
    tableOut << index << ";" << static_cast<long long>(blobOut.tellp()) << "\n";
    unsigned char length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(std::uint64_t{frame.size()} >> (8 * i));
    blobOut.write(reinterpret_cast<const char*>(length), 8);
    blobOut.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    mjpegOut.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  }
  if (!blobOut || !mjpegOut || !tableOut) throw std::runtime_error("cannot write the input files");
}

void ReadOnce(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
  }
}

// Runs in a child so that the frames never count towards this process's memory.
void MakeInputsInChild(const Options& options, const fs::path& blob, const fs::path& mjpeg,
                       const fs::path& table) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int status = 0;
    try {
      WriteFiles(MakeFrames(options), blob, mjpeg, table);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "blob2bmp_bench: %s\n", error.what());
      status = 1;
    }
    std::fflush(stderr);
    _exit(status);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("making the frames failed");
}

long OwnPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Measurement {
  double seconds = 0;
  double cpuSeconds = 0;
  long peakKiB = 0;
  int status = -1;
};

// `quiet`: standard error to /dev/null as well, for the streams' progress lines.
Measurement Run(const std::vector<std::string>& argv, bool quiet = false) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  Measurement measurement;
  const auto start = std::chrono::steady_clock::now();
  // Only errors are of interest; blob2bmp's summary line would clutter the table.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int started = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
  measurement.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measurement.peakKiB = usage.ru_maxrss;
  measurement.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  measurement.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return measurement;
}

std::size_t CountFiles(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Tool {
  std::string name;
  std::vector<std::string> argv;
  std::vector<double> seconds;
  std::vector<double> cpuSeconds;
  long peakKiB = 0;
};

// The tools take turns, so a busy moment of the machine falls on both rather than on one.
void TimeInTurn(std::vector<Tool>& tools, const Options& options, const fs::path& out) {
  for (int run = 1; run <= options.runs; ++run) {
    for (Tool& tool : tools) {
      fs::remove_all(out);
      fs::create_directories(out);
      const Measurement m = Run(tool.argv);
      const std::size_t files = CountFiles(out);
      if (m.status != 0 || files != static_cast<std::size_t>(options.frames))
        throw std::runtime_error(tool.name + " failed: exit " + std::to_string(m.status) + ", " +
                                 std::to_string(files) + " files");
      tool.seconds.push_back(m.seconds);
      tool.cpuSeconds.push_back(m.cpuSeconds);
      tool.peakKiB = std::max(tool.peakKiB, m.peakKiB);
      std::printf("  run %d %-8s %6.3f s  %6.1f frames/s  CPU %6.3f s  peak %5.1f MiB\n", run,
                  tool.name.c_str(), m.seconds, options.frames / m.seconds, m.cpuSeconds,
                  m.peakKiB / 1024.0);
      std::fflush(stdout);
    }
  }
  fs::remove_all(out);
}

// The streaming mode's runs into /dev/null, then ffmpeg's encoding of the same frames.
int TimeStream(const Options& options, const fs::path& blob, const fs::path& mjpeg,
               const fs::path& table) {
  const double megabytes = static_cast<double>(fs::file_size(mjpeg)) / 1e6;
  const std::vector<std::string> encode = {"-c:v", "libx264", "-force_key_frames",
                                           "expr:gte(t,n_forced)", "-r", "30", "-pix_fmt",
                                           "yuv420p", "-f", "null", "-"};
  std::string encodeWords;
  for (const std::string& word : encode) encodeWords += " '" + word + "'";
  std::vector<Tool> tools = {
      {"stream from the merged blob", {options.blob2bmp, "--jpeg-stream", blob.string()}, {}, {}, 0},
      {"stream from the part",
       {options.blob2bmp, "--jpeg-stream", "--parts", blob.string(), table.string()}, {}, {}, 0},
      {"ffmpeg decode+encode",
       {options.ffmpeg, "-nostdin", "-loglevel", "error", "-f", "mjpeg", "-i", mjpeg.string()},
       {}, {}, 0},
      // The shell's CPU time counts both of its children; its peak is the larger of theirs.
      {"stream | ffmpeg decode+encode",
       {"/bin/sh", "-c",
        "\"$0\" --jpeg-stream \"$1\" | \"$2\" -nostdin -loglevel error -f image2pipe -c:v mjpeg "
        "-i -" + encodeWords,
        options.blob2bmp, blob.string(), options.ffmpeg},
       {}, {}, 0},
  };
  tools[2].argv.insert(tools[2].argv.end(), encode.begin(), encode.end());
  std::printf("== %d runs of each, in turn, into /dev/null\n", options.runs);
  for (int run = 1; run <= options.runs; ++run) {
    for (Tool& tool : tools) {
      const Measurement m = Run(tool.argv);
      if (m.status != 0)
        throw std::runtime_error(tool.name + " failed: exit " + std::to_string(m.status));
      tool.seconds.push_back(m.seconds);
      tool.cpuSeconds.push_back(m.cpuSeconds);
      tool.peakKiB = std::max(tool.peakKiB, m.peakKiB);
      std::printf("  run %d %-28s %7.3f s  %7.1f frames/s  %7.1f MB/s  CPU %7.3f s  peak %6.1f MiB\n",
                  run, tool.name.c_str(), m.seconds, options.frames / m.seconds,
                  megabytes / m.seconds, m.cpuSeconds, m.peakKiB / 1024.0);
      std::fflush(stdout);
    }
  }
  std::printf("\n== Results: median of %d runs, %ld cores, %.1f MB of JPEG data\n", options.runs,
              sysconf(_SC_NPROCESSORS_ONLN), megabytes);
  for (const Tool& tool : tools) {
    const double seconds = Median(tool.seconds);
    std::printf("%-28s %7.3f s  %7.1f frames/s  %7.1f MB/s  CPU %7.3f s  peak memory %6.1f MiB\n",
                tool.name.c_str(), seconds, options.frames / seconds, megabytes / seconds,
                Median(tool.cpuSeconds), tool.peakKiB / 1024.0);
  }
  const double encodeCpu = Median(tools[2].cpuSeconds);
  for (std::size_t i = 0; i < 2; ++i)
    std::printf("%s: CPU time %.1f %% of ffmpeg's decode+encode\n", tools[i].name.c_str(),
                100.0 * Median(tools[i].cpuSeconds) / encodeCpu);
  std::printf("stream | ffmpeg takes %.3fx the time of ffmpeg reading the JPEG file itself\n",
              Median(tools[3].seconds) / Median(tools[2].seconds));
  return 0;
}

// The raw-picture stream's runs into /dev/null and into ffmpeg, next to the JPEG stream's.
int TimeYuvStream(const Options& options, const fs::path& blob, const fs::path& table) {
  const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
  const std::string encode =
      " -c:v libx264 -force_key_frames 'expr:gte(t,n_forced)' -r 30 -pix_fmt yuv420p -f null -";
  const std::string ffmpegWords = "\"$2\" -nostdin -loglevel error ";
  std::vector<Tool> tools = {
      {"jpeg stream, merged blob", {options.blob2bmp, "--jpeg-stream", blob.string()}, {}, {}, 0},
      {"yuv stream, merged blob", {options.blob2bmp, "--yuv-stream", blob.string()}, {}, {}, 0},
      {"yuv stream, part",
       {options.blob2bmp, "--yuv-stream", "--parts", blob.string(), table.string()}, {}, {}, 0},
      // The shell's CPU time counts both of its children; its peak is the larger of theirs.
      {"jpeg stream | ffmpeg",
       {"/bin/sh", "-c",
        "\"$0\" --jpeg-stream \"$1\" 2>/dev/null | " + ffmpegWords +
            "-f image2pipe -c:v mjpeg -framerate 30 -i -" + encode,
        options.blob2bmp, blob.string(), options.ffmpeg},
       {}, {}, 0},
      {"yuv stream | ffmpeg",
       {"/bin/sh", "-c",
        "\"$0\" --yuv-stream \"$1\" 2>/dev/null | " + ffmpegWords +
            "-f rawvideo -pix_fmt yuv420p -s " + size + " -framerate 30 -i -" + encode,
        options.blob2bmp, blob.string(), options.ffmpeg},
       {}, {}, 0},
  };
  std::printf("== %d runs of each, in turn, into /dev/null\n", options.runs);
  for (int run = 1; run <= options.runs; ++run) {
    for (Tool& tool : tools) {
      const Measurement m = Run(tool.argv, true);
      if (m.status != 0)
        throw std::runtime_error(tool.name + " failed: exit " + std::to_string(m.status));
      tool.seconds.push_back(m.seconds);
      tool.cpuSeconds.push_back(m.cpuSeconds);
      tool.peakKiB = std::max(tool.peakKiB, m.peakKiB);
      std::printf("  run %d %-26s %7.3f s  %7.1f frames/s  CPU %7.3f s  peak %6.1f MiB\n", run,
                  tool.name.c_str(), m.seconds, options.frames / m.seconds, m.cpuSeconds,
                  m.peakKiB / 1024.0);
      std::fflush(stdout);
    }
  }
  std::printf("\n== Results: median of %d runs\n", options.runs);
  for (const Tool& tool : tools) {
    const double seconds = Median(tool.seconds);
    std::printf("%-26s %7.3f s  %7.1f frames/s  CPU %7.3f s  peak memory %6.1f MiB\n",
                tool.name.c_str(), seconds, options.frames / seconds, Median(tool.cpuSeconds),
                tool.peakKiB / 1024.0);
  }
  std::printf("blob2bmp --yuv-stream peak memory %.1f MiB (target < 64 MiB: %s)\n",
              tools[1].peakKiB / 1024.0, tools[1].peakKiB < 64 * 1024 ? "met" : "MISSED");
  std::printf("yuv stream | ffmpeg takes %.3fx the time of jpeg stream | ffmpeg\n",
              Median(tools[4].seconds) / Median(tools[3].seconds));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ParseOptions(argc, argv);
    fs::create_directories(options.work);
    const fs::path blob = options.work / "frames.blob";
    const fs::path mjpeg = options.work / "frames.mjpeg";
    const fs::path table = options.work / "frames.supp";

    std::printf("== Making %d JPEG frames of %dx%d (quality 90, 4:2:0)\n", options.frames,
                options.width, options.height);
    MakeInputsInChild(options, blob, mjpeg, table);
    std::printf("   blob %.1f MiB, %.0f kB per frame\n", fs::file_size(blob) / 1048576.0,
                fs::file_size(mjpeg) / 1000.0 / options.frames);
    ReadOnce(blob);
    ReadOnce(mjpeg);
    if (options.stream) return TimeStream(options, blob, mjpeg, table);
    if (options.yuvStream) return TimeYuvStream(options, blob, table);

    const fs::path out = options.work / "out";
    std::vector<Tool> tools = {
        {"blob2bmp", {options.blob2bmp, blob.string(), (out / "img_%05d.bmp").string()}, {}, {}, 0},
        {"ffmpeg",
         {options.ffmpeg, "-nostdin", "-loglevel", "error", "-f", "mjpeg", "-i", mjpeg.string(),
          "-f", "image2", "-c:v", "bmp", (out / "out_%05d.bmp").string()},
         {}, {}, 0},
    };
    std::printf("== %d runs of each, in turn, output in %s\n", options.runs, out.c_str());
    TimeInTurn(tools, options, out);

    std::printf("\n== Results: median of %d runs, %ld cores\n", options.runs,
                sysconf(_SC_NPROCESSORS_ONLN));
    for (const Tool& tool : tools) {
      const double seconds = Median(tool.seconds);
      std::printf("%-8s  %6.3f s  %6.1f frames/s  CPU %6.3f s  peak memory %5.1f MiB\n",
                  tool.name.c_str(), seconds, options.frames / seconds, Median(tool.cpuSeconds),
                  tool.peakKiB / 1024.0);
    }
    const double ratio = Median(tools[1].seconds) / Median(tools[0].seconds);
    std::printf("blob2bmp's frame rate is %.2fx ffmpeg's (target >= 1.5x: %s)\n", ratio,
                ratio >= 1.5 ? "met" : "MISSED");
    std::printf("blob2bmp's peak memory %.1f MiB (target < 64 MiB: %s)\n",
                tools[0].peakKiB / 1024.0, tools[0].peakKiB < 64 * 1024 ? "met" : "MISSED");
    std::printf("(a peak is never below this program's own, %.1f MiB, which a new program's count "
                "starts from)\n",
                OwnPeakKiB() / 1024.0);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "blob2bmp_bench: %s\n", error.what());
    return 1;
  }
}
