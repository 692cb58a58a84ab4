// vorda-device-sim: a simulated Android device that adb connects to over loopback TCP.
//
//   vorda-device-sim --storage DIR [--port N] [--external-storage /sdcard] [--log FILE]
//                    [--exit-with-parent]   (SIGTERM when the starting process dies)
//                    [--seed | --seed-records N] [--seed-long SECONDS [--seed-size WxH]]
//                    [--throttle KIB_PER_SECOND] [--model NAME] [--unauthorized]
//                    [--serial-number VALUE] [--legacy]
//
// --seed writes 3 sample recordings (--seed-records: N of them, 1..100000) and the app's
// documents into the storage folder before listening (see seed.h), so the configurator can be
// tried without a phone; it rewrites only its own files. --seed-long adds one recording as long
// as a real one, numbered after the samples, for timing what the configurator does with it.
//
// --model and --unauthorized let several instances stand for the different phones an operator
// may attach: each one its own name in `adb devices -l`, or one that never accepts the key.
// Each also tells its own serial number (`getprop ro.serialno`), --serial-number or one made
// from the storage folder: adb names the device by its port, which changes at every start, and
// the number is what stays.
//
// Its handshake names the features a phone of today has (shell_v2, cmd, abb_exec, stat_v2,
// ls_v2, fixed_push_mkdir), and it serves them: the shell protocol with separate output streams
// and the exit status, streamed installs, 64-bit stat and listing. --legacy names none, as a
// phone from before Android 7 does, and adb then keeps to the old services.
//
// Anything on the machine can reach the port, so it holds out against any client: every file
// is reached beneath the storage folder (storage.h), a file is sent a packet at a time as the
// client acknowledges, at most 64 connections are served at once and further ones closed, and
// when descriptors run out it turns connections away and waits a moment instead of spinning.
//
// Prints "port N" then "pid N" on stdout; SIGTERM or SIGINT ends it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <list>
#include <mutex>
#include <string>

#include "connection.h"
#include "device.h"
#include "seed.h"

