#include "connection.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>

#include "message.h"
#include "shell.h"
#include "sync.h"

namespace VordaSim {
namespace {

std::string Banner(const Device& device) {
  return "device::ro.product.name=vorda_sim;ro.product.model=" + device.Model() +
         ";ro.product.device=vorda_sim;";
}

// Streams one connection may hold open at once. adb opens one for each command it runs, one
// after the other; the bound keeps what a client can make the device hold in check (each
// stream may hold a packet's worth of replies).
constexpr std::size_t kMaxStreams = 16;

// getrandom rather than std::random_device, which may open a file and throw when every
// descriptor is taken.
std::uint32_t Seed() {
  std::uint32_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != ssize_t(sizeof seed))
    seed = std::uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
  return seed;
}

struct Stream {
  std::uint32_t localId = 0;
  std::uint32_t remoteId = 0;
  std::unique_ptr<SyncSession> sync;
  std::unique_ptr<ShellSession> shell;  // a shell command still making output
  std::string out;            // reply bytes not yet sent
  bool awaitingOkay = false;  // our last WRTE is not yet acknowledged
  bool okayOwed = false;      // the host's last WRTE is not yet acknowledged
  bool closeWhenDrained = false;
};

class Connection {
 public:
  Connection(int fd, Device& device) : fd_(fd), device_(device) {}

  bool Handle(const Message& message) {
    if (device_.Unauthorized()) return Refuse(message);
    if (message.command == kCnxn) {
      streams_.clear();
      maxData_ = std::clamp<std::uint32_t>(message.arg1, 256, kMaxData);
      return WriteAll(fd_, EncodeMessage(kCnxn, kVersion, kMaxData, Banner(device_)));
    }
    if (message.command == kOpen) return Open(message);
    const auto found = streams_.find(message.arg1);
    if (found == streams_.end() || found->second.remoteId != message.arg0) return true;
    Stream& stream = found->second;
    if (message.command == kClse) {
      streams_.erase(found);
      return true;
    }
    if (message.command == kOkay) {
      stream.awaitingOkay = false;
      return Pump(found->first);
    }
    if (message.command == kWrte) {
      // A shell's standard input, or a sync stream on its way out: the bytes go nowhere.
      if (!stream.sync || stream.closeWhenDrained)
        return WriteAll(fd_, EncodeMessage(kOkay, stream.localId, stream.remoteId, {}));
      // adb sends one WRTE and waits for its OKAY; a host that does not is not adb.
      if (stream.okayOwed) return false;
      stream.okayOwed = true;
      stream.sync->Feed(message.payload);
      return Pump(found->first);
    }
    return true;  // AUTH and the like: nothing to do
  }

 private:
  // Each handshake and each signature gets a fresh token, as if no key ever matched; the
  // public key is met with silence, as while the device's owner leaves the dialog unanswered.
  // Nothing else is served, so the host never gets past authentication.
  bool Refuse(const Message& message) {
    const bool challenge = message.command == kCnxn ||
                           (message.command == kAuth && message.arg0 == kAuthSignature);
    if (!challenge) return true;
    device_.Log(message.command == kCnxn ? "refused connection" : "refused signature");
    std::string token(kAuthTokenSize, '\0');
    for (auto& byte : token) byte = char(random_());
    return WriteAll(fd_, EncodeMessage(kAuth, kAuthToken, 0, token));
  }

  bool Open(const Message& message) {
    std::string service = message.payload;
    while (!service.empty() && service.back() == '\0') service.pop_back();
    device_.Log("service " + service);
    const bool isShell = service.rfind("shell", 0) == 0 &&
                         (service.size() == 5 || service[5] == ':' || service[5] == ',');
    const bool isSync = service == "sync:";
    if ((!isShell && !isSync) || streams_.size() >= kMaxStreams) {
      if (isShell || isSync) device_.Log("refused stream: too many open");
      return WriteAll(fd_, EncodeMessage(kClse, 0, message.arg0, {}));
    }
    const std::uint32_t id = nextId_++;
    Stream& stream = streams_[id];
    stream.localId = id;
    stream.remoteId = message.arg0;
    if (!WriteAll(fd_, EncodeMessage(kOkay, id, stream.remoteId, {}))) return false;
    if (isSync) {
      stream.sync = std::make_unique<SyncSession>(device_);
      return true;
    }
    const std::size_t colon = service.find(':');
    const std::string command = colon == std::string::npos ? "" : service.substr(colon + 1);
    stream.shell = std::make_unique<ShellSession>(device_, command);
    return Pump(id);
  }

  // Moves a stream on as far as adb's flow control lets it: replies and shell output are made
  // only while less than a packet of them waits, one WRTE is in flight at a time, and the
  // host's WRTE is acknowledged only once every request in it has been answered. So a client
  // that stops acknowledging stops the stream, and the memory it holds stays at about a packet.
  bool Pump(std::uint32_t id) {
    Stream& stream = streams_.at(id);
    std::string send;
    if (stream.shell) {
      bool more = true;
      while (stream.out.size() < maxData_ && (more = stream.shell->Produce(stream.out))) {
      }
      if (!more) {
        stream.shell.reset();
        stream.closeWhenDrained = true;
      }
    }
    if (stream.sync && !stream.closeWhenDrained) {
      auto step = SyncSession::Step::kProgress;
      while (stream.out.size() < maxData_ &&
             (step = stream.sync->Produce(stream.out)) == SyncSession::Step::kProgress) {
      }
      if (step == SyncSession::Step::kQuit) stream.closeWhenDrained = true;
      if (stream.okayOwed && step != SyncSession::Step::kProgress) {
        send += EncodeMessage(kOkay, stream.localId, stream.remoteId, {});
        stream.okayOwed = false;
      }
    }
    if (!stream.awaitingOkay && !stream.out.empty()) {
      const std::size_t size = std::min<std::size_t>(stream.out.size(), maxData_);
      // A device that is stopping does not finish the wait: the connection ends.
      if (device_.Throttle() > 0 &&
          !device_.Pause(std::chrono::microseconds(
              size * 1'000'000 / (std::size_t(device_.Throttle()) * 1024))))
        return false;
      send += EncodeMessage(kWrte, stream.localId, stream.remoteId,
                            std::string_view(stream.out).substr(0, size));
      stream.out.erase(0, size);
      stream.awaitingOkay = true;
    } else if (!stream.awaitingOkay && stream.out.empty() && stream.closeWhenDrained) {
      send += EncodeMessage(kClse, stream.localId, stream.remoteId, {});
      streams_.erase(id);
    }
    return send.empty() || WriteAll(fd_, send);
  }

  int fd_;
  Device& device_;
  std::uint32_t maxData_ = kMaxData;
  std::uint32_t nextId_ = 1;
  std::map<std::uint32_t, Stream> streams_;
  std::mt19937 random_{Seed()};
};

}  // namespace

void ServeConnection(int fd, Device& device) {
  Connection connection(fd, device);
  Message message;
  while (ReadMessage(fd, message, kMaxData)) {
    if (!connection.Handle(message)) break;
  }
  device.Log("connection closed");
}

}  // namespace VordaSim
