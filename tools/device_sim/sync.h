#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "byte_session.h"
#include "device.h"
#include "storage.h"

// The "sync:" service: a byte stream of STAT, LIST, RECV, SEND and QUIT requests, and of
// STA2, LST2 and LIS2 (stat_v2, ls_v2: 64-bit sizes and times, errno told) unless the device
// is a legacy one, which ends the stream at them as at any unknown request.
//
// Replies are made a piece at a time, as the connection has room for them: a file being
// received is read one chunk per step, so however large it is and however slowly the client
// acknowledges, only what the connection is about to send is held in memory.

namespace VordaSim {

class SyncSession : public ByteSession {
 public:

  // The largest argument (a path) a request may carry; adb allows 1024 bytes.
  static constexpr std::uint32_t kMaxPath = 1024;
  // The largest DATA chunk either way.
  static constexpr std::uint32_t kChunk = 64 * 1024;

  explicit SyncSession(Device& device) : device_(device) {}
  ~SyncSession() override;
  SyncSession(const SyncSession&) = delete;
  SyncSession& operator=(const SyncSession&) = delete;

  // Takes the bytes of one WRTE; requests may span or share packets.
  void Feed(std::string_view bytes) override;

  // Does the next piece of work and appends its reply bytes to out (at most one request's
  // reply, or one DATA chunk of a file being received). kQuit after QUIT, an unknown request
  // or a broken one.
  Step Produce(std::string& out) override;

 private:
  void Request(std::uint32_t id, const std::string& argument, std::string& out);
  void Stat(const std::string& path, std::string& out);
  // STA2 (follows a link, as stat does) and LST2 (tells the link itself).
  void StatV2(std::uint32_t id, const std::string& path, bool followLink, std::string& out);
  void List(const std::string& path, bool v2, std::string& out);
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
