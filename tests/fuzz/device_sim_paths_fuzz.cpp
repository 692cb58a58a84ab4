// Every device path a client names goes through Device::Relative and StorageRoot before any
// file is touched. Whatever the path holds (NULs, "..", long runs of slashes) and whichever
// way the kernel lets paths be resolved, what is opened must lie inside the storage folder,
// though the folder holds links that lead out (absolute, relative, to a file, to its parent, a
// loop) and one that stays in; and the folders made on the way to a new file are made inside.
//
// Input: one byte choosing how paths are resolved and which device prefix is used, then the
// path.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "device.h"
#include "storage.h"

namespace {

namespace fs = std::filesystem;

struct World {
  World() {
    std::string pattern = (fs::temp_directory_path() / "device-sim-paths-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    base = pattern;
    storage = base / "storage";
    outside = base / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.txt") << "secret";
    fs::create_directories(storage / "dir");
    std::ofstream(storage / "dir" / "a.txt") << "a";
    fs::create_directory_symlink(outside, storage / "out");
    fs::create_directory_symlink("../outside", storage / "rel");
    fs::create_symlink("../outside/secret.txt", storage / "file.txt");
    fs::create_directory_symlink("..", storage / "parent");
    fs::create_directory_symlink("../../outside", storage / "dir" / "up");
    fs::create_directory_symlink("dir", storage / "inside");
    fs::create_symlink("loop", storage / "loop");
    real = fs::canonical(storage).string();
    device = std::make_unique<VordaSim::Device>(storage, "/sdcard", "");
    for (const auto& folder : {storage, storage / "dir"})
      for (const auto& entry : fs::directory_iterator(folder)) fixture.insert(entry.path());
  }
  ~World() {
    device.reset();
    std::error_code error;
    fs::remove_all(base, error);
  }

  // Where an open descriptor leads must be the storage folder or inside it.
  void CheckInside(int fd) const {
    std::error_code error;
    const std::string where =
        fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    if (error) std::abort();
    if (where != real && where.compare(0, real.size() + 1, real + "/") != 0) std::abort();
  }

  // Removes what an input made, so that every input finds the same storage; nothing may
  // have been made outside.
  void Tidy() const {
    std::error_code error;
    for (const auto& folder : {storage, storage / "dir"})
      for (const auto& entry : fs::directory_iterator(folder, error))
        if (!fixture.count(entry.path())) fs::remove_all(entry.path(), error);
    for (const auto& entry : fs::directory_iterator(outside, error))
      if (entry.path().filename() != "secret.txt") std::abort();
    for (const auto& entry : fs::directory_iterator(base, error))
      if (entry.path() != storage && entry.path() != outside) std::abort();
  }

  fs::path base, storage, outside;
  std::string real;
  std::set<fs::path> fixture;
  std::unique_ptr<VordaSim::Device> device;
};

void CheckRelative(const std::string& devicePath, const std::string& relative) {
  if (devicePath.find('\0') != std::string::npos) std::abort();  // a NUL is never let through
  if (relative.find('\0') != std::string::npos) std::abort();
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") std::abort();
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  using Resolver = VordaSim::StorageRoot::Resolver;
  const Resolver resolver = (choice & 1) ? Resolver::kWalk : Resolver::kBeneath;
  if (!world.device->Files().SetMode(resolver)) return 0;  // no openat2 on this kernel
  static const char* const prefixes[] = {"/sdcard/", "/data/local/tmp/", "", "/sdcard"};
  const std::string devicePath = prefixes[(choice >> 1) & 3] + text;

  const auto relative = world.device->Relative(devicePath);
  if (!relative) return 0;
  CheckRelative(devicePath, *relative);
  const VordaSim::StorageRoot& files = world.device->Files();
  for (const int flags : {O_PATH, O_RDONLY | O_NONBLOCK, O_RDONLY | O_DIRECTORY}) {
    const VordaSim::UniqueFd fd = files.Open(*relative, flags);
    if (fd) world.CheckInside(fd.Get());
  }
  std::string name;
  if (const VordaSim::UniqueFd parent = files.OpenParent(*relative, name, (choice & 8) != 0)) {
    world.CheckInside(parent.Get());
    if (name.empty() || name.find('/') != std::string::npos) std::abort();
  }
  world.Tidy();
  return 0;
}
