// Memory of vorda-device-sim while it sends a large file (sync RECV) to clients that
// acknowledge its packets at once, slowly, or not at all. Prints, for each way, the
// simulator's peak resident memory (sampled from /proc every 10 ms, a fresh simulator each
// time so that one way's memory does not count for the next) and what arrived.
//
//   device_sim_recv_bench --simulator PATH --work DIR [--size-mib 512] [--clients 2]
//                         [--pulls 2] [--hold-seconds 3]
//
// The file is written to DIR/storage/big.bin; DIR is left for the caller to remove.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Packs four characters with the first in the lowest byte, so "CNXN" becomes 0x4e584e43 and Put32
// writes it back out as the letters C, N, X, N. The array parameter of five makes the compiler
// reject literals that are not four characters plus the terminator.
std::uint32_t Id(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) | std::uint32_t(std::uint8_t(name[1])) << 8 |
         std::uint32_t(std::uint8_t(name[2])) << 16 | std::uint32_t(std::uint8_t(name[3])) << 24;
}

// Low byte first whatever the host's byte order: 24 goes out as 18 00 00 00 in hex. Get32 is the
// inverse.
void Put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

// Reads four bytes from `at` without a bounds check, so callers first make sure they are there.
// The cast to std::uint8_t keeps bytes above 0x7f from being sign-extended into the higher ones.
std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
  return value;
}

// An adb packet: a 24-byte header of six words, then the payload. The fifth word, the checksum,
// stays 0, which adb allows from protocol version 0x01000001, the one OpenSyncAndRequest
// announces. The last word is the command with its bits inverted.
std::string Packet(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1,
                   const std::string& payload = {}) {
  std::string out;
  for (const std::uint32_t value :
       {command, arg0, arg1, std::uint32_t(payload.size()), 0u, command ^ 0xffffffffu})
    Put32(out, value);
  return out + payload;
}

// The byte at offset `at` of the file, so that what arrives can be checked without keeping it.
char Pattern(std::uint64_t at) { return char((at * 2654435761u) >> 13); }

struct Message {
  std::uint32_t command = 0, arg0 = 0, arg1 = 0;
  std::string payload;
};

// One adb client on a blocking TCP socket. It never acknowledges by itself: the caller sends each
// OKAY, and that is what lets the benchmark vary the pace.
class Host {
 public:
  explicit Host(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      std::perror("connect");
      std::exit(1);
    }
  }
  ~Host() { ::close(fd_); }

  void Send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a closed connection into an error return here instead of a SIGPIPE that
    // would end the benchmark without a message.
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) {
      std::fprintf(stderr, "send failed\n");
      std::exit(1);
    }
  }

  // Returns the next whole packet, or nothing when the peer stays silent for the given time,
  // closes the connection or the read fails. The wait starts anew with each poll, so a packet
  // arriving in pieces may take longer in total.
  std::optional<Message> Next(int waitMilliseconds = 30000) {
    for (;;) {
      // The header must be complete before its length word at offset 12 is read, and the same test
      // keeps the unsigned subtraction after it from wrapping.
      if (buffer_.size() - at_ >= 24 && buffer_.size() - at_ - 24 >= Get32(buffer_, at_ + 12)) {
        const std::uint32_t length = Get32(buffer_, at_ + 12);
        Message message{Get32(buffer_, at_), Get32(buffer_, at_ + 4), Get32(buffer_, at_ + 8),
                        buffer_.substr(at_ + 24, length)};
        at_ += 24 + length;
        // Consumed bytes are dropped only once they exceed 1 MiB, because each erase moves the
        // rest of the buffer to the front.
        if (at_ > (1u << 20)) {
          buffer_.erase(0, at_);
          at_ = 0;
        }
        return message;
      }
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, waitMilliseconds) <= 0) return std::nullopt;
      char chunk[1 << 16];
      const ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
      if (count <= 0) return std::nullopt;
      buffer_.append(chunk, std::size_t(count));
    }
  }

  // Handshake, then a sync stream with the requests in one packet; the device's stream id.
  std::uint32_t OpenSyncAndRequest(int pulls) {
    // The explicit lengths, 7 here and 6 below, keep the terminating zero byte in the payload;
    // building the string from the literal alone would drop it.
    Send(Packet(Id("CNXN"), 0x01000001, 1 << 20, std::string("host::\0", 7)));
    Send(Packet(Id("OPEN"), 1, 0, std::string("sync:\0", 6)));
    std::uint32_t remote = 0;
    // Other packets, such as the reply to CNXN, are passed over. The OKAY that answers OPEN
    // carries the device's own stream id in arg0, which later packets must name.
    while (remote == 0) {
      const auto message = Next();
      if (!message) break;
      if (message->command == Id("OKAY")) remote = message->arg0;
    }
    // Each request is the id, the path length and the path: 4 + 4 + 15 = 23 bytes, so two pulls
    // make one 46-byte payload. The device thus has every pull in hand before any acknowledgement.
    std::string requests;
    for (int i = 0; i < pulls; ++i) {
      const std::string path = "/sdcard/big.bin";
      Put32(requests, Id("RECV"));
      Put32(requests, std::uint32_t(path.size()));
      requests += path;
    }
    Send(Packet(Id("WRTE"), 1, remote, requests));
    return remote;
  }

 private:
  int fd_ = -1;
  std::string buffer_;
  // Start of the first byte in buffer_ that Next has not yet returned.
  std::size_t at_ = 0;
};

