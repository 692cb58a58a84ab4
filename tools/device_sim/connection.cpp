#include "connection.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "install.h"
#include "message.h"
#include "packages.h"
#include "shell.h"
#include "sync.h"

namespace VordaSim {
namespace {

// What a phone of today tells adb it can do, and this device serves: the shell protocol,
// streamed installs (cmd, abb_exec), 64-bit stat and listing, and creating a pushed file's
// folders itself (without fixed_push_mkdir adb would first send a mkdir through the shell).
// sendrecv_v2 stays out: adb then pushes and pulls with SEND and RECV, which every version
// knows, rather than with the compressed transfers it would ask for.
constexpr std::string_view kFeatures = "shell_v2,cmd,abb_exec,stat_v2,ls_v2,fixed_push_mkdir";

std::string Banner(const Device& device) {
  std::string banner = "device::ro.product.name=vorda_sim;ro.product.model=" + device.Model() +
                       ";ro.product.device=vorda_sim;";
  if (!device.Legacy()) banner += "features=" + std::string(kFeatures);
  return banner;
}

// adb writes one WRTE and waits for its OKAY, except that a sync client which gives up (it
// cannot write the file it pulls) sends QUIT while the device is still answering the request
// before: a phone takes that too. More unacknowledged WRTEs than this is not adb; the bound
// keeps what a client can make the device hold to a few packets.
constexpr unsigned kMostOkaysOwed = 4;

// The words of an "exec:" command line: adb joins them with blanks, a word may be quoted.
std::vector<std::string> ExecWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    std::string word(line.substr(at, end - at));
    if (word.size() >= 2 && word.front() == '\'' && word.back() == '\'')
      word = word.substr(1, word.size() - 2);
    if (!word.empty()) words.push_back(std::move(word));
    at = end + 1;
  }
  return words;
}

// The arguments of an "abb_exec:" service, which adb separates with NULs.
std::vector<std::string> AbbWords(std::string_view arguments) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at <= arguments.size()) {
    const std::size_t end = std::min(arguments.find('\0', at), arguments.size());
    words.emplace_back(arguments.substr(at, end - at));
    at = end + 1;
  }
  return words;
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
  std::unique_ptr<ByteSession> input;   // sync or a streamed install: reads the host's bytes
  std::unique_ptr<ShellSession> shell;  // a shell command still making output
  std::string out;            // reply bytes not yet sent
  bool awaitingOkay = false;  // our last WRTE is not yet acknowledged
  unsigned okaysOwed = 0;     // the host's WRTEs not yet acknowledged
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
      // A shell's standard input (raw, or shell protocol packets), or a stream on its way
      // out: the bytes go nowhere.
      if (!stream.input || stream.closeWhenDrained)
        return WriteAll(fd_, EncodeMessage(kOkay, stream.localId, stream.remoteId, {}));
      if (stream.okaysOwed >= kMostOkaysOwed) return false;
      ++stream.okaysOwed;
      stream.input->Feed(message.payload);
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
    std::string logged = service;
    std::replace(logged.begin(), logged.end(), '\0', ' ');
    device_.Log("service " + logged);
    const bool isShell = service.rfind("shell", 0) == 0 &&
                         (service.size() == 5 || service[5] == ':' || service[5] == ',');
    const bool isSync = service == "sync:";
    const bool modern = !device_.Legacy();
    const bool isExec = modern && service.rfind("exec:", 0) == 0;
    const bool isAbb = modern && service.rfind("abb_exec:package", 0) == 0;
    const bool isSettings = modern && service.rfind("abb_exec:settings", 0) == 0;
    const bool known = isShell || isSync || isExec || isAbb || isSettings;
    if (!known || streams_.size() >= kMaxStreams) {
      if (known) device_.Log("refused stream: too many open");
      return WriteAll(fd_, EncodeMessage(kClse, 0, message.arg0, {}));
    }
    const std::uint32_t id = nextId_++;
    Stream& stream = streams_[id];
    stream.localId = id;
    stream.remoteId = message.arg0;
    if (!WriteAll(fd_, EncodeMessage(kOkay, id, stream.remoteId, {}))) return false;
    if (isSync) {
      stream.input = std::make_unique<SyncSession>(device_);
      return true;
    }
    const std::size_t colon = service.find(':');
    const std::string command = colon == std::string::npos ? "" : service.substr(colon + 1);
    if (isSettings) {
      // adb 34 asks whether installs should be incremental by default before each install;
      // a phone that never had the setting answers "null".
      const std::vector<std::string> words = AbbWords(command);
      stream.out = words.size() == 3 && words[1] == "get" ? "null\n" : "";
      stream.closeWhenDrained = true;
      return Pump(id);
    }
    if (isAbb || isExec) {
      // The package manager, as `cmd package` reaches it: a streamed install reads the APK
      // from the stream, anything else is answered at once; no exit status either way.
      std::vector<std::string> words = isAbb ? AbbWords(command) : ExecWords(command);
      const bool isPackage = isAbb || (words.size() >= 2 && words[0] == "cmd" &&
                                       words[1] == "package");
      if (isPackage) {
        words.erase(words.begin(), words.begin() + (isAbb ? 1 : 2));
        if (const auto size = StreamedInstallSize(words)) {
          stream.input = std::make_unique<InstallSession>(device_, *size);
          return Pump(id);
        }
        stream.out = PackageManager(device_, words);
        stream.closeWhenDrained = true;
        return Pump(id);
      }
    }
    // The shell protocol when adb asks for it ("shell,v2,raw:…"); a legacy device knows only
    // the old service, whatever the options say.
    std::string options = isShell && colon != std::string::npos ? service.substr(5, colon - 5)
                                                                : std::string();
    const bool framed = modern && (options + ",").find(",v2,") != std::string::npos;
    stream.shell = std::make_unique<ShellSession>(
        device_, command,
        framed ? ShellSession::Framing::kShellProtocol : ShellSession::Framing::kRaw);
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
    if (stream.input && !stream.closeWhenDrained) {
      auto step = ByteSession::Step::kProgress;
      while (stream.out.size() < maxData_ &&
             (step = stream.input->Produce(stream.out)) == ByteSession::Step::kProgress) {
      }
      if (step == ByteSession::Step::kQuit) stream.closeWhenDrained = true;
      // Every request the host's WRTEs carried has been answered: each gets its OKAY.
      for (; stream.okaysOwed > 0 && step != ByteSession::Step::kProgress; --stream.okaysOwed)
        send += EncodeMessage(kOkay, stream.localId, stream.remoteId, {});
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
