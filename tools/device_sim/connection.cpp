#include "connection.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "message.h"
#include "shell.h"
#include "sync.h"

namespace VordaSim {
namespace {

std::string Banner(const Device& device) {
  return "device::ro.product.name=vorda_sim;ro.product.model=" + device.Model() +
         ";ro.product.device=vorda_sim;";
}

struct Stream {
  std::uint32_t localId = 0;
  std::uint32_t remoteId = 0;
  std::unique_ptr<SyncSession> sync;
  std::deque<std::string> pending;  // payloads still to send, one WRTE each
  bool awaitingOkay = false;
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
      return Flush(found->first);
    }
    if (message.command == kWrte) {
      if (!WriteAll(fd_, EncodeMessage(kOkay, stream.localId, stream.remoteId, {}))) return false;
      if (stream.sync) {
        bool quit = false;
        Queue(stream, stream.sync->Feed(message.payload, quit));
        stream.closeWhenDrained = stream.closeWhenDrained || quit;
      }
      return Flush(found->first);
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
    if (!isShell && !isSync)
      return WriteAll(fd_, EncodeMessage(kClse, 0, message.arg0, {}));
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
    Queue(stream, RunShell(device_, command));
    stream.closeWhenDrained = true;
    return Flush(id);
  }

  void Queue(Stream& stream, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += maxData_)
      stream.pending.push_back(bytes.substr(at, maxData_));
  }

  bool Flush(std::uint32_t id) {
    Stream& stream = streams_.at(id);
    if (stream.awaitingOkay) return true;
    if (!stream.pending.empty()) {
      if (device_.Throttle() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(
            stream.pending.front().size() * 1'000'000 / (std::size_t(device_.Throttle()) * 1024)));
      const bool ok = WriteAll(
          fd_, EncodeMessage(kWrte, stream.localId, stream.remoteId, stream.pending.front()));
      stream.pending.pop_front();
      stream.awaitingOkay = true;
      return ok;
    }
    if (stream.closeWhenDrained) {
      const bool ok = WriteAll(fd_, EncodeMessage(kClse, stream.localId, stream.remoteId, {}));
      streams_.erase(id);
      return ok;
    }
    return true;
  }

  int fd_;
  Device& device_;
  std::uint32_t maxData_ = kMaxData;
  std::uint32_t nextId_ = 1;
  std::map<std::uint32_t, Stream> streams_;
  std::mt19937 random_{std::random_device{}()};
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