namespace {

int wakePipe[2] = {-1, -1};

extern "C" void OnSignal(int) {
  const char byte = 1;
  const int saved = errno;
  [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &byte, 1);
  errno = saved;
}

constexpr const char* kUsage =
    "usage: vorda-device-sim --storage DIR [--port N] [--external-storage PATH]"
    " [--log FILE] [--exit-with-parent] [--seed | --seed-records N]"
    " [--seed-long SECONDS [--seed-size WxH]] [--throttle KIB_PER_SECOND]"
    " [--model NAME] [--unauthorized] [--serial-number VALUE] [--legacy]\n";

constexpr const char* kHelp =
    "A simulated Android device for adb: adb connect 127.0.0.1:PORT attaches it.\n"
    "  --storage DIR             the folder that stands for $EXTERNAL_STORAGE (created)\n"
    "  --port N                  loopback port to listen on; 0 (default) picks a free one\n"
    "  --external-storage PATH   the device's $EXTERNAL_STORAGE (default /sdcard)\n"
    "  --log FILE                append one line per service and file request to FILE\n"
    "  --exit-with-parent        end when the process that started it ends\n"
    "  --seed                    write 3 sample recordings and the app's documents first\n"
    "  --seed-records N          the same with N recordings\n"
    "  --seed-long SECONDS       also one long recording (1..3600 s): 30 JPEG frames per\n"
    "                            second in three video parts of consecutive runs, numbered\n"
    "                            after the sample recordings (log1.log when it is alone)\n"
    "  --seed-size WxH           the long recording's frame size, both sides even, 2..8192\n"
    "                            (default 1920x1080)\n"
    "  --throttle N              send data at N KiB a second (a slow cable); 0: unlimited\n"
    "  --model NAME              the model adb shows (default VordaSim): 1..91 printable\n"
    "                            ASCII characters without ';', '=' and ':'; adb devices -l\n"
    "                            shows every one but letters and digits as '_'\n"
    "  --unauthorized            never accept the computer's key: adb lists the device as\n"
    "                            unauthorized and every command fails\n"
    "  --serial-number VALUE     what getprop ro.serialno tells: 1..91 bytes, no control\n"
    "                            characters; by default one made from the storage folder's\n"
    "                            canonical path, the same whatever port the device is on\n"
    "  --legacy                  a phone from before Android 7: no features in the handshake,\n"
    "                            so adb uses the old shell (no exit status, one output\n"
    "                            stream), sync v1 and pm install after a push\n"
    "Prints \"port N\" and \"pid N\" once it listens; SIGTERM or SIGINT ends it.\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

// adb attaches one connection per device; a few more come from tests and tools. Each takes a
// thread, so the number is bounded; beyond it a connection is closed at once.
constexpr std::size_t kMaxConnections = 64;
constexpr int kBackOffMilliseconds = 100;

struct Client {
  int fd;
  VordaSim::Device* device;
  std::mutex* clientsMutex;
  bool done = false;
  pthread_t thread{};
};

extern "C" void* ServeClient(void* argument) {
  auto* client = static_cast<Client*>(argument);
  // An exception leaving the thread would end the whole device, every connection with it.
  try {
    VordaSim::ServeConnection(client->fd, *client->device);
  } catch (const std::exception& error) {
    client->device->Log(std::string("connection dropped: ") + error.what());
  }
  std::lock_guard done(*client->clientsMutex);
  ::close(client->fd);
  client->done = true;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::string storage, external = "/sdcard", logPath;
  long port = 0;
  bool exitWithParent = false;
  long seedRecords = 0;
  VordaSim::LongRecordingShape longRecording;
  bool sizeGiven = false;
  long throttle = 0;
  std::string model(VordaSim::kDefaultModel);
  bool unauthorized = false;
  bool legacy = false;
  std::string serialNumber;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::cout << kUsage << kHelp;
      return 0;
    }
    if (arg == "--exit-with-parent") {
      exitWithParent = true;
      continue;
    }
    if (arg == "--unauthorized") {
      unauthorized = true;
      continue;
    }
    if (arg == "--legacy") {
      legacy = true;
      continue;
    }
    if (arg == "--seed") {
      if (seedRecords == 0) seedRecords = 3;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--storage") storage = value;
    else if (arg == "--external-storage") external = value;
    else if (arg == "--log") logPath = value;
    else if (arg == "--model") {
      if (!VordaSim::IsValidModel(value)) return Usage();
      model = value;
    }
    else if (arg == "--serial-number") {
      if (!VordaSim::IsValidSerialNumber(value)) return Usage();
      serialNumber = value;
    }
    else if (arg == "--port") {
      char* end = nullptr;
      port = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return Usage();
    } else if (arg == "--seed-records") {
      char* end = nullptr;
      errno = 0;
      seedRecords = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || seedRecords < 1 ||
          seedRecords > VordaSim::kMaxSeedRecordings)
        return Usage();
    } else if (arg == "--seed-long") {
      char* end = nullptr;
      errno = 0;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || seconds < 1 ||
          seconds > VordaSim::kMaxLongSeconds)
        return Usage();
      longRecording.seconds = int(seconds);
    } else if (arg == "--throttle") {
      char* end = nullptr;
      errno = 0;
      throttle = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || throttle < 0 || throttle > 1'000'000)
        return Usage();
    } else if (arg == "--seed-size") {
      if (!VordaSim::ParseFrameSize(value, longRecording.width, longRecording.height))
        return Usage();
      sizeGiven = true;
    } else return Usage();
  }
  if (storage.empty() || external.empty() || external.front() != '/') return Usage();
  // A size alone would be silently ignored, which hides a typo in the other option.
  if (sizeGiven && longRecording.seconds == 0) return Usage();
  std::error_code error;
  std::filesystem::create_directories(storage, error);
  if (!std::filesystem::is_directory(storage, error)) {
    std::cerr << "vorda-device-sim: cannot use storage folder " << storage << "\n";
    return 1;
  }
  VordaSim::Device device(std::filesystem::absolute(storage), external, logPath);
  if (!device.Files().Valid()) {
    std::cerr << "vorda-device-sim: cannot open storage folder " << storage << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  device.SetThrottle(throttle);
  device.SetModel(model);
  device.SetUnauthorized(unauthorized);
  device.SetLegacy(legacy);
  device.SetSerialNumber(serialNumber.empty() ? VordaSim::SerialNumberFor(storage) : serialNumber);
  if (seedRecords > 0) {
    std::string seedError;
    if (!VordaSim::SeedRecordings(device.Storage(), device.ExternalStorage(), int(seedRecords),
                                  seedError)) {
      std::cerr << "vorda-device-sim: cannot write the sample recordings: " << seedError << "\n";
      return 1;
    }
    device.Log("wrote " + std::to_string(seedRecords) + " sample recordings");
  }
  if (longRecording.seconds > 0) {
    std::string seedError;
    const int number = int(seedRecords) + 1;
    if (!VordaSim::SeedLongRecording(device.Storage(), device.ExternalStorage(), number,
                                     longRecording, seedError)) {
      std::cerr << "vorda-device-sim: cannot write the long recording: " << seedError << "\n";
      return 1;
    }
    device.Log("wrote long recording " + std::to_string(number) + ": " +
               std::to_string(longRecording.seconds * VordaSim::kLongFramesPerSecond) +
               " frames of " + std::to_string(longRecording.width) + "x" +
               std::to_string(longRecording.height));
  }

  if (::pipe(wakePipe) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  if (exitWithParent) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1) return 1;
  }

  // Non-blocking: a connection that is reset between poll and accept must not stall the loop.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(std::uint16_t(port));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0) {
    std::cerr << "vorda-device-sim: cannot listen on port " << port << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::printf("port %u\npid %d\n", unsigned(ntohs(address.sin_port)), int(::getpid()));
  std::fflush(stdout);
  device.Log("listening on port " + std::to_string(ntohs(address.sin_port)));

  // Out of descriptors, accept fails and leaves the connection waiting, so poll would
  // report it again at once, for ever. A descriptor kept in reserve lets the loop take the
  // connection and close it (the client learns at once instead of hanging), and a pause gives
  // the connections that hold descriptors time to end.
  int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::mutex clientsMutex;
  std::list<Client> clients;
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EMFILE && errno != ENFILE) continue;
      if (spare >= 0) {
        ::close(spare);
        const int refused = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (refused >= 0) ::close(refused);
        spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      }
      device.Log("refused connection: out of file descriptors");
      pollfd wake = {wakePipe[0], POLLIN, 0};
      if (::poll(&wake, 1, kBackOffMilliseconds) > 0) break;
      continue;
    }
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::lock_guard lock(clientsMutex);
    for (auto it = clients.begin(); it != clients.end();) {
      if (!it->done) {
        ++it;
        continue;
      }
      ::pthread_join(it->thread, nullptr);
      it = clients.erase(it);
    }
    if (clients.size() >= kMaxConnections) {
      device.Log("refused connection: " + std::to_string(clients.size()) + " already served");
      ::close(fd);
      continue;
    }
    clients.push_back({fd, &device, &clientsMutex});
    // pthread_create rather than std::thread: a thread that cannot start (no memory, too many
    // threads) is a result to check here, not an exception. And std::thread's start makes the
    // sanitizer build check a dynamic type, which it does through a pipe: at the descriptor
    // limit that check fails and ends the program.
    if (const int error = ::pthread_create(&clients.back().thread, nullptr, ServeClient,
                                           &clients.back());
        error != 0) {
      device.Log(std::string("refused connection: cannot start a thread: ") +
                 std::strerror(error));
      ::close(fd);
      clients.pop_back();
    }
  }
  if (spare >= 0) ::close(spare);
  ::close(listener);
  // A throttled connection may be waiting before its next packet: that wait ends now, and
  // shutting the sockets down ends the reads and writes the others are in.
  device.Stop();
  {
    std::lock_guard lock(clientsMutex);
    for (auto& client : clients)
      if (!client.done) ::shutdown(client.fd, SHUT_RDWR);
  }
  for (auto& client : clients) ::pthread_join(client.thread, nullptr);
  device.Log("stopped");
  return 0;
}
