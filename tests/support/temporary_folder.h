#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace VordaTest {

// A fresh folder of its own for one test, removed with everything in it afterwards. ctest runs
// several test programs at once: the name is random, and a name some other process created
// first is never taken over, because create_directory says whether it made the folder.
class TemporaryFolder {
public:
  TemporaryFolder() {
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random((std::uint64_t{seed()} << 32) ^ seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate = parent / ("vorda-test-" + Hex(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        m_path = candidate;
        return;
      }
      // A file of that name is taken too; any other failure would only repeat.
      if (error && error != std::errc::file_exists)
        throw std::runtime_error("cannot create " + candidate.string() + ": " + error.message());
    }
    throw std::runtime_error("no free folder name in " + parent.string());
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }

  const std::filesystem::path& Path() const { return m_path; }

private:
  static std::string Hex(std::uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (char& digit : text) {
      digit = kDigits[value >> 60];
      value <<= 4;
    }
    return text;
  }

  std::filesystem::path m_path;
};

// Writes exactly these bytes to the file, creating its folders as needed; throws when it cannot.
inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace VordaTest
