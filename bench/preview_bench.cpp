// The preview's two costs the operator feels (see run-preview.sh): listing a recording's frames
// when a record is chosen, and the time from a slider move to its picture, with the memory
// that scrubbing takes. Also writes the long recordings for them from a short one.
//
//   preview_bench list RUNS BLOB SUPP [BLOB SUPP ...]
//   preview_bench scrub REQUESTS BOXWxBOXH SEED BLOB SUPP [BLOB SUPP ...]
//   preview_bench lengthen FOLDER FRAMES PARTS data|lengths SOURCE.blob SOURCE.supp
//
// "lengthen" writes partK.blob and partK.supp in FOLDER: frame g in part g % PARTS with index g,
// the source's frames in turn, one after another in its part's blob. With "lengths" only the
// length fields are written and the frames' data left as holes of a sparse file: listing reads
// no more than the tables and the length fields, and a 6 GB recording then takes a block of
// the disk for each length field (70 MB for 18,000 frames).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "preview/latest_frame_decoder.h"
#include "preview/record_frames.h"

namespace {

using Clock = std::chrono::steady_clock;

int Usage() {
  std::fputs(
      "usage: preview_bench list RUNS BLOB SUPP [BLOB SUPP ...]\n"
      "       preview_bench scrub REQUESTS BOXWxBOXH SEED BLOB SUPP [BLOB SUPP ...]\n"
      "       preview_bench lengthen FOLDER FRAMES PARTS data|lengths SOURCE.blob SOURCE.supp\n",
      stderr);
  return 2;
}

bool Number(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value > 0;
}

std::vector<Vorda::VideoPartFiles> VideoParts(int argc, char** argv, int first) {
  std::vector<Vorda::VideoPartFiles> parts;
  for (int i = first; i + 1 < argc; i += 2) parts.push_back({argv[i], argv[i + 1]});
  return parts;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void PrintTimes(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%s: median %.1f ms, worst %.1f ms, best %.1f ms (%zu runs)\n", what,
              times[times.size() / 2], times.back(), times.front(), times.size());
}

long PeakRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int List(int argc, char** argv) {
  long long runs = 0;
  if (argc < 5 || argc % 2 != 1 || !Number(argv[2], runs)) return Usage();
  const std::vector<Vorda::VideoPartFiles> parts = VideoParts(argc, argv, 3);
  std::vector<double> times;
  std::size_t frames = 0;
  for (long long run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    frames = Vorda::ReadRecordFrames(parts, "", "").frames.size();
    times.push_back(Milliseconds(Clock::now() - start));
  }
  std::printf("%zu frames in %zu parts listed\n", frames, parts.size());
  PrintTimes("listing", times);
  std::printf("peak RSS %ld KiB\n", PeakRssKib());
  return 0;
}

int Scrub(int argc, char** argv) {
  long long requests = 0, seed = 0;
  int boxWidth = 0, boxHeight = 0;
  if (argc < 7 || argc % 2 != 1 || !Number(argv[2], requests) ||
      std::sscanf(argv[3], "%dx%d", &boxWidth, &boxHeight) != 2 || !Number(argv[4], seed)) {
    return Usage();
  }
  const auto frames = std::make_shared<const Vorda::RecordFrames>(
      Vorda::ReadRecordFrames(VideoParts(argc, argv, 5), "", ""));
  if (frames->frames.empty()) {
    std::fputs("preview_bench: no frames\n", stderr);
    return 1;
  }
  const long listedRss = PeakRssKib();

  std::mutex mutex;
  std::condition_variable delivered;
  std::uint64_t lastDelivered = 0;
  std::size_t problems = 0;
  int width = 0, height = 0;
  Vorda::LatestFrameDecoder decoder(
      [&](std::uint64_t request, std::size_t, Vorda::FramePicture picture) {
        std::lock_guard<std::mutex> lock(mutex);
        lastDelivered = request;
        if (!picture.problem.empty()) ++problems;
        width = picture.width;
        height = picture.height;
        delivered.notify_all();
      });
  decoder.SetFrames(frames);

  std::mt19937_64 random(static_cast<std::uint64_t>(seed));
  std::uniform_int_distribution<std::size_t> position(0, frames->frames.size() - 1);
  std::vector<double> times;
  for (long long i = 0; i < requests; ++i) {
    const Clock::time_point start = Clock::now();
    const std::uint64_t request = decoder.Request(position(random), boxWidth, boxHeight);
    std::unique_lock<std::mutex> lock(mutex);
    delivered.wait(lock, [&] { return lastDelivered == request; });
    times.push_back(Milliseconds(Clock::now() - start));
  }
  std::printf("%zu frames listed; %lld requests for %dx%d, pictures %dx%d, %zu problems\n",
              frames->frames.size(), requests, boxWidth, boxHeight, width, height, problems);
  PrintTimes("request to picture", times);
  std::printf("peak RSS %ld KiB after listing, %ld KiB after the requests\n", listedRss,
              PeakRssKib());
  return 0;
}

std::string Le64(std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  return bytes;
}

int Lengthen(int argc, char** argv) {
  long long frameCount = 0, partCount = 0;
  if (argc != 8 || !Number(argv[3], frameCount) || !Number(argv[4], partCount)) return Usage();
  const std::string what = argv[5];
  if (what != "data" && what != "lengths") return Usage();
  const bool withData = what == "data";
  // The source's frames, read through the same listing as the preview's.
  const Vorda::RecordFrames source = Vorda::ReadRecordFrames({{argv[6], argv[7]}}, "", "");
  std::ifstream sourceBlob(argv[6], std::ios::binary);
  std::vector<std::string> pictures;
  for (const Vorda::RecordFrame& frame : source.frames) {
    std::string data(static_cast<std::size_t>(frame.length), '\0');
    sourceBlob.seekg(static_cast<std::streamoff>(frame.dataOffset));
    sourceBlob.read(data.data(), static_cast<std::streamsize>(data.size()));
    pictures.push_back(std::move(data));
  }
  if (pictures.empty() || !sourceBlob) {
    std::fputs("preview_bench: no source frames\n", stderr);
    return 1;
  }
  const std::string folder = argv[2];
  for (long long k = 0; k < partCount; ++k) {
    const std::string name = folder + "/part" + std::to_string(k);
    std::ofstream blob(name + ".blob", std::ios::binary | std::ios::trunc);
    std::string table = "Timestamp;ImageIndex;ImageOffset;Width;Height\n";
    std::uint64_t at = 0;
    for (long long g = k; g < frameCount; g += partCount) {
      const std::string& picture = pictures[static_cast<std::size_t>(g) % pictures.size()];
      table += std::to_string(1000 + g * 1000 / 30) + ";" + std::to_string(g) + ";" +
               std::to_string(at) + ";0;0\n";
      blob.seekp(static_cast<std::streamoff>(at));
      blob << Le64(picture.size());
      if (withData) blob << picture;
      at += 8 + picture.size();
    }
    // The last frame's data is a hole too; the blob's size says it is there.
    if (!withData && at > 0) {
      blob.seekp(static_cast<std::streamoff>(at - 1));
      blob.put('\0');
    }
    std::ofstream(name + ".supp", std::ios::binary | std::ios::trunc) << table;
    if (!blob) {
      std::fprintf(stderr, "preview_bench: cannot write %s.blob\n", name.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "list") return List(argc, argv);
  if (mode == "scrub") return Scrub(argc, argv);
  if (mode == "lengthen") return Lengthen(argc, argv);
  return Usage();
}
