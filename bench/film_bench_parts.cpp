// Writes the video parts of a recording for bench/run-record-film.sh: FRAMES frames of WxH in
// PARTS parts (partK.blob and partK.supp in FOLDER), frame g in part g % PARTS with index g, as
// when the app writes from more than one encoder at once, so a merge takes the parts in turn.
// The pictures are the simulated device's long-recording pictures (seed.h), used in turn, or
// the JPEG files of PICTURES (a folder, taken in name order and in turn), e.g. a test pattern
// ffmpeg wrote.
//
//   film_bench_parts FOLDER FRAMES WxH PARTS [PICTURES]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "seed.h"

namespace {

int Usage() {
  std::fputs("usage: film_bench_parts FOLDER FRAMES WxH PARTS [PICTURES]\n", stderr);
  return 2;
}

bool PositiveNumber(const char* text, int& value) {
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < 1 || number > 1'000'000) return false;
  value = int(number);
  return true;
}

std::string Le64(std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(char((value >> (8 * i)) & 0xff));
  return bytes;
}

// Stamps 30 to the second without drifting, as the device's long recording has them.
std::int64_t Timestamp(int index) {
  return 1000 + std::int64_t{index} * 1000 / VordaSim::kLongFramesPerSecond;
}

bool PicturesFromFolder(const std::filesystem::path& folder, std::vector<std::string>& pictures,
                        std::string& error) {
  std::error_code code;
  std::set<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code))
    if (entry.is_regular_file()) names.insert(entry.path());
  if (code || names.empty()) {
    error = "no pictures in " + folder.string();
    return false;
  }
  for (const auto& name : names) {
    std::ifstream file(name, std::ios::binary);
    pictures.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file && !file.eof()) {
      error = "cannot read " + name.string();
      return false;
    }
  }
  return true;
}

struct Part {
  std::ofstream blob;
  std::string table = "Timestamp;ImageIndex;ImageOffset;Width;Height\n";
  std::uint64_t offset = 0;
};

}  // namespace

int main(int argc, char** argv) {
  VordaSim::LongRecordingShape shape;
  int frames = 0, partCount = 0;
  if ((argc != 5 && argc != 6) || !PositiveNumber(argv[2], frames) ||
      !VordaSim::ParseFrameSize(argv[3], shape.width, shape.height) ||
      !PositiveNumber(argv[4], partCount))
    return Usage();
  const std::filesystem::path folder = argv[1];

  std::vector<std::string> pictures;
  std::string error;
  if (argc == 6 ? !PicturesFromFolder(argv[5], pictures, error)
                : !VordaSim::LongRecordingPictures(shape, pictures, error)) {
    std::fprintf(stderr, "film_bench_parts: %s\n", error.c_str());
    return 1;
  }

  std::vector<Part> parts(static_cast<std::size_t>(partCount));
  for (int k = 0; k < partCount; ++k)
    parts[std::size_t(k)].blob.open(folder / ("part" + std::to_string(k) + ".blob"),
                                     std::ios::binary | std::ios::trunc);
  for (int index = 0; index < frames; ++index) {
    Part& part = parts[std::size_t(index % partCount)];
    const std::string& jpeg = pictures[std::size_t(index) % pictures.size()];
    part.table += std::to_string(Timestamp(index)) + ";" + std::to_string(index) + ";" +
                  std::to_string(part.offset) + ";" + std::to_string(shape.width) + ";" +
                  std::to_string(shape.height) + "\n";
    const std::string length = Le64(jpeg.size());
    part.blob.write(length.data(), std::streamsize(length.size()));
    part.blob.write(jpeg.data(), std::streamsize(jpeg.size()));
    part.offset += length.size() + jpeg.size();
  }
  for (int k = 0; k < partCount; ++k) {
    Part& part = parts[std::size_t(k)];
    part.blob.close();
    std::ofstream table(folder / ("part" + std::to_string(k) + ".supp"),
                        std::ios::binary | std::ios::trunc);
    table << part.table;
    table.close();
    if (!part.blob || !table) {
      std::fprintf(stderr, "film_bench_parts: cannot write part %d in %s\n", k, argv[1]);
      return 1;
    }
  }
  return 0;
}
