// A blob is whatever the device's camera parts held: blob2bmp's frame reader must end on any
// bytes, stay in bounds, and leave a gapless sequence of well-formed BMP files. The same bytes
// are read twice, from a regular file (counted ahead, with progress lines) and from a pipe
// (its end known only on reaching it), and both must come to the same end.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "blob2bmp_convert.h"
#include "bridge/progress_lines.h"

namespace {

namespace fs = std::filesystem;

// A reader that fails one frame at a time would print without bound; it may print these: the
// first messages of each kind, their two counting lines, and a failure and a damage.
constexpr std::size_t kMaxMessageLines = 2 * Blob2Bmp::kMaxFrameMessages + 2 + 2;

struct Outcome {
  int status = -1;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A stream that collects what is written to it.
class TextStream {
public:
  TextStream() : m_file(open_memstream(&m_text, &m_size)) {
    if (m_file == nullptr) std::abort();
  }
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;
  ~TextStream() {
    if (m_file != nullptr) std::fclose(m_file);
    std::free(m_text);
  }

  std::FILE* File() const { return m_file; }

  std::string Take() {
    std::fclose(m_file);
    m_file = nullptr;
    return std::string(m_text, m_size);
  }

private:
  char* m_text = nullptr;
  std::size_t m_size = 0;
  std::FILE* m_file;
};

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "vorda-fuzz-blob2bmp-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

std::string Pattern() { return (Folder() / "img_%d.bmp").string(); }

Outcome Convert(const std::string& blobPath) {
  TextStream out;
  TextStream err;
  Blob2Bmp::Settings settings;
  settings.decoders = 1;
  settings.out = out.File();
  settings.err = err.File();
  // Keeps each input quick; a JPEG header may announce any picture size.
  settings.maxBmpBytes = 4u << 20;
  Outcome outcome;
  outcome.status = Blob2Bmp::ConvertBlob(blobPath, Pattern(), settings);
  outcome.out = Lines(out.Take());
  outcome.err = Lines(err.Take());
  return outcome;
}

// "N frame(s) written[, M frame(s) skipped]" → N.
unsigned long long WrittenCount(const Outcome& outcome) {
  if (outcome.out.empty()) std::abort();
  const std::string& summary = outcome.out.back();
  char* end = nullptr;
  const unsigned long long written = std::strtoull(summary.c_str(), &end, 10);
  if (end == summary.c_str() || std::string_view(end).rfind(" frame", 0) != 0) std::abort();
  return written;
}

// The files are img_1.bmp to img_N.bmp, each a BMP whose size field is its size; they are
// removed for the next run.
void CheckAndRemoveFiles(unsigned long long written) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(Folder())) {
    const std::string name = entry.path().filename().string();
    names.insert(name);
    std::FILE* file = std::fopen(entry.path().c_str(), "rb");
    if (file == nullptr) std::abort();
    unsigned char header[6] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    const std::uintmax_t size = fs::file_size(entry.path());
    const std::uint32_t field = header[2] | header[3] << 8 | header[4] << 16 |
                                static_cast<std::uint32_t>(header[5]) << 24;
    if (got != sizeof header || header[0] != 'B' || header[1] != 'M' || field != size)
      std::abort();
    fs::remove(entry.path());
  }
  if (names.size() != written) std::abort();
  for (unsigned long long i = 1; i <= written; ++i)
    if (names.count("img_" + std::to_string(i) + ".bmp") != 1) std::abort();
}

void CheckOutcome(const Outcome& outcome) {
  if (outcome.status != Blob2Bmp::kExitOk && outcome.status != Blob2Bmp::kExitFailed)
    std::abort();
  if (outcome.err.size() > kMaxMessageLines) std::abort();
  for (const std::string& line : outcome.err)
    if (line.rfind("blob2bmp: ", 0) != 0) std::abort();
}

// Every line before the summary is "frame W of T": W never decreases and never passes T, and
// the last one tells the files written.
void CheckProgress(const Outcome& outcome, unsigned long long written) {
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i + 1 < outcome.out.size(); ++i) {
    const std::optional<Vorda::FrameProgress> progress =
        Vorda::ParseBlob2BmpProgress(outcome.out[i]);
    if (!progress || progress->written < previous || progress->written > progress->total)
      std::abort();
    previous = progress->written;
  }
  if (outcome.out.size() > 1 && previous != written) std::abort();
}

Outcome FromRegularFile(const std::uint8_t* data, std::size_t size) {
  const std::string path = (Folder() / "blob").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t count = ::write(fd, data + done, size - done);
    if (count <= 0) std::abort();
    done += static_cast<std::size_t>(count);
  }
  ::close(fd);
  Outcome outcome = Convert(path);
  ::unlink(path.c_str());
  return outcome;
}

Outcome FromPipe(const std::uint8_t* data, std::size_t size) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
  std::thread writer([&] {
    // A reader that stops early closes its end; the rest of the bytes then go nowhere.
    for (std::size_t done = 0; done < size;) {
      const ssize_t count = ::write(ends[1], data + done, size - done);
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    ::close(ends[1]);
  });
  Outcome outcome = Convert("/dev/fd/" + std::to_string(ends[0]));
  ::close(ends[0]);
  writer.join();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The pipe's writer learns of a reader that stopped by EPIPE, not by a signal.
  ::signal(SIGPIPE, SIG_IGN);
  Folder();  // made before the handler that removes it is registered, so it outlives it
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome fromFile = FromRegularFile(data, size);
  CheckOutcome(fromFile);
  const unsigned long long written = WrittenCount(fromFile);
  CheckProgress(fromFile, written);
  CheckAndRemoveFiles(written);

  const Outcome fromPipe = FromPipe(data, size);
  CheckOutcome(fromPipe);
  // Without a size there is nothing to count ahead: the summary alone.
  if (fromPipe.out.size() != 1) std::abort();
  CheckAndRemoveFiles(WrittenCount(fromPipe));

  // The end of the bytes is found either way: the same frames are written and skipped, and
  // the same status tells whether the blob was damaged.
  if (fromPipe.status != fromFile.status || fromPipe.out.back() != fromFile.out.back())
    std::abort();
  return 0;
}
