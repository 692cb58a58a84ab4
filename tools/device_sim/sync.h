#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device.h"
#include "storage.h"

// The "sync:" service: a byte stream of STAT, LIST, RECV, SEND and QUIT requests.
//
// Replies are made a piece at a time, as the connection has room for them: a file being
// received is read one chunk per step, so however large it is and however slowly the client
// acknowledges, only what the connection is about to send is held in memory.

namespace VordaSim {

class SyncSession {
 public:
  // What one step did.
  enum class Step {
    kProgress,   // handled a request or a piece of one (reply bytes may have been added)
    kNeedInput,  // nothing left to do until more bytes arrive
    kQuit,       // QUIT, an unknown request or a broken one: the stream should close
  };

  // The largest argument (a path) a request may carry; adb allows 1024 bytes.
  static constexpr std::uint32_t kMaxPath = 1024;
  // The largest DATA chunk either way.
  static constexpr std::uint32_t kChunk = 64 * 1024;

  explicit SyncSession(Device& device) : device_(device) {}
  ~SyncSession();
  SyncSession(const SyncSession&) = delete;
  SyncSession& operator=(const SyncSession&) = delete;

  // Takes the bytes of one WRTE; requests may span or share packets.
  void Feed(std::string_view bytes);

  // Does the next piece of work and appends its reply bytes to out (at most one request's
  // reply, or one DATA chunk of a file being received).
  Step Produce(std::string& out);

 private:
  void Request(std::uint32_t id, const std::string& argument, std::string& out);
  void Stat(const std::string& path, std::string& out);
  void List(const std::string& path, std::string& out);
  void BeginRecv(const std::string& path, std::string& out);
  void ContinueRecv(std::string& out);
  void BeginSend(const std::string& argument);
  void WriteSendData(std::string_view data);
  void FinishSend(std::string& out);
  void AbandonSend();

  Device& device_;
  std::string buffer_;
  std::size_t consumed_ = 0;  // bytes of buffer_ already handled
  bool quit_ = false;

  UniqueFd receiving_;  // the file of a RECV under way

  bool sending_ = false;
  bool sendFailed_ = false;
  std::string sendError_;
  UniqueFd sendFolder_;  // the folder the file goes to
  std::string sendName_;
  std::string temporaryName_;
  UniqueFd sendFile_;
};

}  // namespace VordaSim