class Simulator {
 public:
  Simulator(const std::string& program, const fs::path& storage) {
    int out[2];
    // Close-on-exec shuts both pipe ends in the simulator; the copy that dup2 puts on its standard
    // output does not inherit the flag and stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) std::exit(1);
    std::vector<std::string> arguments = {program, "--storage", storage.string(), "--port", "0",
                                          "--exit-with-parent"};
    // The pointers refer to the strings in `arguments`, which must stay unchanged until the exec.
    // Building them before the fork leaves the child nothing to allocate.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    // A read may return only part of the output. As the text has to begin with "port N", waiting
    // for the later "pid" ensures that the number's digits are complete.
    while (text.find("pid") == std::string::npos) {
      char chunk[256];
      const ssize_t count = ::read(out[0], chunk, sizeof chunk);
      if (count <= 0) break;
      text.append(chunk, std::size_t(count));
    }
    // Kept open until the destructor, since a simulator writing to a pipe without a reader would
    // get SIGPIPE.
    output_ = out[0];
    unsigned port = 0;
    if (std::sscanf(text.c_str(), "port %u", &port) != 1) {
      std::fprintf(stderr, "the simulator did not start: %s\n", text.c_str());
      std::exit(1);
    }
    port_ = std::uint16_t(port);
  }
  // Waiting for the exit means that the next way's simulator starts only after this one is gone.
  ~Simulator() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::close(output_);
  }

  std::uint16_t Port() const { return port_; }

  // VmRSS or VmHWM from /proc, in KiB.
  long Memory(const char* field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    // Takes the line that begins with `field` and skips the name and its colon; atol passes over
    // the blanks, so "VmRSS:   20480 kB" gives 20480. Without such a line the result is 0, which
    // cannot raise a peak.
    for (std::string line; std::getline(status, line);)
      if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
    return 0;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::uint16_t port_ = 0;
};

