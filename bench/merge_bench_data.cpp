// Writes the video parts of a made-up recording for bench/run-merge.sh: PARTS blobs of frames
// of about FRAME bytes and their frame tables, together about TOTAL bytes. Frame g of the
// recording goes to part g % PARTS with index g, so a merge has to take the parts in turn.
//
//   merge_bench_data FOLDER TOTAL_BYTES [PARTS [FRAME_BYTES]]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct File {
  std::FILE* handle = nullptr;
  explicit File(const std::string& path) : handle(std::fopen(path.c_str(), "wb")) {
    if (!handle) {
      std::perror(path.c_str());
      std::exit(1);
    }
    // Large writes: generating 1 GiB should take a fraction of what merging it takes.
    std::setvbuf(handle, nullptr, _IOFBF, 1 << 20);
  }
  ~File() {
    if (handle && std::fclose(handle) != 0) {
      std::perror("close");
      std::exit(1);
    }
  }
  void Write(const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, handle) != size) {
      std::perror("write");
      std::exit(1);
    }
  }
};

std::uint64_t Next(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: %s FOLDER TOTAL_BYTES [PARTS [FRAME_BYTES]]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::uint64_t total = std::strtoull(argv[2], nullptr, 10);
  const std::size_t parts = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 3;
  const std::size_t frameBytes = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 200000;
  if (parts == 0 || frameBytes < 1024) {
    std::fprintf(stderr, "need at least one part and frames of 1024 bytes or more\n");
    return 2;
  }

  // Frames are slices of one random pool at random places: bytes that do not compress or
  // repeat within a frame, without paying for a random generator per byte.
  const std::size_t poolBytes = 8u << 20;
  std::vector<std::uint64_t> pool(poolBytes / 8);
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (auto& word : pool) word = Next(state);
  const auto* poolData = reinterpret_cast<const unsigned char*>(pool.data());

  std::vector<std::unique_ptr<File>> blobs;
  std::vector<std::unique_ptr<File>> supps;
  std::vector<std::uint64_t> offsets(parts, 0);
  for (std::size_t p = 0; p < parts; ++p) {
    blobs.push_back(std::make_unique<File>(folder + "/part" + std::to_string(p) + ".blob"));
    supps.push_back(std::make_unique<File>(folder + "/part" + std::to_string(p) + ".supp"));
    const std::string header = "Timestamp;ImageIndex;ImageOffset;Exposure\n";
    supps[p]->Write(header.data(), header.size());
  }

  std::uint64_t written = 0;
  for (std::uint64_t g = 0; written < total; ++g) {
    const std::size_t p = g % parts;
    // Sizes vary by up to 1/8 either way, as compressed camera frames do.
    const std::uint64_t length = frameBytes - frameBytes / 8 + Next(state) % (frameBytes / 4);
    const std::size_t start = Next(state) % (poolBytes - length);
    unsigned char lengthField[8];
    for (int i = 0; i < 8; ++i) lengthField[i] = static_cast<unsigned char>(length >> (8 * i));
    blobs[p]->Write(lengthField, sizeof lengthField);
    blobs[p]->Write(poolData + start, length);
    char line[128];
    const int lineLength =
        std::snprintf(line, sizeof line, "%llu;%llu;%llu;%u\n",
                      static_cast<unsigned long long>(1700000000000ull + g * 33),
                      static_cast<unsigned long long>(g),
                      static_cast<unsigned long long>(offsets[p]),
                      static_cast<unsigned>(100 + g % 50));
    supps[p]->Write(line, static_cast<std::size_t>(lineLength));
    offsets[p] += 8 + length;
    written += 8 + length;
  }
  std::printf("%llu bytes in %zu parts\n", static_cast<unsigned long long>(written), parts);
  return 0;
}
