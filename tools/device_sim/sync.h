#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "device.h"

// The "sync:" service: a byte stream of STAT, LIST, RECV, SEND and QUIT requests.

namespace VordaSim {

class SyncSession {
 public:
  explicit SyncSession(Device& device) : device_(device) {}
  ~SyncSession();
  SyncSession(const SyncSession&) = delete;
  SyncSession& operator=(const SyncSession&) = delete;

  // Takes the bytes of one WRTE (requests may span or share packets) and returns the reply
  // bytes to send. Sets quit when the stream should close.
  std::string Feed(std::string_view bytes, bool& quit);

 private:
  void Request(std::uint32_t id, const std::string& argument, std::string& out, bool& quit);
  void Stat(const std::string& path, std::string& out);
  void List(const std::string& path, std::string& out);
  void Recv(const std::string& path, std::string& out);
  void BeginSend(const std::string& argument, std::string& out);
  void FinishSend(std::string& out);
  void AbandonSend();

  Device& device_;
  std::string buffer_;
  bool sending_ = false;
  bool sendFailed_ = false;
  std::string sendError_;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::ofstream file_;
};

}  // namespace VordaSim