// Samples the simulator's resident memory every 10 ms while it lives; keeps the highest.
class Sampler {
 public:
  explicit Sampler(const Simulator& simulator)
      : thread_([this, &simulator] {
          while (!stop_) {
            peak_ = std::max(peak_.load(), simulator.Memory("VmRSS"));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  // Call exactly once, while the simulator object still exists: the thread holds a reference to
  // it, and destroying a thread that was not joined ends the program. Joining first lets the last
  // sample count.
  long Stop() {
    stop_ = true;
    thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  // Declared last so that stop_ and peak_ are initialised before the thread that uses them starts.
  std::thread thread_;
};

struct Pulled {
  std::uint64_t bytes = 0;
  bool intact = true;
};

// Acknowledges every packet (after `delay`) and reads the sync replies to `pulls` RECVs.
Pulled PullAll(Host& host, std::uint32_t remote, int pulls, std::chrono::microseconds delay) {
  Pulled pulled;
  std::string pending;  // sync bytes not yet taken apart
  std::uint64_t offset = 0;  // in the file being received
  int done = 0;
  while (done < pulls) {
    const auto message = host.Next();
    if (!message) {
      pulled.intact = false;
      break;
    }
    if (message->command != Id("WRTE")) continue;
    // Sync records do not have to line up with packets, so payloads are joined here and only whole
    // records are taken off the front.
    pending += message->payload;
    std::size_t at = 0;
    while (pending.size() - at >= 8) {
      const std::string id = pending.substr(at, 4);
      const std::uint32_t length = Get32(pending, at + 4);
      // DONE ends one file and has no data after its 8-byte header; the next pull's bytes are
      // compared from offset 0 again.
      if (id == "DONE") {
        at += 8;
        ++done;
        offset = 0;
        continue;
      }
      // Any other reply, such as FAIL, leaves the record boundaries unknown, so reading stops and
      // the result counts as not intact.
      if (id != "DATA") {
        pulled.intact = false;
        done = pulls;
        break;
      }
      // An incomplete DATA record stays in `pending`, header included, until later packets bring
      // the rest.
      if (pending.size() - at - 8 < length) break;
      // A 65536-byte record has 17 of its bytes compared, at 0, 4093 and so on up to 65488, so
      // checking costs little of the measured time.
      for (std::uint32_t i = 0; i < length; i += 4093)  // a sample of the bytes
        if (pending[at + 8 + i] != Pattern(offset + i)) pulled.intact = false;
      offset += length;
      pulled.bytes += length;
      at += 8 + length;
    }
    pending.erase(0, at);
    // Sleeping before the OKAY is what slows the sender: with 2000 microseconds it gets at most
    // 500 acknowledgements a second.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    host.Send(Packet(Id("OKAY"), 1, remote));
  }
  return pulled;
}

}  // namespace

int main(int argc, char** argv) {
  std::string simulator, work;
  long sizeMib = 512;
  int clients = 2, pulls = 2, holdSeconds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--simulator") simulator = value;
    else if (option == "--work") work = value;
    else if (option == "--size-mib") sizeMib = std::atol(value.c_str());
    else if (option == "--clients") clients = std::atoi(value.c_str());
    else if (option == "--pulls") pulls = std::atoi(value.c_str());
    else if (option == "--hold-seconds") holdSeconds = std::atoi(value.c_str());
    else return std::fprintf(stderr, "unknown option %s\n", option.c_str()), 2;
  }
  if (simulator.empty() || work.empty() || sizeMib < 1 || clients < 1 || pulls < 1) {
    std::fprintf(stderr,
                 "usage: device_sim_recv_bench --simulator PATH --work DIR [--size-mib N]"
                 " [--clients N] [--pulls N] [--hold-seconds N]\n");
    return 2;
  }
  const fs::path storage = fs::path(work) / "storage";
  fs::create_directories(storage);
  const std::uint64_t size = std::uint64_t(sizeMib) << 20;
  {
    std::ofstream out(storage / "big.bin", std::ios::binary | std::ios::trunc);
    std::string block(1 << 20, '\0');
    // The size is a whole number of MiB, so the last block ends exactly at it. Pattern takes the
    // offset in the file, not in the block, as PullAll does when it compares.
    for (std::uint64_t at = 0; at < size; at += block.size()) {
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = Pattern(at + i);
      out.write(block.data(), std::streamsize(block.size()));
    }
    if (!out) return std::fprintf(stderr, "cannot write the file\n"), 1;
  }
  std::printf("file %ld MiB; %d client(s) with %d pull(s) of it in one packet each\n", sizeMib,
              clients, pulls);

  {
    // The order of declaration matters: the simulator is destroyed last, after the connections and
    // the sampler that refers to it.
    Simulator device(simulator, storage);
    const long start = device.Memory("VmRSS");
    Sampler sampler(device);
    std::vector<std::unique_ptr<Host>> hosts;
    std::uint64_t firstPackets = 0;
    for (int i = 0; i < clients; ++i) {
      hosts.push_back(std::make_unique<Host>(device.Port()));
      hosts.back()->OpenSyncAndRequest(pulls);
    }
    // Reading without acknowledging keeps the sockets from filling up, so a sender that stops does
    // so for want of an OKAY. Each client is read until it has been silent for a second.
    for (auto& host : hosts)
      while (const auto message = host->Next(1000))
        if (message->command == Id("WRTE")) firstPackets += message->payload.size();
    // The connections stay open and sampling goes on, so memory that grows after the last packet
    // still shows in the peak.
    std::this_thread::sleep_for(std::chrono::seconds(holdSeconds));
    const long peak = sampler.Stop();
    std::printf("never acknowledged:   start %6.1f MiB, peak %7.1f MiB;"
                " %llu bytes sent before the clients stopped acknowledging\n",
                start / 1024.0, peak / 1024.0, static_cast<unsigned long long>(firstPackets));
  }

  for (const auto& [name, delay] :
       {std::pair{"acknowledged slowly", std::chrono::microseconds(2000)},
        std::pair{"acknowledged at once", std::chrono::microseconds(0)}}) {
    Simulator device(simulator, storage);
    const long start = device.Memory("VmRSS");
    Sampler sampler(device);
    Host host(device.Port());
    const std::uint32_t remote = host.OpenSyncAndRequest(1);
    // The clock starts once the request is sent, leaving the simulator's start and the handshake
    // out of the rate.
    const auto began = Clock::now();
    const Pulled pulled = PullAll(host, remote, 1, delay);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const long peak = sampler.Stop();
    std::printf("%-21s start %6.1f MiB, peak %7.1f MiB; %llu bytes%s in %.2f s (%.0f MB/s)\n",
                (std::string(name) + ":").c_str(), start / 1024.0, peak / 1024.0,
                static_cast<unsigned long long>(pulled.bytes),
                pulled.bytes == size && pulled.intact ? ", intact" : ", NOT INTACT", seconds,
                pulled.bytes / seconds / 1e6);
    // The figures are printed first, so a failed transfer still shows what arrived before the exit
    // status reports it.
    if (pulled.bytes != size || !pulled.intact) return 1;
  }
  return 0;
}
