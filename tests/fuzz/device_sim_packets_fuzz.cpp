// The simulated device reads whatever a TCP client sends: the input is those bytes, served by
// the same code as a real connection (over a socket pair instead of TCP), from the framing of
// messages through the handshake and streams to the shell and the sync requests. However
// malformed, it must not crash, hang or leak, and nothing outside the storage folder may change
// (a folder beside it, reached through links in the storage, is checked after every input).

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "connection.h"
#include "device.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Everything under a folder with what its files hold.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    std::string content = "/";
    if (it->is_symlink(error)) {
      content = "->" + fs::read_symlink(it->path(), error).string();
    } else if (it->is_regular_file(error)) {
      std::ifstream in(it->path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    entries[fs::relative(it->path(), root, error).string()] = content;
  }
  return entries;
}

struct World {
  World() {
    std::string pattern = (fs::temp_directory_path() / "device-sim-packets-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    base = pattern;
    storage = base / "storage";
    outside = base / "outside";
    fs::create_directories(outside / "sub");
    Write(outside / "secret.txt", "secret");
    Write(outside / "sub" / "deep.txt", "deep");
    outsideBefore = Snapshot(outside);
    // A file of several sync chunks, so that a pull goes on across acknowledgements.
    large.resize(3 * 65536 + 123);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = char(i * 131 + i / 7);
  }
  ~World() {
    device.reset();
    std::error_code error;
    fs::remove_all(base, error);
  }

  // The storage as every input finds it: what the last input did there is gone.
  void ResetStorage() {
    std::error_code error;
    fs::remove_all(storage, error);
    fs::create_directories(storage / "VordaARApp" / "rec1");
    Write(storage / "VordaARApp" / "log1.log", "log\n");
    Write(storage / "VordaARApp" / "rec1" / "large.bin", large);
    Write(storage / "app.apk", "PK package=\"com.example.app\"");
    fs::create_directory_symlink(outside, storage / "out");
    fs::create_directory_symlink("../outside", storage / "rel");
    fs::create_symlink(outside / "secret.txt", storage / "file.txt");
    fs::create_directory_symlink("../../outside", storage / "VordaARApp" / "up");
    // The device's descriptor of the storage must be the new folder.
    device = std::make_unique<VordaSim::Device>(storage, "/sdcard", "");
  }

  void CheckOutside() const {
    if (Snapshot(outside) != outsideBefore) std::abort();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(base, error)) {
      const auto name = entry.path().filename();
      if (name != "storage" && name != "outside") std::abort();  // made beside the storage
    }
  }

  fs::path base, storage, outside;
  std::map<std::string, std::string> outsideBefore;
  std::string large;
  std::unique_ptr<VordaSim::Device> device;
};

// The client's side of the socket pair, on a thread that lives as long as the target (a thread
// for every input costs more than the input): writes the input (then ends its writing side,
// as a client that is done) and reads whatever the device answers, so that neither side
// blocks the other, until the device closes.
class Client {
 public:
  Client() : thread_([this] { Run(); }) {}

  // Starts on one input; Wait() says when the device has closed.
  void Start(int fd, const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    fd_ = fd;
    data_ = data;
    size_ = size;
    busy_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
  }

 private:
  [[noreturn]] void Run() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return busy_; });
      }
      Serve();
      std::lock_guard lock(mutex_);
      busy_ = false;
      changed_.notify_all();
    }
  }

  void Serve() {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    std::size_t sent = 0;
    bool writing = true;
    for (;;) {
      if (writing && sent == size_) {
        ::shutdown(fd_, SHUT_WR);
        writing = false;
      }
      pollfd ready{fd_, short(POLLIN | (writing ? POLLOUT : 0)), 0};
      if (::poll(&ready, 1, -1) < 0) continue;
      if (writing && (ready.revents & POLLOUT)) {
        const ssize_t count = ::send(fd_, data_ + sent, size_ - sent, MSG_NOSIGNAL);
        if (count > 0) sent += std::size_t(count);
        else if (count < 0 && errno != EAGAIN && errno != EINTR) writing = false;
      }
      if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t count = ::recv(fd_, sink_, sizeof sink_, 0);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) return;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  int fd_ = -1;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  char sink_[65536];
  std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  static Client* client = new Client;  // never ends: its thread waits for the next input
  world.ResetStorage();
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
  client->Start(pair[1], data, size);
  VordaSim::ServeConnection(pair[0], *world.device);
  ::close(pair[0]);
  client->Wait();
  ::close(pair[1]);
  world.CheckOutside();
  return 0;
}
